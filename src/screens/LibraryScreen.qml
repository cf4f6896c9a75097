pragma ComponentBehavior: Bound
import QtQuick
import Kivo.Ui
import Kivo.Screens

// One library (movies, series or adult movies): its title and, beneath it,
// progress, the first page's failure with "Retry", the locked adult page,
// the empty text, or an endless grid of posters, six to a row. No card takes
// focus when the page opens.
FocusScope {
    id: screen
    objectName: "libraryScreen"

    required property LibraryController controller

    readonly property int area: controller.area
    // Where focus goes once the page settles after "Retry".
    property bool focusAfterReload: false
    // The first card takes focus as soon as it exists.
    property bool firstCardWanted: false

    function firstCard(): Item {
        const cell = grid.itemAtIndex(0) as LibraryCell
        return cell ? cell.card : null
    }

    onAreaChanged: {
        if (!focusAfterReload || area === LibraryAreas.Loading)
            return
        focusAfterReload = false
        // After this change has reached the bindings that show the area.
        Qt.callLater(settleFocus)  // qmllint disable type
    }
    function settleFocus() {
        if (area === LibraryAreas.Failed) {
            retryPanel.button.forceActiveFocus()
        } else if (area === LibraryAreas.Grid) {
            const card = firstCard()
            if (card)
                card.forceActiveFocus()
            else
                firstCardWanted = true
        }
    }

    SectionHeading {
        id: heading
        objectName: "libraryTitle"
        anchors.left: parent.left
        anchors.top: parent.top
        anchors.leftMargin: 8
        anchors.topMargin: 8
        title: screen.controller.title
    }

    Item {
        id: content
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: heading.bottom
        anchors.bottom: parent.bottom
        anchors.topMargin: 18

        ProgressRing {
            objectName: "libraryLoading"
            anchors.centerIn: parent
            size: 40
            stroke: 3
            visible: screen.area === LibraryAreas.Loading
        }

        RetryPanel {
            id: retryPanel
            objectName: "libraryFailure"
            anchors.centerIn: parent
            width: Math.min(parent.width, 480)
            visible: screen.area === LibraryAreas.Failed
            message: screen.controller.errorMessage
            onRetry: {
                // Focus stays in the page, off the button, while it is hidden.
                screen.focusAfterReload = true
                retryPanel.button.focus = false
                screen.forceActiveFocus()
                screen.controller.retry()
            }
        }

        Column {
            objectName: "libraryLocked"
            anchors.centerIn: parent
            width: Math.min(parent.width - 48, 520)
            spacing: 12
            visible: screen.area === LibraryAreas.Locked

            Icon {
                anchors.horizontalCenter: parent.horizontalCenter
                glyph: Icons.lock
                size: 56
                color: Theme.textMuted
            }
            Text {
                objectName: "lockedTitle"
                width: parent.width
                text: qsTr("Adult mode is disabled")
                color: Theme.text
                font.pixelSize: 20
                font.weight: Font.DemiBold
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
            }
            Text {
                objectName: "lockedHint"
                width: parent.width
                text: qsTr("Enable adult mode in Account settings to view this catalog.")
                color: Theme.textMuted
                font.pixelSize: 15
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
            }
        }

        Text {
            objectName: "libraryEmpty"
            anchors.centerIn: parent
            width: Math.min(parent.width - 48, 520)
            visible: screen.area === LibraryAreas.Empty
            text: screen.controller.emptyText
            color: Theme.textMuted
            font.pixelSize: 16
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
        }

        PosterGrid {
            id: grid
            objectName: "libraryGrid"
            anchors.fill: parent
            visible: screen.area === LibraryAreas.Grid
            model: screen.controller.cells
            onScrolled: (position, maxExtent) => screen.controller.scrolled(position, maxExtent)

            delegate: LibraryCell {
                id: libraryCell
                width: grid.cellWidth
                height: grid.cellHeight
                gap: grid.gap
                controller: screen.controller
                Component.onCompleted: {
                    if (index === 0 && screen.firstCardWanted) {
                        screen.firstCardWanted = false
                        card.forceActiveFocus()
                    }
                }
                onChosen: row => {
                    const slug = screen.controller.open(row)
                    if (slug.length > 0)
                        Pages.openDetail(slug, libraryCell.summary.kindName, libraryCell.summary.title)
                }
                onTryAgain: {
                    // Focus rests on the last title while the page loads.
                    const last = grid.itemAtIndex(screen.controller.itemCount - 1) as LibraryCell
                    if (last)
                        last.card.forceActiveFocus()
                    screen.controller.loadMore()
                }
            }
        }
    }
}
