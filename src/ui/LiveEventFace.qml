import QtQuick
import Kivo.Ui
import Kivo.Catalog

// The face of a live card: the event's image under a diagonal shade, the
// "Live" or "Premium Feed" badge and the time (or "LIVE") on top, the title
// and the teams at the bottom.
RoundedClip {
    id: face

    required property contentSummary summary

    clipsOverflow: false

    RemoteImage {
        objectName: "liveImage"
        anchors.fill: parent
        source: face.summary.liveImageUrl
    }

    // Dark at the bottom left, lighter towards the top right: a shade from
    // the left over one from the bottom (unrotated, so nothing overflows).
    Shade {
        anchors.fill: parent
        horizontal: true
        from: Theme.cardShadeSoft
        to: Theme.cardShadeClear
    }
    Shade {
        anchors.fill: parent
        from: Theme.cardShadeClear
        to: Theme.cardShade
    }

    Item {
        id: topLine
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.margins: 12
        height: badge.implicitHeight

        ToneBadge {
            id: badge
            objectName: "liveBadge"
            badge: face.summary.liveBadge
        }

        Item {
            anchors.left: badge.right
            anchors.leftMargin: 8
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            height: timeLabel.implicitHeight
            clip: true

            Text {
                id: timeLabel
                objectName: "timeLabel"
                // Right-aligned; a label too long starts at the left and
                // fades out at its end.
                x: Math.max(0, parent.width - implicitWidth)
                anchors.verticalCenter: parent.verticalCenter
                text: face.summary.timeLabel
                color: face.summary.hasTime ? Theme.textMuted : Theme.liveRed
                font.pixelSize: 12
                font.weight: face.summary.hasTime ? Font.Normal : Font.Bold
                font.letterSpacing: face.summary.hasTime ? 0 : 1.5
            }
            // One line that fades out where it does not fit.
            Shade {
                anchors.right: parent.right
                anchors.top: parent.top
                anchors.bottom: parent.bottom
                width: 24
                visible: timeLabel.implicitWidth > parent.width
                horizontal: true
                from: Theme.cardShadeClear
                to: Theme.cardShade
            }
        }
    }

    Column {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 12
        spacing: 2

        Text {
            objectName: "title"
            width: parent.width
            text: face.summary.title
            color: Theme.text
            font.pixelSize: 15
            font.weight: Font.Bold
            elide: Text.ElideRight
            maximumLineCount: 1
        }
        Text {
            objectName: "teamLine"
            width: parent.width
            text: face.summary.teamLine
            visible: text.length > 0
            color: Theme.textMuted
            font.pixelSize: 12
            elide: Text.ElideRight
            maximumLineCount: 1
        }
    }
}
