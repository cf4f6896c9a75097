pragma ComponentBehavior: Bound
import QtQuick
import Kivo.Ui
import Kivo.Screens

// What a detail page shows under its header: the seasons of a series or the
// servers of a title with several, the synopsis and the cast. The page makes
// it once its header is on screen, so the header's frame stays small.
Column {
    id: sections

    required property DetailController controller

    signal episodeChosen(int row)
    signal serverChosen(int row)
    signal actorChosen(int row)

    // Where the page's focus starts when it lies here: a series' first
    // season, else the first of several servers; null otherwise.
    function firstStop(): Item {
        if (controller.isSeries)
            return seasons.firstChip()
        if (controller.showsServers)
            return servers.firstRow()
        return null
    }

    SeasonBrowser {
        id: seasons
        visible: sections.controller.isSeries
        width: parent.width
        controller: sections.controller
        onEpisodeChosen: row => sections.episodeChosen(row)
    }
    ServerList {
        id: servers
        visible: sections.controller.showsServers
        width: parent.width
        controller: sections.controller
        onChosen: row => sections.serverChosen(row)
    }
    Item { width: 1; height: 24 }
    Column {
        objectName: "synopsis"
        visible: sections.controller.description.length > 0
        width: parent.width
        spacing: 12
        SectionHeading {
            title: qsTr("Synopsis")
        }
        Rectangle {
            width: parent.width
            height: synopsisText.implicitHeight + 32
            radius: 14
            color: Theme.frost
            border.color: Theme.hairlineFaint
            Text {
                id: synopsisText
                x: 16
                y: 16
                width: parent.width - 32
                text: sections.controller.description
                color: Theme.text
                font.pixelSize: 16
                lineHeight: 1.4
                wrapMode: Text.Wrap
            }
        }
        Item { width: 1; height: 12 }
    }
    CastRow {
        visible: sections.controller.hasCast
        width: parent.width
        controller: sections.controller
        onChosen: row => sections.actorChosen(row)
    }
    Item { width: 1; height: 48 }
}
