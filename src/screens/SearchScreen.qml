pragma ComponentBehavior: Bound
import QtQuick
import Kivo.Ui
import Kivo.Screens

// The shell's search page: the field on top, which takes focus as soon as
// the page opens, and beneath it the results panel: progress, the failure,
// the idle prompt, the empty text, or a grid of posters, six to a row. The
// text is searched after a pause in typing, or at once on Enter; a card
// opens the title's detail page. The search itself and what the panel shows
// are decided by the page's controller.
//
// For a remote: the select key on the field (or Enter on an empty one, or a
// click on its keyboard icon) opens the on-screen keyboard beneath it,
// which holds the focus and types into the field, so its text is searched
// the same way. Done closes it and searches at once; Escape and Back close
// it. Either way focus returns to the field.
FocusScope {
    id: screen
    objectName: "searchScreen"

    readonly property int panel: page.panel
    readonly property SearchPageController controller: page
    readonly property alias field: field
    readonly property alias keyboard: keyboard

    SearchPageController {
        id: page
        // The shell fades a page out before it destroys it: no search
        // starts once it is going.
        active: screen.enabled
    }

    Component.onCompleted: {
        // Once the controller has read the search state: the field shows
        // the query whose results are on screen, and takes focus.
        Qt.callLater(function() {  // qmllint disable type
            field.text = page.initialText
            field.forceActiveFocus()
        })
    }

    function openKeyboard() {
        keyboard.keys.maximumLength = field.maximumLength
        keyboard.keys.show(field.text, field.cursorPosition)
        keyboard.takeFocus()
    }
    // Focus goes back to the field before the keys hide, so it never falls
    // elsewhere.
    function closeKeyboard() {
        field.forceActiveFocus()
        keyboard.keys.close()
    }
    // The shell's search key on this page: focus to the field.
    function focusField() {
        if (keyboard.keys.open)
            closeKeyboard()
        else
            field.forceActiveFocus()
    }

    // New results can take away the focused card (or hide the grid): focus
    // moves to the nearest card left, else to the field. Focus that moved
    // on to another stop is left alone.
    function keepFocus() {
        if (!grid.cardFocused)
            return
        const focusItem = screen.Window.activeFocusItem
        if (focusItem && focusItem.activeFocusOnTab && focusItem.visible) {
            if (!grid.activeFocus)
                grid.cardFocused = false
            return
        }
        const cell = grid.itemAtIndex(Math.min(grid.lastRow, page.itemCount - 1)) as PosterGridCell
        if (cell && screen.panel === SearchPanels.Grid)
            cell.card.forceActiveFocus()
        else
            field.forceActiveFocus()
    }
    onPanelChanged: Qt.callLater(keepFocus)  // qmllint disable type

    // Down from the field enters the grid at the card last focused there,
    // at first the first one (the traversal would pick the card under the
    // middle of the wide field).
    function enterGrid(): bool {
        if (panel !== SearchPanels.Grid)
            return false
        const cell = grid.itemAtIndex(Math.min(grid.lastRow, page.itemCount - 1)) as PosterGridCell
        if (!cell)
            return false
        cell.card.forceActiveFocus()
        return true
    }

    // The field is a group of its own: arrows leave it only through its
    // edges, so Left at the start of the text reaches the sidebar, not a
    // card beneath.
    Item {
        id: fieldRow
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.margins: 8
        height: field.height
        Traversal.group: true

        SearchField {
            id: field
            anchors.left: parent.left
            anchors.right: parent.right
            onTextChanged: page.edit(text)
            onAccepted: page.submit(text)
            onActiveFocusChanged: if (activeFocus) grid.cardFocused = false
            keysTyping: keyboard.keys.open
            onKeyboardRequested: screen.openKeyboard()
            Keys.onPressed: event => {
                if (keyboard.keys.opensOn(event.key, text)) {
                    event.accepted = true
                    screen.openKeyboard()
                }
            }
            Keys.onDownPressed: event => { event.accepted = screen.enterGrid() }
        }
    }

    KeyboardGrid {
        id: keyboard
        anchors.top: fieldRow.bottom
        anchors.topMargin: 16
        anchors.horizontalCenter: parent.horizontalCenter
        onDismissed: screen.closeKeyboard()
        Connections {
            target: keyboard.keys
            function onTextChanged() {
                field.text = keyboard.keys.text
                field.cursorPosition = keyboard.keys.cursorPosition
            }
            function onDone() {
                field.forceActiveFocus()
                page.flush()
            }
        }
    }

    Item {
        id: panelArea
        objectName: "searchResultsPanel"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: keyboard.visible ? keyboard.bottom : fieldRow.bottom
        anchors.bottom: parent.bottom
        anchors.topMargin: 18

        ProgressRing {
            objectName: "searchLoading"
            anchors.centerIn: parent
            size: 40
            stroke: 3
            visible: screen.panel === SearchPanels.Loading
        }

        ErrorMessageView {
            objectName: "searchError"
            anchors.fill: parent
            visible: screen.panel === SearchPanels.Error
            text: page.errorMessage
        }

        Column {
            objectName: "searchIdle"
            anchors.centerIn: parent
            width: Math.min(parent.width - 48, 560)
            spacing: 14
            visible: screen.panel === SearchPanels.Idle

            Icon {
                anchors.horizontalCenter: parent.horizontalCenter
                glyph: Icons.search
                size: 72
                color: Theme.textMuted
            }
            Text {
                objectName: "idleTitle"
                width: parent.width
                text: qsTr("Search for your next favorite show")
                color: Theme.text
                font.pixelSize: 22
                font.weight: Font.DemiBold
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
            }
            Text {
                objectName: "idleHint"
                width: parent.width
                text: qsTr("Use the keyboard to type and results will appear here.")
                color: Theme.textMuted
                font.pixelSize: 15
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
            }
        }

        Text {
            objectName: "searchEmpty"
            anchors.centerIn: parent
            width: Math.min(parent.width - 48, 520)
            visible: screen.panel === SearchPanels.Empty
            text: qsTr("No results yet. Try a different title.")
            color: Theme.textMuted
            font.pixelSize: 16
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
        }

        PosterGrid {
            id: grid
            objectName: "searchGrid"
            anchors.fill: parent
            visible: screen.panel === SearchPanels.Grid
            model: page.results

            // The row of the card that last held focus, and whether the
            // focus is still meant to be on a card.
            property int lastRow: 0
            property bool cardFocused: false
            onCountChanged: Qt.callLater(screen.keepFocus)  // qmllint disable type

            delegate: PosterGridCell {
                id: resultCell
                width: grid.cellWidth
                height: grid.cellHeight
                gap: grid.gap
                titleCount: page.itemCount
                cardName: "searchCard_"
                Connections {
                    target: resultCell.card
                    function onActiveFocusChanged() {
                        if (resultCell.card.activeFocus) {
                            grid.lastRow = resultCell.index
                            grid.cardFocused = true
                        } else {
                            Qt.callLater(screen.keepFocus)  // qmllint disable type
                        }
                    }
                }
                onChosen: row => {
                    const slug = page.open(row)
                    if (slug.length > 0)
                        Pages.openDetail(slug, resultCell.summary.kindName, resultCell.summary.title)
                }
            }
        }
    }
}
