pragma ComponentBehavior: Bound
import QtQuick
import Kivo.Ui

// "Resume Watching": the heading, then one row (its own traversal group) of
// the card of the last title watched part-way (poster under a dark shade,
// title, detail line, progress bar, the "% watched" badge) and, 18 px to its
// right, "Remove".
Column {
    id: resume

    property string title
    property string detail
    property string posterUrl
    property real progress
    property int percent

    signal resumed
    signal removed

    spacing: 18

    SectionHeading {
        x: 8
        title: qsTr("Resume Watching")
    }

    Row {
        objectName: "resumeRow"
        x: 8
        spacing: 18
        Traversal.group: true

        FocusableTile {
            id: card
            objectName: "resumeCard"
            Accessible.name: resume.title
            Accessible.description: qsTr("%1% watched").arg(resume.percent)
            width: 320
            height: 180
            solid: true
            onSelected: resume.resumed()

            RoundedClip {
                anchors.fill: parent
                radius: card.radius

                Rectangle {
                    anchors.fill: parent
                    color: Theme.imagePlaceholder
                }
                RemoteImage {
                    objectName: "resumePoster"
                    anchors.fill: parent
                    source: resume.posterUrl
                    fillMode: Image.PreserveAspectCrop
                }
                Shade {
                    anchors.fill: parent
                    from: Theme.cardShadeClear
                    to: Theme.cardShade
                }
                Column {
                    anchors.left: parent.left
                    anchors.right: parent.right
                    anchors.bottom: parent.bottom
                    anchors.margins: 12
                    spacing: 6

                    Text {
                        objectName: "resumeTitle"
                        width: parent.width
                        text: resume.title
                        color: Theme.text
                        font.pixelSize: 17
                        font.weight: Font.DemiBold
                        wrapMode: Text.Wrap
                        maximumLineCount: 2
                        elide: Text.ElideRight
                    }
                    Text {
                        objectName: "resumeDetail"
                        width: parent.width
                        visible: text.length > 0
                        text: resume.detail
                        color: Theme.textMuted
                        font.pixelSize: 13
                        elide: Text.ElideRight
                    }
                    Rectangle {
                        objectName: "resumeProgress"
                        width: parent.width
                        height: 6
                        radius: 3
                        color: Theme.sliderTrack
                        Rectangle {
                            width: parent.width * Math.max(0, Math.min(1, resume.progress))
                            height: parent.height
                            radius: 3
                            color: Theme.accent
                        }
                    }
                }
                BadgeChip {
                    objectName: "resumeBadge"
                    anchors.top: parent.top
                    anchors.right: parent.right
                    anchors.margins: 10
                    color: Theme.chipBackground
                    text: qsTr("%1% watched").arg(resume.percent)
                }
            }
        }

        FocusableTile {
            id: remove
            objectName: "resumeRemove"
            Accessible.name: qsTr("Remove")
            anchors.verticalCenter: card.verticalCenter
            width: removeRow.implicitWidth + 36
            height: 72
            onSelected: resume.removed()

            Rectangle {
                anchors.fill: parent
                radius: remove.radius
                color: Theme.fieldFill
                border.color: Theme.fieldBorder
            }
            Row {
                id: removeRow
                anchors.centerIn: parent
                spacing: 8
                Icon {
                    anchors.verticalCenter: parent.verticalCenter
                    glyph: Icons.remove
                    size: 22
                    color: Theme.text
                }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: qsTr("Remove")
                    color: Theme.text
                    font.pixelSize: 15
                    font.weight: Font.DemiBold
                }
            }
        }
    }
}
