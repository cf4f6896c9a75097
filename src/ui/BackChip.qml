import QtQuick
import QtQuick.Controls
import Kivo.Ui

// The back button of a pushed page: a back arrow on a dark translucent
// rounded square with the tooltip "Back", 8 units in from the top left
// unless placed elsewhere. A focus stop; emits clicked() when chosen.
FocusableTile {
    id: chip

    signal clicked

    x: 8
    y: 8
    width: 44
    height: 44
    radius: 10
    onSelected: chip.clicked()

    ToolTip.visible: hover.hovered || chip.focused
    ToolTip.text: qsTr("Back")
    Accessible.name: ToolTip.text
    ToolTip.delay: 500

    HoverHandler {
        id: hover
    }

    Rectangle {
        anchors.fill: parent
        radius: chip.radius
        color: Theme.chipBackground
    }
    Icon {
        anchors.centerIn: parent
        glyph: Icons.arrowBack
        size: 24
    }
}
