pragma ComponentBehavior: Bound
import QtQuick
import QtTest
import Kivo.Ui

// Directional traversal on real layouts: a sidebar beside a page of rows,
// a trap, and pages pushed on the route stack.
Item {
    id: root
    width: 1000
    height: 700

    component Tile: FocusableTile {
        width: 160
        height: 90
        focusedScale: 1
    }

    Column {
        id: sidebar
        objectName: "sidebar"
        Traversal.group: true
        x: 10; y: 150
        spacing: 12
        Repeater {
            model: 5
            Tile {
                required property int index
                objectName: "entry" + index
                height: 48
            }
        }
    }

    Item {
        id: page
        objectName: "page"
        Traversal.group: true
        x: 200; y: 10
        width: 780; height: 680

        ListView {
            id: rows
            anchors.fill: parent
            spacing: 20
            clip: true
            keyNavigationEnabled: false
            model: 8
            delegate: ListView {
                id: row
                required property int index
                objectName: "row" + index
                Traversal.group: true
                width: ListView.view.width
                height: 100
                orientation: ListView.Horizontal
                spacing: 16
                cacheBuffer: 2000
                keyNavigationEnabled: false
                model: 8
                delegate: Tile {
                    required property int index
                    objectName: "card" + row.index + "_" + index
                    // The third card of the seventh row is hidden, the
                    // fourth disabled: both are skipped.
                    visible: !(row.index === 6 && index === 2)
                    enabled: !(row.index === 6 && index === 3)
                }
            }
        }
    }

    // A modal surface: while shown, focus never leaves it.
    Rectangle {
        id: dialog
        objectName: "dialog"
        Traversal.trap: true
        visible: false
        x: 300; y: 200; width: 400; height: 200
        color: "black"
        Row {
            anchors.centerIn: parent
            spacing: 20
            Tile { id: dialogFirst; objectName: "dialogFirst" }
            Tile { objectName: "dialogSecond" }
        }
    }

    // A shelf of titles that can go while a page covers it, and a panel
    // whose button gives way to a loading list; both shown by their tests.
    ListModel {
        id: shelfModel
    }
    Row {
        id: shelf
        objectName: "shelf"
        Traversal.group: true
        visible: false
        x: 10; y: 600
        spacing: 10
        Repeater {
            model: shelfModel
            Tile {
                required property string name
                objectName: "shelf_" + name
                width: 40; height: 40
            }
        }
    }
    Item {
        id: panel
        objectName: "panel"
        visible: false
        x: 10; y: 500; width: 180; height: 90
        // "failed", "loading" or "list"
        property string phase: "failed"
        Tile {
            id: panelRetry
            objectName: "panelRetry"
            visible: panel.phase === "failed"
            width: 80; height: 30
            x: 50; y: 30
        }
        Row {
            visible: panel.phase === "list"
            spacing: 10
            Repeater {
                model: 3
                Tile {
                    required property int index
                    objectName: "panelItem" + index
                    width: 50; height: 40
                }
            }
        }
    }

    RouteHost {
        anchors.fill: parent
    }

    Component {
        id: lowPage
        Rectangle {
            color: "black"
            Tile { objectName: "lowTile"; x: 100; y: 500 }
        }
    }

    Component {
        id: pushedPage
        Rectangle {
            color: "black"
            property string label
            Tile { objectName: "pushed_" + parent.label; x: 100; y: 100 }
            Tile { objectName: "pushedSecond"; x: 300; y: 100 }
        }
    }

    TestCase {
        name: "Traversal"
        when: windowShown

        function focusName(): string {
            const item = root.Window.activeFocusItem
            return item ? item.objectName : ""
        }
        function find(name: string): Item {
            return findChild(root, name)
        }

        // Left along the row (the page remembers its last card) until
        // focus reaches the sidebar.
        function leftUntilSidebar() {
            for (let i = 0; i < 10 && focusName().startsWith("card"); ++i) {
                keyClick(Qt.Key_Left)
                wait(60)
            }
        }

        function initTestCase() {
            FocusTraversal.install(root.Window.window)
        }
        function init() {
            shelf.visible = false
            panel.visible = false
            dialog.visible = false
            while (Routes.depth > 0)
                Routes.pop()
            rows.positionViewAtBeginning()
            find("entry0").forceActiveFocus()
            compare(focusName(), "entry0")
        }

        function test_sidebarIntoPageAndBack() {
            keyClick(Qt.Key_Down)
            compare(focusName(), "entry1")
            keyClick(Qt.Key_Down)
            compare(focusName(), "entry2")
            keyClick(Qt.Key_Right)
            verify(focusName().startsWith("card"), focusName())
            leftUntilSidebar()
            compare(focusName(), "entry2")
            // Back to the entry that was left, not the nearest one.
            keyClick(Qt.Key_Right)
            keyClick(Qt.Key_Down)
            keyClick(Qt.Key_Down)
            verify(focusName().startsWith("card"), focusName())
            leftUntilSidebar()
            compare(focusName(), "entry2")
        }

        function test_rowsAreGroups() {
            find("card5_0").forceActiveFocus()
            keyClick(Qt.Key_Right)
            keyClick(Qt.Key_Right)
            compare(focusName(), "card5_2")
            keyClick(Qt.Key_Down)
            // Hidden card6_2 and disabled card6_3 are no stops.
            compare(focusName(), "card6_1")
            keyClick(Qt.Key_Right)
            compare(focusName(), "card6_4")
            // Back up to the card that was left in the row above.
            keyClick(Qt.Key_Up)
            compare(focusName(), "card5_2")
            // Along the row past the right edge of the view: the row
            // scrolls, focus stays in the row.
            const row = find("row5") as ListView
            // Keys come as fast as a held key repeats.
            for (let i = 0; i < 10; ++i) {
                keyClick(Qt.Key_Right)
                wait(60)
            }
            compare(focusName(), "card5_7")
            tryVerify(() => row.contentX > 0)
            // Nothing further: focus stays, and never leaves the window.
            keyClick(Qt.Key_Right)
            compare(focusName(), "card5_7")
        }

        function test_downScrollsThePage() {
            find("card0_0").forceActiveFocus()
            for (let i = 0; i < 5; ++i)
                keyClick(Qt.Key_Down)
            compare(focusName(), "card5_0")
            tryVerify(() => rows.contentY > 0)
        }

        function test_trapKeepsFocus() {
            dialog.visible = true
            dialogFirst.forceActiveFocus()
            keyClick(Qt.Key_Left)
            compare(focusName(), "dialogFirst")
            keyClick(Qt.Key_Right)
            compare(focusName(), "dialogSecond")
            keyClick(Qt.Key_Down)
            compare(focusName(), "dialogSecond")
            // Something behind the dialog takes focus: it comes back.
            find("entry3").forceActiveFocus()
            tryCompare(root.Window, "activeFocusItem", find("dialogSecond"))
            dialog.visible = false
            find("entry3").forceActiveFocus()
            wait(20)
            compare(focusName(), "entry3")
        }

        function test_routesRestoreFocus() {
            find("card2_1").forceActiveFocus()
            Routes.push(pushedPage, { label: "one" })
            compare(Routes.depth, 1)
            tryCompare(root.Window, "activeFocusItem", find("pushed_one"))
            // Arrows stay inside the pushed page.
            keyClick(Qt.Key_Left)
            compare(focusName(), "pushed_one")
            keyClick(Qt.Key_Right)
            compare(focusName(), "pushedSecond")
            // A second page over the first, then back one by one.
            Routes.push(pushedPage, { label: "two" })
            tryCompare(root.Window, "activeFocusItem", find("pushed_two"))
            keyClick(Qt.Key_Escape)
            compare(Routes.depth, 1)
            compare(focusName(), "pushedSecond")
            keyClick(Qt.Key_Escape)
            compare(Routes.depth, 0)
            compare(focusName(), "card2_1")
        }

        // While a page fades in over another, the covered one offers no
        // stops: Down from the new page finds nothing, not the tile that
        // lies below on the page beneath.
        function test_coveredPageOffersNoStops() {
            Routes.push(lowPage)
            tryCompare(root.Window, "activeFocusItem", find("lowTile"))
            wait(300)
            Routes.push(pushedPage, { label: "top" })
            tryCompare(root.Window, "activeFocusItem", find("pushed_top"))
            keyClick(Qt.Key_Down)
            compare(focusName(), "pushed_top")
            wait(300)
            keyClick(Qt.Key_Down)
            compare(focusName(), "pushed_top")
            // Popping: the page leaving offers none either.
            Routes.pop()
            compare(focusName(), "lowTile")
            keyClick(Qt.Key_Up)
            compare(focusName(), "lowTile")
        }

        // The focused title went while a page covered it: back, focus goes
        // to the title that took its place, not to the sidebar.
        function test_popAfterTheFocusedItemWent() {
            shelfModel.clear()
            for (const name of ["a", "b", "c", "d"])
                shelfModel.append({ name: name })
            shelf.visible = true
            wait(50)
            find("shelf_c").forceActiveFocus()
            Routes.push(pushedPage, { label: "over" })
            tryVerify(() => focusName() === "pushed_over")
            shelfModel.remove(2)
            wait(20)
            Routes.pop()
            compare(focusName(), "shelf_d")
            // The last one goes: the nearest remaining.
            Routes.push(pushedPage, { label: "over" })
            tryVerify(() => focusName() === "pushed_over")
            shelfModel.remove(2)
            wait(20)
            Routes.pop()
            compare(focusName(), "shelf_b")
        }

        // A focused button that hides (a retry loading) leaves the focus
        // off it, in its place, until what replaces it shows there: the
        // first item of the list, or the button again.
        function test_hiddenStopHandsFocusOn() {
            panel.phase = "failed"
            panel.visible = true
            panelRetry.forceActiveFocus()
            panel.phase = "loading"
            tryVerify(() => !panelRetry.activeFocus, 1000, "focus left the hidden button")
            wait(50)
            verify(!panelRetry.activeFocus)
            panel.phase = "failed"
            tryCompare(root.Window, "activeFocusItem", panelRetry)
            panel.phase = "loading"
            tryVerify(() => !panelRetry.activeFocus)
            panel.phase = "list"
            tryCompare(root.Window, "activeFocusItem", find("panelItem0"))
            // A focused item hidden among others: the nearest one.
            find("panelItem1").forceActiveFocus()
            find("panelItem1").visible = false
            tryCompare(root.Window, "activeFocusItem", find("panelItem2"))
            find("panelItem1").visible = true
        }
    }
}
