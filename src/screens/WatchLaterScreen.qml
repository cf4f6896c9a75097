pragma ComponentBehavior: Bound
import QtQuick
import Kivo.Ui
import Kivo.Screens

// The viewer's watch-later list: the header ("Watch Later", a failure in
// red while titles show, "Refresh"), the note when adult titles are hidden,
// and beneath them progress, the first page's failure with "Try Again", the
// empty text, or an endless grid of posters, six to a row. No card takes
// focus when the page opens.
FocusScope {
    id: screen
    objectName: "watchLaterScreen"

    required property WatchLaterPageController controller

    readonly property int area: controller.area
    // Where focus goes once the page settles after "Try Again".
    property bool focusAfterReload: false
    // The first card takes focus as soon as it exists.
    property bool firstCardWanted: false

    function firstCard(): Item {
        const cell = grid.itemAtIndex(0) as PosterGridCell
        return cell ? cell.card : null
    }

    onAreaChanged: {
        if (!focusAfterReload || area === WatchLaterAreas.Loading)
            return
        focusAfterReload = false
        // After this change has reached the bindings that show the area.
        Qt.callLater(settleFocus)  // qmllint disable type
    }
    function settleFocus() {
        if (area === WatchLaterAreas.Failed) {
            failure.button.forceActiveFocus()
        } else if (area === WatchLaterAreas.Grid) {
            const card = firstCard()
            if (card)
                card.forceActiveFocus()
            else
                firstCardWanted = true
        } else {
            refreshButton.forceActiveFocus()
        }
    }

    Item {
        id: header
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.margins: 8
        height: Math.max(heading.implicitHeight, refreshButton.height)

        SectionHeading {
            id: heading
            objectName: "watchLaterTitle"
            anchors.left: parent.left
            anchors.verticalCenter: parent.verticalCenter
            title: qsTr("Watch Later")
        }

        Text {
            objectName: "headerError"
            anchors.left: heading.right
            anchors.right: refreshButton.left
            anchors.leftMargin: 16
            anchors.rightMargin: 16
            anchors.verticalCenter: parent.verticalCenter
            visible: screen.controller.headerError
            text: screen.controller.errorMessage
            color: Theme.error
            font.pixelSize: 14
            elide: Text.ElideRight
            maximumLineCount: 2
            wrapMode: Text.Wrap
        }

        FocusableTile {
            id: refreshButton
            objectName: "refreshButton"
            Accessible.name: qsTr("Refresh")
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            width: refreshRow.implicitWidth + 28
            height: 40
            radius: 20
            // Disabled while the first page loads: it takes focus, nothing more.
            selectable: !screen.controller.loading
            onSelected: screen.controller.refresh()

            Rectangle {
                anchors.fill: parent
                radius: 20
                color: Theme.fieldFill
            }
            Row {
                id: refreshRow
                anchors.centerIn: parent
                spacing: 8
                opacity: refreshButton.selectable ? 1 : 0.4

                Icon {
                    anchors.verticalCenter: parent.verticalCenter
                    glyph: Icons.refresh
                    size: 20
                    color: Theme.text
                }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: qsTr("Refresh")
                    color: Theme.text
                    font.pixelSize: 15
                    font.weight: Font.DemiBold
                }
            }
        }
    }

    Text {
        id: note
        objectName: "adultHiddenNote"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: header.bottom
        anchors.leftMargin: 8
        anchors.topMargin: 8
        visible: screen.controller.adultHidden
        text: qsTr("Adult titles hidden. Enable adult mode in Account settings to view them.")
        color: Theme.textMuted
        font.pixelSize: 14
        wrapMode: Text.Wrap
    }

    Item {
        id: content
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: note.visible ? note.bottom : header.bottom
        anchors.bottom: parent.bottom
        anchors.topMargin: 16

        ProgressRing {
            objectName: "watchLaterLoading"
            anchors.centerIn: parent
            size: 40
            stroke: 3
            visible: screen.area === WatchLaterAreas.Loading
        }

        RetryPanel {
            id: failure
            objectName: "watchLaterFailure"
            anchors.centerIn: parent
            width: Math.min(parent.width, 480)
            visible: screen.area === WatchLaterAreas.Failed
            message: screen.controller.errorMessage
            buttonText: qsTr("Try Again")
            onRetry: {
                // Focus stays in the page, off the button, while it is hidden.
                screen.focusAfterReload = true
                failure.button.focus = false
                screen.forceActiveFocus()
                screen.controller.refresh()
            }
        }

        Text {
            objectName: "watchLaterEmpty"
            anchors.centerIn: parent
            width: Math.min(parent.width - 48, 520)
            visible: screen.area === WatchLaterAreas.Empty
            text: qsTr("Save titles to your watch later list from any detail page.")
            color: Theme.textMuted
            font.pixelSize: 16
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
        }

        PosterGrid {
            id: grid
            objectName: "watchLaterGrid"
            anchors.fill: parent
            visible: screen.area === WatchLaterAreas.Grid
            model: screen.controller.cells
            onScrolled: (position, maxExtent) => screen.controller.scrolled(position, maxExtent)

            delegate: PosterGridCell {
                id: savedCell
                width: grid.cellWidth
                height: grid.cellHeight
                gap: grid.gap
                titleCount: screen.controller.itemCount
                loadingMore: screen.controller.tail === WatchLaterAreas.LoadingMore
                failureText: qsTr("Unable to load more titles.")
                cardName: "watchLaterCard_"
                Component.onCompleted: {
                    if (index === 0 && screen.firstCardWanted) {
                        screen.firstCardWanted = false
                        card.forceActiveFocus()
                    }
                }
                onChosen: row => {
                    const slug = screen.controller.open(row)
                    if (slug.length > 0)
                        Pages.openDetail(slug, savedCell.summary.kindName, savedCell.summary.title)
                }
                onTryAgain: {
                    // Focus rests on the last title while the page loads.
                    const last = grid.itemAtIndex(screen.controller.itemCount - 1) as PosterGridCell
                    if (last)
                        last.card.forceActiveFocus()
                    screen.controller.loadMore()
                }
            }
        }
    }
}
