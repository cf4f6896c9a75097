import QtQuick
import Qt5Compat.GraphicalEffects
import Kivo.Ui

// Its content on a rounded, slightly lighter translucent panel with a faint
// border and a soft shadow. Given a `backdrop` (the item behind it), the
// panel shows that item blurred by `blurStrength`; on the software scene
// graph, which has no shaders, the panel is opaque instead.
Item {
    id: panel

    property real padding: 24
    property real radius: 20
    property real blurStrength: 32
    property Item backdrop: null
    default property alias content: inner.data
    readonly property bool blurs: backdrop !== null && blurStrength > 0 && GraphicsInfo.api !== GraphicsInfo.Software

    implicitWidth: inner.childrenRect.width + 2 * padding
    implicitHeight: inner.childrenRect.height + 2 * padding

    SoftGlow {
        x: -blur
        y: -blur + 8
        width: panel.width + 2 * blur
        height: panel.height + 2 * blur
        radius: panel.radius
        blur: 24
        color: Theme.shadow
    }

    RoundedClip {
        anchors.fill: parent
        radius: panel.radius
        visible: panel.blurs

        ShaderEffectSource {
            id: behind
            anchors.fill: parent
            sourceItem: panel.blurs ? panel.backdrop : null
            sourceRect: panel.blurs ? panel.mapToItem(panel.backdrop, 0, 0, panel.width, panel.height) : Qt.rect(0, 0, 0, 0)
            live: true
            visible: false
        }
        FastBlur {
            anchors.fill: parent
            source: behind
            radius: panel.blurStrength
        }
    }

    Rectangle {
        anchors.fill: parent
        radius: panel.radius
        color: panel.blurs ? Theme.frost : Theme.frostOpaque
        border.color: Theme.hairline
        border.width: 1
    }

    Item {
        id: inner
        anchors.fill: parent
        anchors.margins: panel.padding
    }
}
