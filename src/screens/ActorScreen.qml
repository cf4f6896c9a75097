pragma ComponentBehavior: Bound
import QtQuick
import Kivo.Ui
import Kivo.Screens

// The page of one actor, pushed from a title's cast (Pages.openActor): a top
// bar with the back chip and the actor's name; beneath it progress, the
// failure with "Retry", "Actor details not available.", or the photo, name,
// biography and filmography. Choosing a title opens its detail page.
FocusScope {
    id: screen
    objectName: "actorScreen"

    required property string actorSlug
    required property bool adult
    required property string name
    readonly property ActorController controller: logic

    ActorController {
        id: logic
        actorSlug: screen.actorSlug
        adult: screen.adult
        name: screen.name
        onNotice: (text, durationMs) => {
            AppSnackBar.bar.hide()
            AppSnackBar.bar.showMessage(text, durationMs)
        }
        onAreaChanged: {
            if (logic.area === DetailAreas.Failed)
                Qt.callLater(retryPanel.button.forceActiveFocus)  // qmllint disable type
            else if (!back.activeFocus && !screen.cardFocused())
                Qt.callLater(back.forceActiveFocus)  // qmllint disable type
        }
    }

    function cardFocused(): bool {
        const item = Window.activeFocusItem
        return item !== null && item.objectName.startsWith("filmographyCard")
    }
    function openTitle(row: int, summary: contentSummary) {
        const slug = logic.open(row)
        if (slug.length > 0)
            Pages.openDetail(slug, summary.kindName, summary.title)
    }

    Rectangle {
        anchors.fill: parent
        color: Theme.videoBackground
    }

    // The top bar.
    BackChip {
        id: back
        objectName: "actorBack"
        x: 16
        y: 12
        onClicked: Routes.pop()
    }
    Text {
        objectName: "actorTitle"
        anchors.left: back.right
        anchors.leftMargin: 16
        anchors.right: parent.right
        anchors.rightMargin: 48
        anchors.verticalCenter: back.verticalCenter
        text: logic.shownName
        color: Theme.text
        font.pixelSize: 22
        font.weight: Font.DemiBold
        elide: Text.ElideRight
    }

    Item {
        id: body
        anchors.fill: parent
        anchors.topMargin: 68

        ProgressRing {
            objectName: "actorLoading"
            anchors.centerIn: parent
            visible: logic.area === DetailAreas.Loading
            size: 40
            stroke: 3
        }
        RetryPanel {
            id: retryPanel
            objectName: "actorFailure"
            anchors.centerIn: parent
            width: Math.min(parent.width - 96, 520)
            visible: logic.area === DetailAreas.Failed
            message: logic.errorMessage
            onRetry: {
                back.forceActiveFocus()
                logic.retry()
            }
        }
        Text {
            objectName: "actorUnavailable"
            anchors.centerIn: parent
            visible: logic.area === DetailAreas.NotFound
            text: qsTr("Actor details not available.")
            color: Theme.textMuted
            font.pixelSize: 17
        }

        Flickable {
            id: scroller
            objectName: "actorScroll"
            anchors.fill: parent
            visible: logic.area === DetailAreas.Ready
            contentWidth: width
            contentHeight: column.height + 64
            boundsBehavior: Flickable.StopAtBounds
            clip: true

            Column {
                id: column
                x: 48
                y: 32
                width: scroller.width - 96

                Row {
                    width: parent.width
                    spacing: 24
                    RoundedClip {
                        width: 160
                        height: 220
                        radius: 14
                        RemoteImage {
                            objectName: "actorPhoto"
                            anchors.fill: parent
                            source: logic.photoUrl
                        }
                    }
                    Column {
                        width: parent.width - 184
                        spacing: 12
                        Text {
                            objectName: "actorName"
                            width: parent.width
                            text: logic.shownName
                            color: Theme.text
                            font.pixelSize: 30
                            font.bold: true
                            wrapMode: Text.Wrap
                        }
                        Text {
                            objectName: "actorBio"
                            width: parent.width
                            visible: logic.bio.length > 0
                            text: logic.bio
                            color: Theme.textMuted
                            font.pixelSize: 15
                            lineHeight: 1.5
                            wrapMode: Text.Wrap
                        }
                    }
                }
                Item { width: 1; height: 32 }
                SectionHeading {
                    title: qsTr("Filmography")
                }
                Item { width: 1; height: 16 }
                Text {
                    objectName: "filmographyEmpty"
                    visible: logic.titleCount === 0
                    text: qsTr("No titles available yet.")
                    color: Theme.textMuted
                    font.pixelSize: 15
                }
                Flow {
                    objectName: "filmography"
                    width: parent.width
                    spacing: 20
                    Traversal.group: true

                    Repeater {
                        model: logic.filmography
                        delegate: Item {
                            id: cell
                            required property int index
                            required property contentSummary summary
                            width: 260
                            height: card.height

                            ContentCard {
                                id: card
                                objectName: "filmographyCard" + cell.index
                                width: 260
                                summary: cell.summary
                                aspectRatio: logic.aspectOf(cell.index)
                                onSelected: screen.openTitle(cell.index, cell.summary)
                            }
                        }
                    }
                }
            }
        }
    }
}
