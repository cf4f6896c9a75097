pragma ComponentBehavior: Bound
import QtQuick
import Kivo.Ui

// One column of the track chooser: a row a track (its label, a check mark
// on the selected one), reporting the row chosen. The model is a
// TrackListModel.
ListView {
    id: list
    signal chosen(int row)
    height: Math.min(count * 60 + 8, 6 * 60)
    clip: true
    spacing: 8
    Traversal.group: true
    keyNavigationEnabled: false
    currentIndex: -1
    leftMargin: 4
    rightMargin: 4
    topMargin: 4
    bottomMargin: 4

    delegate: FocusableTile {
        id: option
        required property int index
        required property string label
        required property bool isSelected
        objectName: list.objectName + "Row" + index
        width: list.width - 8
        height: 52
        radius: 12
        focusedScale: 1
        onSelected: list.chosen(index)
        Accessible.name: label

        Rectangle {
            anchors.fill: parent
            radius: option.radius
            color: option.isSelected ? Theme.optionChosen : Theme.serverRow
            border.color: option.isSelected ? Theme.accent : Theme.serverRowBorder
            border.width: option.isSelected ? 1.5 : 1
        }
        Text {
            anchors.left: parent.left
            anchors.leftMargin: 16
            anchors.right: mark.left
            anchors.rightMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            text: option.label
            color: Theme.text
            font.pixelSize: 16
            font.weight: option.isSelected ? Font.DemiBold : Font.Normal
            elide: Text.ElideRight
        }
        Icon {
            id: mark
            anchors.right: parent.right
            anchors.rightMargin: 14
            anchors.verticalCenter: parent.verticalCenter
            visible: option.isSelected
            glyph: Icons.check
            size: 22
            color: Theme.accent
        }
    }
}
