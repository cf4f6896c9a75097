import QtQuick
import QtQuick.Controls
import Kivo

// Sign-in form. Until the sign-in flow lands this shows where it will be.
Rectangle {
    objectName: "loginScreen"
    color: Theme.background
    Column {
        anchors.centerIn: parent
        spacing: 16
        Label {
            anchors.horizontalCenter: parent.horizontalCenter
            text: "Sign in to Kivo TV"
            font.pixelSize: 28; font.bold: true
            color: Theme.text
        }
        Label {
            anchors.horizontalCenter: parent.horizontalCenter
            text: App.session ? App.session.errorMessage : ""
            color: Theme.error
            visible: text.length > 0
        }
    }
}
