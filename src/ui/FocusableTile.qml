import QtQuick
import Kivo.Ui

// One focus stop with the app's focus look: while focused it grows to
// `focusedScale` (kept within 1 to 1.1), shows a 1.4-unit accent border and
// an accent glow (one FocusFrame), and centres itself in the lists that
// hold it. Enter, Return, Space, the select key and a click emit
// `selected()` when the tile is `selectable`; otherwise those keys pass on
// and a click only focuses.
Item {
    id: tile

    property real radius: Theme.radius
    property real focusedScale: 1.02
    property bool autofocus: false
    property bool selectable: true
    // Content that hides what is behind it (a card's picture) needs no glow
    // behind it; a translucent one shows the glow through.
    property bool solid: false
    readonly property bool focused: activeFocus
    default property alias content: body.data

    signal selected

    activeFocusOnTab: true
    // A button to a screen reader; each use gives it a name.
    Accessible.role: Accessible.Button
    Accessible.focusable: true
    Accessible.onPressAction: {
        if (tile.selectable)
            tile.selected();
    }
    scale: focused ? Math.min(1.1, Math.max(1, focusedScale)) : 1
    z: focused ? 1 : 0

    Behavior on scale {
        NumberAnimation {
            duration: 120
            easing.type: Easing.OutCubic
        }
    }

    Component.onCompleted: {
        if (autofocus)
            forceActiveFocus();
    }
    onFocusedChanged: {
        if (focused)
            ScrollIntoView.reveal(tile);
    }
    Keys.onPressed: event => {
        if (!tile.selectable)
            return;
        switch (event.key) {
        case Qt.Key_Return:
        case Qt.Key_Enter:
        case Qt.Key_Space:
        case Qt.Key_Select:
            event.accepted = true;
            tile.selected();
            break;
        default:
            break;
        }
    }

    FocusFrame {
        objectName: "focusGlowBehind"
        anchors.fill: parent
        behind: true
        radius: tile.radius
        glowColor: Theme.focusGlow
        glowBlur: 16
        glowOffset: 6
        shown: tile.focused && !tile.solid
    }

    Item {
        id: body
        anchors.fill: parent
    }

    // The glow and the outline, one shared picture around the tile.
    FocusFrame {
        objectName: "focusFrame"
        anchors.fill: parent
        radius: tile.radius
        glowColor: Theme.focusGlow
        glowBlur: 16
        glowOffset: 6
        outlineColor: Theme.accent
        outlineWidth: Theme.focusedOutline
        shown: tile.focused
    }

    MouseArea {
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: {
            tile.forceActiveFocus(Qt.MouseFocusReason);
            if (tile.selectable)
                tile.selected();
        }
    }
}
