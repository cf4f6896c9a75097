pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Kivo.Ui
import Kivo.Playback

// Choosing the feed of a live event: the event's current feeds (loaded
// afresh for the event; progress meanwhile, the error view on a failure),
// one option per feed, "Default Stream" for an event with only a stream URL,
// or "Stream is currently unavailable." with nothing to choose. The first
// option takes the focus. Choosing one closes the sheet and reports it:
//
//     FeedChooserSheet { id: feeds; anchors.fill: parent
//                        onChosen: (choice) => Routes.push(Pages.component("LivePlayerScreen.qml"), {request: choice}) }
//     feeds.open(controller.eventAt(...))
ChooserSheet {
    id: sheet
    objectName: "feedChooserSheet"
    title: feeds.title
    panelTop: Math.round(height * 0.28)
    contentHeight: body.implicitHeight

    signal chosen(choice: liveRequest)

    // Closed, the sheet lets the event's lookup go.
    onClosed: feeds.clear()

    function open(event: liveRequest) {
        feeds.event = event
        show()
        focusFirst()
    }
    // The first option takes the focus once it exists.
    function focusFirst() {
        if (!opened)
            return
        const first = options.itemAtIndex(0)
        if (first && options.visible)
            first.forceActiveFocus()
    }
    function choose(row: int) {
        const choice = feeds.choiceFor(row)
        sheet.close()
        sheet.chosen(choice)
    }

    FeedChooserModel {
        id: feeds
        onViewChanged: Qt.callLater(sheet.focusFirst)  // qmllint disable type
    }

    Item {
        id: body
        width: sheet.innerWidth
        height: sheet.innerHeight
        implicitHeight: feeds.loading ? 180
                        : feeds.errorMessage.length > 0 ? 180
                        : feeds.count === 0 ? 160
                        : heading.implicitHeight + 8 + subtitle.implicitHeight + 12
                          + Math.min(options.contentHeight + 8, 320)

        ProgressRing {
            objectName: "feedsLoading"
            anchors.centerIn: parent
            size: 36
            stroke: 3
            visible: feeds.loading
        }

        ErrorMessageView {
            objectName: "feedsError"
            anchors.fill: parent
            visible: !feeds.loading && feeds.errorMessage.length > 0
            text: feeds.errorMessage
        }

        Label {
            id: heading
            objectName: "feedEventTitle"
            width: parent.width
            visible: !feeds.loading && feeds.errorMessage.length === 0
            text: feeds.title
            color: Theme.text
            font.pixelSize: 22
            font.bold: true
            elide: Text.ElideRight
        }
        Label {
            id: subtitle
            objectName: "feedSubtitle"
            anchors.top: heading.bottom
            anchors.topMargin: feeds.count > 0 ? 8 : 12
            width: parent.width
            visible: heading.visible
            text: feeds.count > 0 ? qsTr("Choose a feed to continue") : qsTr("Stream is currently unavailable.")
            color: feeds.count > 0 ? Theme.textMuted : Theme.text
            wrapMode: Text.Wrap
        }
        ListView {
            id: options
            objectName: "feedList"
            anchors.top: subtitle.bottom
            anchors.topMargin: 12
            anchors.bottom: parent.bottom
            width: parent.width
            visible: heading.visible && feeds.count > 0
            clip: true
            spacing: 12
            model: feeds
            Traversal.group: true
            keyNavigationEnabled: false
            currentIndex: -1
            // Room for a focused option to grow.
            leftMargin: 4
            rightMargin: 4
            topMargin: 4
            bottomMargin: 4

            delegate: FocusableTile {
                id: option
                required property int index
                required property string title
                required property string detail

                objectName: "feedOption" + index
                Accessible.name: title
                Accessible.description: detail
                // The first option takes the focus once it shows.
                Component.onCompleted: if (index === 0) Qt.callLater(sheet.focusFirst)  // qmllint disable type
                width: options.width - 8
                height: lines.implicitHeight + 24
                radius: 14
                onSelected: sheet.choose(index)

                Rectangle {
                    anchors.fill: parent
                    radius: option.radius
                    gradient: Gradient {
                        GradientStop { position: 0; color: Theme.feedOptionTop }
                        GradientStop { position: 1; color: Theme.feedOptionBottom }
                    }
                    border.color: Theme.serverRowBorder
                }
                Column {
                    id: lines
                    anchors.left: parent.left
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    anchors.margins: 12
                    spacing: 8
                    Label {
                        width: parent.width
                        text: option.title
                        color: Theme.text
                        font.bold: true
                        wrapMode: Text.Wrap
                        maximumLineCount: 2
                        elide: Text.ElideRight
                    }
                    Label {
                        objectName: "feedDetail"
                        width: parent.width
                        visible: option.detail.length > 0
                        text: option.detail
                        color: Theme.textMuted
                        font.pixelSize: 13
                        wrapMode: Text.WrapAnywhere
                        maximumLineCount: 2
                        elide: Text.ElideRight
                    }
                }
            }
        }
    }
}
