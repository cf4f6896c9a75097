import QtQuick
import Kivo.Ui
import Kivo.Catalog

// The face of a poster card: the poster, its badges top left, the title and
// the year and rating line at the bottom over a darkening gradient.
RoundedClip {
    id: face

    required property contentSummary summary

    // Every piece stays inside the card (the poster is cropped to it).
    clipsOverflow: false

    RemoteImage {
        objectName: "poster"
        anchors.fill: parent
        source: face.summary.posterUrl
    }

    Flow {
        objectName: "badges"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.margins: 12
        spacing: 6
        Repeater {
            model: face.summary.badges
            delegate: ToneBadge {
                required property cardBadge modelData
                badge: modelData
            }
        }
    }

    Shade {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: Math.max(parent.height * 0.45, caption.implicitHeight + 36)
        from: Theme.cardShadeClear
        to: Theme.cardShade
    }

    Column {
        id: caption
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 12
        spacing: 4

        Text {
            objectName: "title"
            width: parent.width
            text: face.summary.title
            color: Theme.text
            font.pixelSize: 15
            font.weight: Font.DemiBold
            wrapMode: Text.Wrap
            maximumLineCount: 2
            elide: Text.ElideRight
        }
        Text {
            objectName: "metaLine"
            width: parent.width
            text: face.summary.metaLine
            visible: text.length > 0
            color: Theme.textMuted
            font.pixelSize: 12
            elide: Text.ElideRight
        }
    }
}
