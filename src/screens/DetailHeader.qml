pragma ComponentBehavior: Bound
import QtQuick
import Kivo.Ui
import Kivo.Screens

// The top of a detail page: the poster, then the title, its badges and
// chips, and the actions the title offers (Play, the watch-later toggle,
// Watch Live).
Item {
    id: header

    required property DetailController controller
    readonly property Item playButton: play
    readonly property Item firstAction: play.visible ? play : watchLater.visible ? watchLater : watchLive.visible ? watchLive : null

    signal playChosen
    signal watchLiveChosen

    implicitHeight: Math.max(poster.height, info.implicitHeight)

    RemoteImage {
        id: poster
        objectName: "detailPoster"
        width: 260
        height: 390
        source: header.controller.posterUrl
    }
    Rectangle {
        // The poster's drop shadow.
        z: -1
        x: poster.x + 6
        y: poster.y + 10
        width: poster.width
        height: poster.height
        radius: 12
        color: Theme.shadow
    }

    Column {
        id: info
        anchors.left: poster.right
        anchors.leftMargin: 36
        anchors.right: parent.right
        spacing: 14

        Text {
            objectName: "detailTitle"
            width: parent.width
            text: header.controller.detailTitle
            color: Theme.text
            font.pixelSize: 40
            font.weight: Font.ExtraBold
            wrapMode: Text.Wrap
            maximumLineCount: 3
            elide: Text.ElideRight
        }
        Row {
            spacing: 8
            visible: header.controller.isPremium || header.controller.isAdult
            BadgeChip {
                objectName: "premiumBadge"
                visible: header.controller.isPremium
                text: qsTr("Premium")
                color: Theme.accent
            }
            BadgeChip {
                objectName: "adultBadge"
                visible: header.controller.isAdult
                text: qsTr("18+")
                color: Theme.badgeDanger
            }
        }
        Flow {
            objectName: "metaChips"
            width: parent.width
            spacing: 8
            Repeater {
                model: header.controller.metaChips
                delegate: Rectangle {
                    required property string modelData
                    width: chipText.implicitWidth + 20
                    height: chipText.implicitHeight + 10
                    radius: height / 2
                    color: Theme.frost
                    border.color: Theme.hairline
                    Text {
                        id: chipText
                        anchors.centerIn: parent
                        text: parent.modelData
                        color: Theme.text
                        font.pixelSize: 14
                    }
                }
            }
        }
        Item { width: 1; height: 4 }
        Row {
            objectName: "detailActions"
            spacing: 16
            Traversal.group: true

            DetailButton {
                id: play
                objectName: "playButton"
                visible: header.controller.hasPlay
                filled: true
                text: qsTr("Play")
                glyph: Icons.play
                onSelected: header.playChosen()
            }
            DetailButton {
                id: watchLater
                objectName: "watchLaterButton"
                visible: header.controller.hasWatchLater
                text: header.controller.watchLaterLabel
                glyph: header.controller.inWatchLater ? Icons.watchLaterSelected : Icons.watchLater
                busy: header.controller.watchLaterBusy
                onSelected: header.controller.toggleWatchLater()
            }
            DetailButton {
                id: watchLive
                objectName: "watchLiveButton"
                visible: header.controller.hasWatchLive
                text: qsTr("Watch Live")
                glyph: Icons.live
                onSelected: header.watchLiveChosen()
            }
        }
    }
}
