// Backend is the test setup's context property (tst_screens.cpp).
// qmllint disable unqualified
import QtQuick
import QtTest
import Kivo.Ui
import Kivo.Screens

Item {
    id: root
    width: 1280; height: 720

    Item { id: stage; anchors.fill: parent }
    RouteHost { anchors.fill: parent }
    Component { id: homeComponent; HomeScreen { anchors.fill: parent } }

    TestCase {
        name: "HomeScreen"
        when: windowShown

        function titles(prefix, count) {
            return Array.from({ length: count },
                              (_, i) => ({ _id: prefix + i, title: "Title " + prefix + i, slug: "slug-" + prefix + i }))
        }
        function feed(sections) {
            Backend.route("/api/v1/home", JSON.stringify({ sections: sections }))
        }
        function standardFeed() {
            feed([{ title: "Trending", contentType: "movie", items: titles("m", 8) },
                  { title: "Live Now", contentType: "live", items: [{ _id: "ev1", title: "Harbour vs Northgate" }] },
                  { title: "Series", contentType: "series", items: titles("s", 3) }])
        }
        function child(item, name) {
            if (!item || !item.children) return null
            if (item.objectName === name) return item
            for (var i = 0; i < item.children.length; ++i) {
                var hit = child(item.children[i], name)
                if (hit) return hit
            }
            return null
        }
        function found(page, name) {
            var item = null
            tryVerify(function() { item = child(page, name); return item !== null }, 5000, name)
            return item
        }
        function open(area) {
            var page = createTemporaryObject(homeComponent, stage)
            tryVerify(function() { return page.area === area }, 5000)
            return page
        }
        function focusedName() {
            var item = root.Window.activeFocusItem
            return item ? item.objectName : ""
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

        function test_rows() {
            standardFeed()
            var page = open(HomeAreas.List)
            verify(!found(page, "resumeWatching").visible)
            compare(found(page, "homeSection0").children[0].title, "Trending")
            // Posters 160 x 240 in a row 248 high; live cards 320 x 180 in 188.
            compare(found(page, "homeRow0").height, 248)
            compare(found(page, "homeCard0_0").width, 160)
            compare(found(page, "homeCard0_0").height, 240)
            compare(found(page, "homeRow1").height, 188)
            compare(found(page, "homeCard1_0").width, 320)
            compare(found(page, "homeCard1_0").height, 180)
            compare(found(page, "homeRow0").spacing, 14)
            // The title, 18 px, then the cards.
            var heading = found(page, "homeSection0").children[0]
            tryCompare(found(page, "homeRow0"), "y", heading.height + 18)
            // 28 px between the rows.
            var first = found(page, "homeSection0"), second = found(page, "homeSection1")
            compare(second.y - first.y - first.height, 28)
            verify(root.Window.activeFocusItem === null || !page.activeFocus || focusedName() === "homeScreen")
        }

        function test_keys_along_and_across_rows() {
            standardFeed()
            var page = open(HomeAreas.List)
            found(page, "homeCard0_0").forceActiveFocus()
            keyClick(Qt.Key_Right)
            compare(focusedName(), "homeCard0_1")
            keyClick(Qt.Key_Right)
            compare(focusedName(), "homeCard0_2")
            keyClick(Qt.Key_Down)
            tryVerify(function() { return focusedName() === "homeCard1_0" })
            keyClick(Qt.Key_Down)
            tryVerify(function() { return focusedName().indexOf("homeCard2_") === 0 })
            keyClick(Qt.Key_Up)
            tryVerify(function() { return focusedName() === "homeCard1_0" })
        }

        function test_enter_opens_the_detail_page() {
            standardFeed()
            var page = open(HomeAreas.List)
            found(page, "homeCard2_1").forceActiveFocus()
            keyClick(Qt.Key_Return)
            tryVerify(function() { return Routes.depth === 1 })
            var detail = found(root, "detailScreen")
            compare(detail.slug, "slug-s1")
            compare(detail.kind, "series")
        }

        function test_resume_card_and_remove() {
            standardFeed()
            Backend.saveResumeEntry()
            var page = open(HomeAreas.List)
            var card = found(page, "resumeWatching")
            tryVerify(function() { return card.visible })
            compare(found(card, "resumeTitle").text, "Glass Harbour")
            compare(found(card, "resumeBadge").text, "45% watched")
            // The resume card's row comes first.
            var firstRow = found(page, "homeSection0")
            tryVerify(function() { return firstRow.y - card.y - (card.height - card.bottomPadding) === 28 })
            found(card, "resumeCard").forceActiveFocus()
            keyClick(Qt.Key_Right)
            compare(focusedName(), "resumeRemove")
            keyClick(Qt.Key_Down)
            tryVerify(function() { return focusedName().indexOf("homeCard0_") === 0 })
            found(card, "resumeRemove").forceActiveFocus()
            keyClick(Qt.Key_Return)
            // (The card goes once the entry is gone, which a busy machine
            // may take a few frames to tell.)
            tryVerify(function() { return !card.visible })
            tryVerify(function() { return focusedName() === "homeCard0_0" })
            verify(found(page, "homeCard0_0").activeFocus)
            tryVerify(function() { return Backend.storedEntry() === "" })
        }

        function test_card_arriving_after_the_rows_shows_at_the_top() {
            standardFeed()
            var page = open(HomeAreas.List)
            found(page, "homeCard0_0")
            Backend.saveResumeEntry()
            var card = found(page, "resumeCard")
            tryVerify(function() { return card.visible })
            tryVerify(function() { return card.mapToItem(page, 0, 0).y >= 0 })
        }

        function test_resume_opens_the_detail_page_without_a_source() {
            standardFeed()
            Backend.saveResumeEntry()
            var page = open(HomeAreas.List)
            var card = found(page, "resumeCard")
            tryVerify(function() { return card.visible })
            card.forceActiveFocus()
            keyClick(Qt.Key_Return)
            tryVerify(function() { return Routes.depth === 1 })
            compare(found(root, "detailScreen").slug, "glass-harbour")
        }

        function test_states_data() {
            return [
                { tag: "failure", status: 503, body: { message: "Home is resting" }, area: HomeAreas.Failed,
                  name: "homeFailure", text: "Home is resting" },
                { tag: "no sections", status: 200, body: { sections: [] }, area: HomeAreas.Empty,
                  name: "homeEmpty", text: "Nothing to watch yet. Check back soon!" },
                { tag: "only adult titles", status: 200,
                  body: { sections: [{ title: "After Dark", contentType: "xMovie", items: titles("x", 2) }] },
                  area: HomeAreas.Empty, name: "homeEmpty", text: "Nothing to watch yet. Check back soon!" },
            ]
        }
        function test_states(data) {
            Backend.route("/api/v1/home", JSON.stringify(data.body), data.status)
            Backend.saveResumeEntry()
            var page = open(data.area)
            var shown = found(page, data.name)
            verify(shown.visible)
            var text = data.name === "homeFailure" ? found(shown, "errorText").text : shown.text
            compare(text, data.text)
            verify(!found(page, "homeList").visible)
            verify(!found(page, "resumeWatching").visible)
        }
    }
}
