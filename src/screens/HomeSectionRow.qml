pragma ComponentBehavior: Bound
import QtQuick
import Kivo.Ui
import Kivo.Catalog

// One row of the home page: its title, 18 px, then its titles side by side,
// 14 px apart (its own traversal group: Left and Right move along it, Up
// and Down leave it). Live rows show 320 px 16:9 cards, the others 160 px
// 2:3 posters; the row is 8 px taller than its cards for the focus
// enlargement.
Column {
    id: row

    required property int index
    required property string title
    required property bool isLive
    required property QtObject titles

    readonly property real cardWidth: isLive ? 320 : 160
    readonly property real cardHeight: isLive ? cardWidth * 9 / 16 : cardWidth * 3 / 2
    readonly property ListView cardList: cards

    signal chosen(int item)

    spacing: 18

    SectionHeading {
        x: 8
        title: row.title
    }

    ListView {
        id: cards
        objectName: "homeRow" + row.index
        width: row.width
        height: row.cardHeight + 8
        orientation: ListView.Horizontal
        spacing: 14
        leftMargin: 8
        rightMargin: 8
        keyNavigationEnabled: false
        currentIndex: -1
        boundsBehavior: Flickable.StopAtBounds
        Traversal.group: true
        model: row.titles

        delegate: Item {
            id: cell
            required property int index
            required property contentSummary summary

            width: row.cardWidth
            height: cards.height

            ContentCard {
                objectName: "homeCard" + row.index + "_" + cell.index
                y: 4
                width: row.cardWidth
                height: row.cardHeight
                aspectRatio: row.isLive ? 16 / 9 : 2 / 3
                summary: cell.summary
                onSelected: row.chosen(cell.index)
            }
        }
    }
}
