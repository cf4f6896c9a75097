import QtQuick
import QtQuick.Controls
import Kivo.Ui
import Kivo.Screens
import Kivo.App

Rectangle {
    objectName: "unsupportedDeviceScreen"
    color: Theme.background
    Column {
        anchors.centerIn: parent
        width: parent.width - 48
        spacing: 0
        // A television with a stroke through it.
        Item {
            width: 96; height: 96
            anchors.horizontalCenter: parent.horizontalCenter
            Rectangle {
                x: 8; y: 18; width: 80; height: 52; radius: 6
                color: "transparent"; border.color: Theme.primary; border.width: 6
            }
            Rectangle { x: 30; y: 78; width: 36; height: 6; radius: 3; color: Theme.primary }
            Rectangle {
                anchors.centerIn: parent; width: 110; height: 6; radius: 3
                rotation: 40; color: Theme.primary
            }
        }
        Item { width: 1; height: 24 }
        Label {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: qsTr("Unsupported Device")
            font.pixelSize: 28; font.bold: true
            color: Theme.text
        }
        Item { width: 1; height: 12 }
        Label {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
            text: qsTr("Kivo TV is only available on Android TV devices. Please open the app on a compatible TV.")
            color: Theme.textMuted
        }
    }
}
