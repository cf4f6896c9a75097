import QtQuick
import QtQuick.Controls
import Kivo.Ui
import Kivo.Screens
import Kivo.App

// The signed-in shell. Until the shell lands this greets the member.
Rectangle {
    objectName: "shellScreen"
    color: Theme.background
    Column {
        anchors.centerIn: parent
        spacing: 16
        Label {
            anchors.horizontalCenter: parent.horizontalCenter
            text: App.session && App.session.displayName.trim().length > 0
                  ? App.session.displayName.trim() : "Kivo Member"
            font.pixelSize: 28; font.bold: true
            color: Theme.text
        }
        Button {
            anchors.horizontalCenter: parent.horizontalCenter
            text: qsTr("Sign out")
            focus: true
            onClicked: App.session.logout()
        }
    }
}
