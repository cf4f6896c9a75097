import QtQuick
import Kivo.Ui

// An action of the detail page's header: a filled gradient button ("Play")
// or an outlined one, with an icon (or a small progress ring while busy).
FocusableTile {
    id: button

    property string text
    property string glyph
    property bool filled: false
    property bool busy: false

    height: 56
    width: row.implicitWidth + 48
    radius: 28
    selectable: !busy
    Accessible.name: text
    Accessible.description: busy ? qsTr("Working") : ""
    opacity: busy ? 0.7 : 1

    Rectangle {
        anchors.fill: parent
        visible: !button.filled
        radius: button.radius
        color: Theme.frost
        border.width: 1.2
        border.color: Theme.serverRowBorder
    }
    Rectangle {
        anchors.fill: parent
        visible: button.filled
        radius: button.radius
        gradient: Gradient {
            orientation: Gradient.Horizontal
            GradientStop { position: 0; color: Theme.accent }
            GradientStop { position: 1; color: Theme.accentDeep }
        }
    }

    Row {
        id: row
        anchors.centerIn: parent
        spacing: 10
        Item {
            width: 24
            height: 24
            anchors.verticalCenter: parent.verticalCenter
            Icon {
                anchors.centerIn: parent
                visible: !button.busy
                glyph: button.glyph
                size: 24
                color: button.filled ? Theme.textOnAccent : Theme.text
            }
            ProgressRing {
                objectName: "busyRing"
                anchors.centerIn: parent
                visible: button.busy
                size: 20
                stroke: 2
            }
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: button.text
            color: button.filled ? Theme.textOnAccent : Theme.text
            font.pixelSize: 17
            font.weight: Font.DemiBold
        }
    }
}
