pragma ComponentBehavior: Bound
import QtQuick
import Kivo.Ui
import Kivo.Screens

// The shell's live page: one vertical list of a header (title, today's date
// and time, "Refresh", the "Live Now" pill), then the matches and the
// channels, each a heading over one tile per event. Progress while the listing loads, the retry panel when it fails,
// the empty view when nothing is live. Pulling the list down past its top
// refreshes too. Choosing a tile opens the feed chooser; a chosen feed
// pushes the live player. No tile takes the focus by itself.
FocusScope {
    id: screen
    objectName: "liveCentreScreen"

    readonly property int area: centre.area

    LiveCentreController {
        id: centre
    }

    // A refresh the viewer asked for: the focus follows what replaces the
    // control (the retry panel's button, or the header's Refresh).
    property bool focusAfterRefresh: false
    function refresh() {
        focusAfterRefresh = true
        centre.refresh()
    }
    onAreaChanged: {
        if (!focusAfterRefresh || area === LiveCentreAreas.Loading)
            return
        focusAfterRefresh = false
        // After this change has reached the bindings that show the area.
        Qt.callLater(settleFocus)  // qmllint disable type
    }
    function settleFocus() {
        if (area === LiveCentreAreas.Failed)
            retryPanel.button.forceActiveFocus()
        else if (area === LiveCentreAreas.List)
            headerRefresh.forceActiveFocus()
        else if (area === LiveCentreAreas.Empty)
            emptyRefresh.forceActiveFocus()
    }

    function open(channel: bool, row: int) {
        const event = centre.eventAt(channel, row)
        if (event.eventId.length > 0)
            feeds.open(event)
    }

    // The refresh controls' look: a filled pill with an icon.
    component RefreshButton: FocusableTile {
        id: button
        width: refreshRow.implicitWidth + 36
        height: 44
        radius: 22
        onSelected: screen.refresh()
        Accessible.name: qsTr("Refresh")
        Rectangle {
            anchors.fill: parent
            radius: 22
            color: Theme.accent
        }
        Row {
            id: refreshRow
            anchors.centerIn: parent
            spacing: 8
            Icon {
                anchors.verticalCenter: parent.verticalCenter
                glyph: Icons.refresh
                size: 18
                color: Theme.textOnAccent
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: qsTr("Refresh")
                color: Theme.textOnAccent
                font.pixelSize: 15
                font.weight: Font.DemiBold
            }
        }
    }

    // One section: its heading and one tile per event, 12 px apart.
    component EventSection: Column {
        id: section
        required property string title
        required property string subtitle
        required property QtObject events
        required property bool channels
        required property string namePrefix
        spacing: 12

        SectionHeading {
            bottomPadding: 4
            title: section.title
            subtitle: section.subtitle
        }
        Repeater {
            model: section.events
            delegate: LiveEventTile {
                required property int index
                required property liveTile tile
                objectName: section.namePrefix + index
                width: section.width
                event: tile
                onSelected: screen.open(section.channels, index)
            }
        }
    }

    ProgressRing {
        objectName: "liveLoading"
        anchors.centerIn: parent
        size: 40
        stroke: 3
        visible: screen.area === LiveCentreAreas.Loading
    }

    RetryPanel {
        id: retryPanel
        objectName: "liveFailure"
        anchors.centerIn: parent
        width: Math.min(parent.width, 480)
        visible: screen.area === LiveCentreAreas.Failed
        message: centre.errorMessage
        onRetry: screen.refresh()
    }

    Flickable {
        id: list
        objectName: "liveList"
        anchors.fill: parent
        visible: screen.area === LiveCentreAreas.List || screen.area === LiveCentreAreas.Empty
        contentWidth: width
        contentHeight: body.implicitHeight + 24
        clip: true
        boundsBehavior: Flickable.DragOverBounds
        // Pulled down past its top edge by 40 px: refresh.
        onDragEnded: if (contentY < -40) screen.refresh()

        ProgressRing {
            objectName: "livePullIndicator"
            anchors.horizontalCenter: parent.horizontalCenter
            y: -list.contentY - 36 > 0 ? Math.min(-list.contentY - 36, 8) : -40
            size: 28
            stroke: 2.5
            visible: list.contentY < 0 || centre.refreshing
        }

        Column {
            id: body
            width: list.width
            spacing: 28

            FrostedPanel {
                id: header
                objectName: "liveHeader"
                width: body.width - 16
                x: 8
                padding: 20

                Item {
                    width: header.width - 40
                    height: Math.max(titles.implicitHeight, 44)

                    Column {
                        id: titles
                        anchors.left: parent.left
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: 6
                        Text {
                            text: qsTr("Live Centre")
                            color: Theme.text
                            font.pixelSize: 26
                            font.bold: true
                        }
                        Text {
                            objectName: "liveDateLine"
                            text: centre.dateLine
                            color: Theme.textMuted
                            font.pixelSize: 15
                        }
                    }
                    RefreshButton {
                        id: headerRefresh
                        objectName: "liveRefresh"
                        anchors.right: pill.left
                        anchors.rightMargin: 12
                        anchors.verticalCenter: parent.verticalCenter
                    }
                    Rectangle {
                        id: pill
                        objectName: "liveNowPill"
                        anchors.right: parent.right
                        anchors.verticalCenter: parent.verticalCenter
                        width: pillRow.implicitWidth + 28
                        height: 34
                        radius: 17
                        color: Theme.liveNowPill
                        border.color: Theme.liveRed
                        Row {
                            id: pillRow
                            anchors.centerIn: parent
                            spacing: 6
                            Icon {
                                anchors.verticalCenter: parent.verticalCenter
                                glyph: Icons.live
                                size: 16
                                color: Theme.liveRed
                            }
                            Text {
                                anchors.verticalCenter: parent.verticalCenter
                                text: qsTr("Live Now")
                                color: Theme.text
                                font.pixelSize: 13
                                font.weight: Font.DemiBold
                            }
                        }
                    }
                }
            }

            EventSection {
                objectName: "liveMatches"
                x: 16
                width: body.width - 32
                visible: centre.matchCount > 0 && screen.area === LiveCentreAreas.List
                title: qsTr("Live Matches")
                subtitle: qsTr("Pick a match to start watching")
                events: centre.matches
                channels: false
                namePrefix: "liveMatch"
            }
            EventSection {
                objectName: "liveChannels"
                x: 16
                width: body.width - 32
                visible: centre.channelCount > 0 && screen.area === LiveCentreAreas.List
                title: qsTr("Live Channels")
                subtitle: qsTr("24/7 live streams")
                events: centre.channels
                channels: true
                namePrefix: "liveChannel"
            }

            // Nothing live: the empty view.
            Column {
                objectName: "liveEmpty"
                width: body.width
                spacing: 12
                visible: screen.area === LiveCentreAreas.Empty
                topPadding: 40

                Icon {
                    anchors.horizontalCenter: parent.horizontalCenter
                    glyph: Icons.live
                    size: 64
                    color: Theme.textMuted
                }
                Text {
                    objectName: "liveEmptyText"
                    width: parent.width
                    text: qsTr("No live streams are currently active.")
                    color: Theme.text
                    font.pixelSize: 20
                    font.weight: Font.DemiBold
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                }
                Text {
                    width: parent.width
                    text: qsTr("Stay tuned—pull to refresh for the latest action.")
                    color: Theme.textMuted
                    font.pixelSize: 15
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                }
                RefreshButton {
                    id: emptyRefresh
                    objectName: "liveEmptyRefresh"
                    anchors.horizontalCenter: parent.horizontalCenter
                }
            }
        }
    }

    FeedChooserSheet {
        id: feeds
        anchors.fill: parent
        onChosen: (choice) => Routes.push(Pages.component("LivePlayerScreen.qml"), {request: choice})
    }

}
