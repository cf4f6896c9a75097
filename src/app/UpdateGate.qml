import QtQuick
import QtQuick.Controls
import Kivo.Ui
import Kivo.Screens
import Kivo.App

// Always shows the authentication gate; the forced-update dialog is laid
// over it (the optional prompt uses the app's snack bar).
Item {
    id: gate
    property alias forcedDialog: forced
    AuthGate { anchors.fill: parent; focus: !forced.visible }

    Popup {
        id: forced
        objectName: "forcedUpdateDialog"
        parent: Overlay.overlay
        anchors.centerIn: parent
        // On the overlay, off the scaled canvas: scaled like it, about its centre.
        scale: gate.UiCanvas.factor
        width: Math.min(520, gate.width - 48)
        modal: true
        focus: true
        // Neither a click outside nor Escape closes it.
        closePolicy: Popup.NoAutoClose
        visible: App.forcedUpdateVisible
        padding: 28
        background: Rectangle { radius: 20; color: Theme.surface; border.color: Theme.hairline }
        Overlay.modal: Rectangle { color: Theme.scrim }

        contentItem: Column {
            // Focus stays in the dialog whatever the screen behind does.
            Traversal.trap: true
            spacing: 18
            Label {
                text: qsTr("Update Required")
                font.pixelSize: 24; font.bold: true
                color: Theme.text
            }
            Label {
                objectName: "forcedUpdateText"
                width: forced.availableWidth
                wrapMode: Text.WordWrap
                text: App.forcedUpdateText
                color: Theme.textMuted
            }
            Button {
                objectName: "updateNowButton"
                anchors.right: parent.right
                text: qsTr("UPDATE NOW")
                focus: true
                highlighted: true
                Keys.onReturnPressed: clicked()
                Keys.onEnterPressed: clicked()
                onClicked: App.openUpdate()
            }
        }
    }
}
