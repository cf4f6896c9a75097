// Backend is the test setup's context property (tst_screens.cpp).
// qmllint disable unqualified
import QtQuick
import QtTest
import Kivo.Ui
import Kivo.Screens

// The search page over the in-memory service, driven by keys: the field
// takes focus and keeps the letters typed, the pause before a search on the
// test's clock, the panel's texts, Down into the grid and back, Left to the
// stop beside the page, a result's detail page and back to its card,
// failures, and leaving the page with a search pending; the on-screen
// keyboard typing into the field, its keys under the arrows, Done, Escape.
Item {
    id: root
    width: 1280; height: 720

    // Stands for the shell's sidebar, left of the page.
    FocusableTile {
        objectName: "besideStop"
        x: 10; y: 200
        width: 180; height: 48
    }
    Item {
        id: stage
        x: 220; y: 16
        width: root.width - 236; height: root.height - 32
        Traversal.group: true
    }
    RouteHost { anchors.fill: parent }
    Component { id: searchComponent; SearchScreen { anchors.fill: parent } }

    TestCase {
        name: "SearchScreen"
        when: windowShown

        function child(item, name) {
            if (!item || !item.children) return null
            if (item.objectName === name) return item
            for (var i = 0; i < item.children.length; ++i) {
                var hit = child(item.children[i], name)
                if (hit) return hit
            }
            return null
        }
        function shown(item) {
            for (var it = item; it; it = it.parent)
                if (!it.visible) return false
            return true
        }
        function focusName() {
            var f = root.Window.activeFocusItem
            return f ? f.objectName : "nothing"
        }
        function focusOn(name) {
            tryVerify(function() { return focusName() === name }, 5000, "focus on " + name + ", not " + focusName())
        }
        function press(key) {
            Backend.pressKey(root.Window.window, key)
        }
        function type(text) {
            Backend.typeText(root.Window.window, text)
        }
        // Results named after the query's letters: "ab" finds "Title a", "Title b".
        function results(count) {
            var list = new Array(0)
            for (var i = 0; i < count; ++i)
                list.push({ _id: "t" + i, title: "Title " + i, slug: "title-" + i })
            Backend.route("/api/v1/search/all", JSON.stringify(list))
        }
        function open() {
            var page = createTemporaryObject(searchComponent, stage)
            focusOn("searchField")
            return page
        }
        // Types the text and waits out the pause.
        function search(page, text) {
            type(text)
            Backend.advanceClock(400)
            tryVerify(function() { return page.panel !== SearchPanels.Loading }, 5000)
            if (page.panel === SearchPanels.Grid)
                tryVerify(function() { var c = child(page, "searchCard_0"); return c !== null && c.width > 0 })
        }

        function initTestCase() {
            FocusTraversal.install(root.Window.window)
        }
        function init() {
            Backend.reset()
            Backend.forgetCatalog()
            Backend.signIn(false)
        }
        function cleanup() {
            while (Routes.depth > 0)
                Routes.pop()
            tryVerify(function() { return child(root, "detailScreen") === null })
        }

        function test_idlePromptAndHint() {
            var page = open()
            compare(page.field.placeholderText, "Search movies, series, and more")
            compare(page.panel, SearchPanels.Idle)
            verify(shown(child(page, "searchIdle")))
            compare(child(page, "idleTitle").text, "Search for your next favorite show")
            compare(child(page, "idleHint").text, "Use the keyboard to type and results will appear here.")
            verify(!shown(child(page, "searchGrid")))
        }

        // Letters stay in the field; one search goes out after the pause.
        function test_pauseThenGrid() {
            results(8)
            var page = open()
            type("har")
            compare(page.field.text, "har")
            focusOn("searchField")
            Backend.advanceClock(399)
            compare(Backend.requestsTo("/api/v1/search/all"), 0)
            Backend.advanceClock(1)
            tryCompare(page, "panel", SearchPanels.Grid)
            compare(Backend.requestsTo("/api/v1/search/all"), 1)
            var grid = child(page, "searchGrid")
            verify(shown(grid))
            tryVerify(function() { return child(page, "searchCard_7") !== null })
            // Six to a row, cells at 2:3.
            var first = child(page, "searchCard_0"), seventh = child(page, "searchCard_6")
            var a = first.mapToItem(page, 0, 0), b = seventh.mapToItem(page, 0, 0)
            compare(a.x, b.x)
            verify(b.y > a.y)
            fuzzyCompare(first.height / first.width, 1.5, 0.02)
        }

        // Enter searches at once; nothing follows when the pause ends.
        function test_enterSearchesAtOnce() {
            results(2)
            var page = open()
            type("ab")
            press(Qt.Key_Return)
            tryCompare(page, "panel", SearchPanels.Grid)
            compare(Backend.requestsTo("/api/v1/search/all"), 1)
            Backend.advanceClock(1000)
            compare(Backend.requestsTo("/api/v1/search/all"), 1)
        }

        // Down into the grid, along it and back up to the field; Left at the
        // start of the text leaves the page, and Right comes back.
        function test_keysAroundThePage() {
            results(8)
            var page = open()
            search(page, "ti")
            press(Qt.Key_Down)
            focusOn("searchCard_0")
            press(Qt.Key_Right)
            focusOn("searchCard_1")
            press(Qt.Key_Down)
            focusOn("searchCard_7")
            press(Qt.Key_Up)
            focusOn("searchCard_1")
            press(Qt.Key_Up)
            focusOn("searchField")
            // Left moves through the text first, then leaves at its start.
            press(Qt.Key_Left)
            focusOn("searchField")
            compare(page.field.cursorPosition, 1)
            press(Qt.Key_Left)
            press(Qt.Key_Left)
            focusOn("besideStop")
            press(Qt.Key_Right)
            verify(page.activeFocus)
        }

        // A card opens its title's detail page; Escape comes back to it.
        function test_openAndBack() {
            results(8)
            var page = open()
            search(page, "ti")
            press(Qt.Key_Down)
            press(Qt.Key_Right)
            focusOn("searchCard_1")
            press(Qt.Key_Return)
            tryCompare(Routes, "depth", 1)
            tryVerify(function() { return child(root, "detailScreen") !== null })
            compare(child(root, "detailScreen").slug, "title-1")
            press(Qt.Key_Escape)
            tryCompare(Routes, "depth", 0)
            focusOn("searchCard_1")
        }

        // New results that take away the focused card: focus goes to the
        // nearest card left, and to the field when none is.
        function test_focusSurvivesNewResults() {
            results(8)
            var page = open()
            search(page, "ti")
            press(Qt.Key_Down)
            press(Qt.Key_Down)
            press(Qt.Key_Right)
            focusOn("searchCard_7")
            results(3)
            page.controller.submit("tit")
            tryCompare(page.controller, "itemCount", 3)
            focusOn("searchCard_2")
            results(0)
            page.controller.submit("zz")
            tryCompare(page, "panel", SearchPanels.Empty)
            focusOn("searchField")
        }

        // The select key opens the keyboard at its first key; arrows move
        // between keys and never out of it; keys type at the cursor into
        // the field and the search follows the same pause; a physical
        // keyboard still types; Done searches at once and gives focus back.
        function test_onScreenKeyboardTypes() {
            results(3)
            var page = open()
            var board = child(page, "onScreenKeyboard")
            verify(!shown(board))
            press(Qt.Key_Select)
            focusOn("oskKey_a")
            verify(shown(board))
            press(Qt.Key_Up)
            press(Qt.Key_Left)
            focusOn("oskKey_a")
            press(Qt.Key_Right)
            focusOn("oskKey_b")
            press(Qt.Key_Return)
            press(Qt.Key_Down)
            focusOn("oskKey_l")
            press(Qt.Key_Select)
            compare(page.field.text, "bl")
            Backend.advanceClock(399)
            compare(Backend.requestsTo("/api/v1/search/all"), 0)
            type("ux")
            press(Qt.Key_Backspace)
            compare(page.field.text, "blu")
            focusOn("oskKey_l")
            Backend.advanceClock(399)
            compare(Backend.requestsTo("/api/v1/search/all"), 0)
            Backend.advanceClock(1)
            tryVerify(function() { return Backend.requestsTo("/api/v1/search/all") === 1 })
            tryCompare(page, "panel", SearchPanels.Grid)
            // Down to the bottom row: space under the left keys, then along.
            for (var i = 0; i < 3; ++i)
                press(Qt.Key_Down)
            focusOn("oskKey_space")
            press(Qt.Key_Return)
            press(Qt.Key_Down)
            focusOn("oskKey_space")
            press(Qt.Key_Right)
            focusOn("oskKey_delete")
            press(Qt.Key_Return)
            press(Qt.Key_Return)
            compare(page.field.text, "bl")
            press(Qt.Key_Right)
            press(Qt.Key_Right)
            focusOn("oskKey_done")
            press(Qt.Key_Return)
            focusOn("searchField")
            verify(!shown(board))
            compare(Backend.requestsTo("/api/v1/search/all"), 2)
            Backend.advanceClock(1000)
            compare(Backend.requestsTo("/api/v1/search/all"), 2)
            // Enter with text still searches; it does not open the keys.
            press(Qt.Key_Return)
            verify(!shown(board))
            tryVerify(function() { return Backend.requestsTo("/api/v1/search/all") === 3 })
        }

        // Enter on the empty field opens the keyboard too, at the key last
        // used; Clear empties the text; Escape closes it with the text
        // kept, and focus on the field, where "/" is a character.
        function test_onScreenKeyboardClearAndEscape() {
            results(2)
            var page = open()
            type("ab")
            press(Qt.Key_Home)
            press(Qt.Key_Select)
            focusOn("oskKey_a")
            press(Qt.Key_Down)
            press(Qt.Key_Return)
            compare(page.field.text, "kab")
            compare(page.field.cursorPosition, 1)
            press(Qt.Key_Escape)
            focusOn("searchField")
            verify(!shown(child(page, "onScreenKeyboard")))
            compare(page.field.text, "kab")
            type("/")
            compare(page.field.text, "k/ab")
            focusOn("searchField")

            page.field.clear()
            press(Qt.Key_Return)
            focusOn("oskKey_k")
            for (var i = 0; i < 4; ++i)
                press(Qt.Key_Down)
            press(Qt.Key_Right)
            press(Qt.Key_Right)
            focusOn("oskKey_clear")
            type("zz")
            compare(page.field.text, "zz")
            press(Qt.Key_Return)
            compare(page.field.text, "")
            press(Qt.Key_Back)
            focusOn("searchField")
            Backend.advanceClock(1000)
            compare(Backend.requestsTo("/api/v1/search/all"), 0)
        }

        function test_nothingFound() {
            results(0)
            var page = open()
            search(page, "zz")
            compare(page.panel, SearchPanels.Empty)
            compare(child(page, "searchEmpty").text, "No results yet. Try a different title.")
            verify(shown(child(page, "searchEmpty")))
        }

        // A failure with nothing to keep shows the service's message; after
        // results, a failure keeps them.
        function test_failures() {
            Backend.route("/api/v1/search/all", JSON.stringify({ message: "Search is resting." }), 503)
            var page = open()
            search(page, "a")
            compare(page.panel, SearchPanels.Error)
            compare(child(child(page, "searchError"), "errorText").text, "Search is resting.")
            verify(shown(child(page, "searchError")))

            results(3)
            press(Qt.Key_Return)
            tryCompare(page, "panel", SearchPanels.Grid)
            compare(page.controller.itemCount, 3)
            Backend.route("/api/v1/search/all", JSON.stringify({ message: "Search is resting." }), 503)
            search(page, "b")
            tryCompare(page.controller, "errorMessage", "Search is resting.")
            compare(Backend.requestsTo("/api/v1/search/all"), 3)
            compare(page.panel, SearchPanels.Grid)
            compare(page.controller.itemCount, 3)
            verify(!shown(child(page, "searchError")))
        }

        // Returning to the page shows the last query in the field with its
        // results; leaving with a search pending sends nothing.
        function test_leavingAndReturning() {
            results(2)
            var page = open()
            search(page, "ab")
            compare(page.panel, SearchPanels.Grid)
            type("c")
            compare(Backend.pendingAlarms(), 1)
            page.destroy()
            tryVerify(function() { return Backend.pendingAlarms() === 0 })
            Backend.advanceClock(1000)
            compare(Backend.requestsTo("/api/v1/search/all"), 1)

            var again = open()
            compare(again.field.text, "ab")
            compare(again.panel, SearchPanels.Grid)
            compare(Backend.pendingAlarms(), 0)

            // A page fading out (disabled before it goes) sends nothing.
            type("d")
            compare(Backend.pendingAlarms(), 1)
            stage.enabled = false
            compare(Backend.pendingAlarms(), 0)
            Backend.advanceClock(1000)
            stage.enabled = true
            compare(Backend.requestsTo("/api/v1/search/all"), 1)
            again.destroy()

            // The shell creates a page disabled and enables it at once.
            stage.enabled = false
            var shown = createTemporaryObject(searchComponent, stage)
            stage.enabled = true
            tryVerify(function() { return shown.field.activeFocus })
            type("e")
            Backend.advanceClock(400)
            tryVerify(function() { return Backend.requestsTo("/api/v1/search/all") === 2 }, 5000)
            compare(shown.field.text, "abe")
        }
    }
}
