pragma ComponentBehavior: Bound
import QtQuick
import Kivo.Ui
import Kivo.Screens

// "Cast": a wrap of actor tiles, each with the photo, the name and the
// character.
Column {
    id: castRow

    required property DetailController controller

    signal chosen(int row)

    spacing: 12

    SectionHeading {
        title: qsTr("Cast")
    }
    Flow {
        width: parent.width
        spacing: 12
        Traversal.group: true

        Repeater {
            model: castRow.controller.cast
            delegate: FocusableTile {
                id: tile
                required property int index
                required property string name
                required property string character
                required property string profileUrl

                objectName: "castTile" + index
                Accessible.name: name
                Accessible.description: character
                width: 168
                height: photo.height + names.implicitHeight + 16
                onSelected: castRow.chosen(index)

                Rectangle {
                    anchors.fill: parent
                    radius: tile.radius
                    color: Theme.pagePanel
                }
                RemoteImage {
                    id: photo
                    width: parent.width
                    height: width * 4 / 3
                    source: tile.profileUrl
                }
                Column {
                    id: names
                    anchors.top: photo.bottom
                    anchors.topMargin: 8
                    x: 8
                    width: parent.width - 16
                    spacing: 2
                    Text {
                        width: parent.width
                        text: tile.name
                        color: Theme.text
                        font.pixelSize: 14
                        font.weight: Font.DemiBold
                        elide: Text.ElideRight
                    }
                    Text {
                        width: parent.width
                        visible: tile.character.length > 0
                        text: tile.character
                        color: Theme.textMuted
                        font.pixelSize: 12
                        elide: Text.ElideRight
                    }
                }
            }
        }
    }
}
