import QtQuick
import QtQuick.Controls
import Kivo.Ui

// A button of the players' controls: an icon in white, optionally on a round
// dark disc, with a tooltip. Reached with Tab, never by a click: the
// player's focus node keeps the keys.
AbstractButton {
    id: button
    // One of "back", "play", "pause", "fullscreen", "fullscreenExit".
    property string iconName
    property real size: 42
    property bool round: false
    property string toolTipText

    implicitWidth: size
    implicitHeight: size
    focusPolicy: Qt.TabFocus
    activeFocusOnTab: true
    hoverEnabled: true
    Accessible.name: toolTipText.length > 0 ? toolTipText : iconName

    ToolTip.visible: toolTipText.length > 0 && (hovered || visualFocus)
    ToolTip.text: toolTipText
    ToolTip.delay: 500

    background: Rectangle {
        radius: width / 2
        color: button.round ? Theme.playerButton : "transparent"
        border.color: button.visualFocus ? Theme.primary : "transparent"
        border.width: Theme.focusedOutline
        opacity: button.down ? 0.7 : 1
    }
    contentItem: PlayerGlyph {
        name: button.iconName
        color: Theme.textOnVideo
        size: button.size * 0.62
    }
}
