pragma ComponentBehavior: Bound
import QtQuick
import Kivo.Ui
import Kivo.Screens

// The seasons of a series and the episodes of the chosen one: a row of
// season chips, then a grid of episodes four to a row that grows with the
// page (a free account sees the first three of a season, with a notice).
Column {
    id: browser

    required property DetailController controller
    function firstChip(): Item {
        chipRow.forceLayout()
        return chipRow.itemAtIndex(0)
    }

    signal episodeChosen(int row)

    spacing: 12

    // A series without seasons.
    SectionHeading {
        visible: browser.controller.seasons.length === 0
        title: qsTr("Episodes")
    }
    Text {
        objectName: "episodesComingSoon"
        visible: browser.controller.seasons.length === 0
        text: qsTr("Episodes coming soon.")
        color: Theme.textMuted
        font.pixelSize: 15
    }

    SectionHeading {
        visible: browser.controller.seasons.length > 0
        title: qsTr("Seasons")
    }
    ListView {
        id: chipRow
        objectName: "seasonChips"
        visible: browser.controller.seasons.length > 0
        width: parent.width
        height: 76
        orientation: ListView.Horizontal
        spacing: 12
        clip: true
        leftMargin: 6
        rightMargin: 6
        keyNavigationEnabled: false
        currentIndex: -1
        Traversal.group: true
        model: browser.controller.seasons
        delegate: FocusableTile {
            id: chip
            required property int index
            required property string modelData
            readonly property bool chosen: index === browser.controller.selectedSeason

            objectName: "seasonChip" + index
            Accessible.role: Accessible.PageTab
            Accessible.name: modelData
            Accessible.selectable: true
            Accessible.selected: chosen
            y: 8
            width: 160
            height: 60
            onSelected: browser.controller.selectSeason(index)

            Rectangle {
                anchors.fill: parent
                radius: chip.radius
                color: chip.chosen ? Theme.accent : Theme.frost
                border.color: chip.chosen ? Theme.accent : Theme.hairline
            }
            Text {
                anchors.centerIn: parent
                text: chip.modelData
                color: chip.chosen ? Theme.textOnAccent : Theme.text
                font.pixelSize: 16
                font.weight: Font.DemiBold
            }
        }
    }

    Item {
        width: 1
        height: 12
        visible: browser.controller.seasons.length > 0
    }

    Item {
        id: episodesArea
        visible: browser.controller.seasons.length > 0
        width: parent.width
        height: {
            switch (browser.controller.episodesArea) {
            case EpisodeAreas.Grid: return grid.height
            case EpisodeAreas.Failed: return Math.max(200, retry.implicitHeight)
            case EpisodeAreas.Loading: return 120
            default: return 40
            }
        }

        ProgressRing {
            objectName: "episodesLoading"
            anchors.centerIn: parent
            visible: browser.controller.episodesArea === EpisodeAreas.Loading
            size: 36
            stroke: 3
        }
        RetryPanel {
            id: retry
            objectName: "episodesFailure"
            anchors.centerIn: parent
            width: Math.min(parent.width, 480)
            visible: browser.controller.episodesArea === EpisodeAreas.Failed
            message: browser.controller.episodesError
            onRetry: browser.controller.retryEpisodes()
        }
        Text {
            objectName: "episodesEmpty"
            visible: browser.controller.episodesArea === EpisodeAreas.Empty
            text: qsTr("Episodes not available yet.")
            color: Theme.textMuted
            font.pixelSize: 15
        }
        Grid {
            id: grid
            objectName: "episodeGrid"
            readonly property real tileWidth: (width - 3 * 20) / 4
            visible: browser.controller.episodesArea === EpisodeAreas.Grid
            width: parent.width
            columns: 4
            spacing: 20
            Traversal.group: true

            Repeater {
                model: browser.controller.episodes
                delegate: EpisodeRow {
                    required property int index
                    required heading
                    required episodeTitle
                    required imageUrl
                    required playable
                    objectName: "episodeTile" + index
                    width: grid.tileWidth
                    height: width * 9 / 16
                    onChosen: browser.episodeChosen(index)
                }
            }
        }
    }

    Rectangle {
        objectName: "episodesNotice"
        visible: browser.controller.episodesArea === EpisodeAreas.Grid && browser.controller.episodesCut
        width: Math.min(parent.width, noticeRow.implicitWidth + 32)
        height: noticeRow.implicitHeight + 24
        radius: 12
        color: Theme.frost
        border.color: Theme.hairline
        Row {
            id: noticeRow
            anchors.centerIn: parent
            spacing: 10
            Icon {
                anchors.verticalCenter: parent.verticalCenter
                glyph: Icons.lock
                size: 20
                color: Theme.warningAmber
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: qsTr("Upgrade to Premium to unlock every episode in this season.")
                color: Theme.text
                font.pixelSize: 14
            }
        }
    }
}
