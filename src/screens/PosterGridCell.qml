import QtQuick
import Kivo.Ui
import Kivo.Catalog

// One cell of a poster grid: a title's poster card, or after the last title
// the trailing cell, a progress tile while a further page loads, otherwise
// the failure text and a button to ask again.
Item {
    id: cell

    required property int index
    required property contentSummary summary
    // How many of the grid's cells are titles.
    property int titleCount
    property bool loadingMore
    property string failureText
    property string retryText: qsTr("Retry")
    // Object names for the journeys: the cards' prefix (the row follows) and
    // the trailing cell's button.
    property string cardName: "card_"
    property string retryName: "retryMoreButton"
    property real gap: 20
    readonly property bool isTitle: index < titleCount
    readonly property Item card: posterCard

    signal chosen(int row)
    signal tryAgain

    ContentCard {
        id: posterCard
        objectName: cell.cardName + cell.index
        width: cell.width - cell.gap
        height: cell.height - cell.gap
        visible: cell.isTitle
        summary: cell.summary
        onSelected: cell.chosen(cell.index)
    }

    Rectangle {
        objectName: "gridTail"
        width: cell.width - cell.gap
        height: cell.height - cell.gap
        visible: !cell.isTitle
        radius: Theme.radius
        color: Theme.imagePlaceholder
        border.color: Theme.hairlineFaint

        ProgressRing {
            objectName: "loadingMore"
            anchors.centerIn: parent
            size: 32
            stroke: 3
            visible: cell.loadingMore
        }

        Column {
            anchors.centerIn: parent
            width: parent.width - 24
            spacing: 14
            visible: !cell.loadingMore

            Text {
                objectName: "loadMoreError"
                width: parent.width
                text: cell.failureText
                color: Theme.text
                font.pixelSize: 13
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                maximumLineCount: 5
                elide: Text.ElideRight
            }
            FocusableTile {
                objectName: cell.retryName
                Accessible.name: cell.retryText
                Accessible.description: cell.failureText
                anchors.horizontalCenter: parent.horizontalCenter
                width: Math.min(parent.width, retryLabel.implicitWidth + 32)
                height: 40
                radius: 20
                onSelected: cell.tryAgain()

                Rectangle {
                    anchors.fill: parent
                    radius: 20
                    color: Theme.accent
                }
                Text {
                    id: retryLabel
                    anchors.centerIn: parent
                    text: cell.retryText
                    color: Theme.textOnAccent
                    font.pixelSize: 14
                    font.weight: Font.DemiBold
                }
            }
        }
    }
}
