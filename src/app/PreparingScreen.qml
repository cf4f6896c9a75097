import QtQuick
import QtQuick.Controls
import Kivo.Ui
import Kivo.Screens
import Kivo.App

Rectangle {
    objectName: "preparingScreen"
    color: Theme.background
    Column {
        anchors.centerIn: parent
        spacing: 24
        BusyIndicator { anchors.horizontalCenter: parent.horizontalCenter; running: true }
        Label {
            anchors.horizontalCenter: parent.horizontalCenter
            text: qsTr("Preparing Kivo TV...")
            color: Theme.text
        }
    }
}
