import QtQuick
import QtQuick.Controls
import Kivo.Ui

// A button of the players' controls: an icon in white, optionally on a round
// dark disc, with a tooltip. Reached with Tab, never by a click: the
// player's focus node keeps the keys.
AbstractButton {
    id: button
    // A glyph of Icons.
    property string glyph
    property real size: 42
    property bool round: false
    property string toolTipText

    implicitWidth: size
    implicitHeight: size
    focusPolicy: Qt.TabFocus
    activeFocusOnTab: true
    hoverEnabled: true
    Accessible.name: toolTipText

    ToolTip.visible: toolTipText.length > 0 && (hovered || visualFocus)
    ToolTip.text: toolTipText
    ToolTip.delay: 500

    background: Rectangle {
        radius: width / 2
        color: button.round ? Theme.chipBackground : Theme.clear
        border.color: button.visualFocus ? Theme.primary : Theme.clear
        border.width: Theme.focusedOutline
        opacity: button.down ? 0.7 : 1
    }
    contentItem: Icon {
        glyph: button.glyph
        color: Theme.textOnVideo
        size: button.size * 0.62
    }
}
