import QtQuick
import Kivo.Ui
import Kivo.Catalog
import Kivo.Screens

// One cell of a library grid: a title's poster card, or after the last
// title the progress tile of the next page or its failure with "Try again".
Item {
    id: cell

    required property int index
    required property contentSummary summary
    required property LibraryController controller
    property real gap: 20
    readonly property bool isTitle: index < controller.itemCount
    readonly property Item card: posterCard

    signal chosen(int row)
    signal tryAgain

    ContentCard {
        id: posterCard
        objectName: "libraryCard_" + cell.index
        width: cell.width - cell.gap
        height: cell.height - cell.gap
        visible: cell.isTitle
        summary: cell.summary
        onSelected: cell.chosen(cell.index)
    }

    Rectangle {
        objectName: "libraryTail"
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
            visible: cell.controller.tail === LibraryAreas.LoadingMore
        }

        Column {
            anchors.centerIn: parent
            width: parent.width - 24
            spacing: 14
            visible: cell.controller.tail === LibraryAreas.LoadMoreFailed

            Text {
                objectName: "loadMoreError"
                width: parent.width
                text: cell.controller.loadMoreError
                color: Theme.text
                font.pixelSize: 13
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                maximumLineCount: 5
                elide: Text.ElideRight
            }
            FocusableTile {
                objectName: "tryAgainButton"
                anchors.horizontalCenter: parent.horizontalCenter
                width: Math.min(parent.width, tryAgainLabel.implicitWidth + 32)
                height: 40
                radius: 20
                onSelected: cell.tryAgain()

                Rectangle {
                    anchors.fill: parent
                    radius: 20
                    color: Theme.accent
                }
                Text {
                    id: tryAgainLabel
                    anchors.centerIn: parent
                    text: qsTr("Try again")
                    color: Theme.textOnAccent
                    font.pixelSize: 14
                    font.weight: Font.DemiBold
                }
            }
        }
    }
}
