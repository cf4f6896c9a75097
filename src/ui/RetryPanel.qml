import QtQuick
import Kivo.Ui

// A failure the viewer can retry: centred panel with a warning icon, the
// message and a filled button (a focus stop), "Retry" unless told otherwise.
Item {
    id: retryPanel

    property string message
    property string buttonText: qsTr("Retry")
    property alias backdrop: frame.backdrop
    readonly property Item button: retryButton

    signal retry

    implicitWidth: frame.implicitWidth
    implicitHeight: frame.implicitHeight

    FrostedPanel {
        id: frame
        anchors.centerIn: parent
        width: Math.min(implicitWidth, retryPanel.width > 0 ? retryPanel.width : implicitWidth)

        Column {
            width: Math.max(260, Math.min(420, messageText.implicitWidth))
            spacing: 12

            Icon {
                anchors.horizontalCenter: parent.horizontalCenter
                glyph: Icons.warning
                size: 64
                color: Theme.warningAmber
            }
            Text {
                id: messageText
                objectName: "retryMessage"
                width: parent.width
                text: retryPanel.message
                color: Theme.text
                font.pixelSize: 16
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
            }
            FocusableTile {
                id: retryButton
                objectName: "retryButton"
                Accessible.name: retryPanel.buttonText
                Accessible.description: retryPanel.message
                anchors.horizontalCenter: parent.horizontalCenter
                width: Math.max(140, retryLabel.implicitWidth + 48)
                height: 44
                radius: 22
                onSelected: retryPanel.retry()

                Rectangle {
                    anchors.fill: parent
                    radius: 22
                    color: Theme.accent
                }
                Text {
                    id: retryLabel
                    objectName: "retryLabel"
                    anchors.centerIn: parent
                    text: retryPanel.buttonText
                    color: Theme.textOnAccent
                    font.pixelSize: 15
                    font.weight: Font.DemiBold
                }
            }
        }
    }
}
