import QtQuick
import Kivo.Ui
import Kivo.Catalog
import Kivo.Screens

// One live event of the live centre as a wide tile, one focus stop: the
// picture (or a placeholder with a live icon) on the left; the feed badge
// with the time label (or "LIVE") on the right, the title in up to two lines
// and the league beneath; a tonal play button on the right. Selecting the
// tile and clicking its play button both emit selected().
FocusableTile {
    id: tile

    required property liveTile event
    Accessible.name: event.accessibleName

    implicitHeight: Math.max(picture.height, details.implicitHeight) + 24
    radius: 14

    Rectangle {
        anchors.fill: parent
        radius: tile.radius
        color: Theme.liveTile
        border.color: Theme.liveTileBorder
    }

    RoundedClip {
        id: picture
        x: 12
        anchors.verticalCenter: parent.verticalCenter
        width: 132
        height: 74
        radius: 10

        RemoteImage {
            objectName: "tileImage"
            anchors.fill: parent
            visible: tile.event.imageUrl.length > 0
            source: tile.event.imageUrl
        }
        Rectangle {
            objectName: "tilePlaceholder"
            anchors.fill: parent
            visible: tile.event.imageUrl.length === 0
            color: Theme.imagePlaceholder
            Icon {
                anchors.centerIn: parent
                glyph: Icons.live
                size: 32
                color: Theme.textMuted
            }
        }
    }

    Column {
        id: details
        anchors.left: picture.right
        anchors.leftMargin: 16
        anchors.right: play.left
        anchors.rightMargin: 16
        anchors.verticalCenter: parent.verticalCenter
        spacing: 6

        Item {
            width: parent.width
            height: badge.height

            Rectangle {
                id: badge
                objectName: "feedBadge"
                readonly property bool accent: tile.event.badge.tone === BadgeTone.Accent
                width: badgeRow.implicitWidth + 16
                height: badgeRow.implicitHeight + 6
                radius: 6
                color: accent ? Theme.accent : Theme.badgeNeutral

                Row {
                    id: badgeRow
                    anchors.centerIn: parent
                    spacing: 4
                    Icon {
                        anchors.verticalCenter: parent.verticalCenter
                        glyph: tile.event.badgeGlyph
                        size: 13
                        color: Theme.text
                    }
                    Text {
                        objectName: "feedBadgeText"
                        anchors.verticalCenter: parent.verticalCenter
                        text: tile.event.badge.text
                        color: Theme.text
                        font.pixelSize: 11
                        font.weight: Font.Bold
                        font.letterSpacing: 0.3
                    }
                }
            }
            Text {
                objectName: "timeLabel"
                anchors.left: badge.right
                anchors.leftMargin: 8
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                horizontalAlignment: Text.AlignRight
                elide: Text.ElideRight
                text: tile.event.timeLabel
                color: tile.event.hasTime ? Theme.textMuted : Theme.liveRed
                font.pixelSize: 12
                font.weight: tile.event.hasTime ? Font.Normal : Font.Bold
                font.letterSpacing: tile.event.hasTime ? 0 : 1.5
            }
        }
        Text {
            objectName: "tileTitle"
            width: parent.width
            text: tile.event.title
            color: Theme.text
            font.pixelSize: 16
            font.weight: Font.DemiBold
            wrapMode: Text.Wrap
            maximumLineCount: 2
            elide: Text.ElideRight
        }
        Text {
            objectName: "tileLeague"
            width: parent.width
            visible: text.length > 0
            text: tile.event.leagueTitle
            color: Theme.textMuted
            font.pixelSize: 13
            maximumLineCount: 1
            elide: Text.ElideRight
        }
    }

    // The tonal play button. The tile is the one focus stop, and a click on
    // the tile, its button included, selects it.
    Rectangle {
        id: play
        objectName: "tilePlay"
        anchors.right: parent.right
        anchors.rightMargin: 16
        anchors.verticalCenter: parent.verticalCenter
        width: 44
        height: 44
        radius: 22
        color: Theme.tonalButton

        Icon {
            anchors.centerIn: parent
            glyph: Icons.play
            size: 26
            color: Theme.accent
        }
    }
}
