// Backend is the test setup's context property (tst_quick.cpp).
// qmllint disable unqualified
import QtQuick
import QtTest
import Kivo.Ui
import Kivo.Screens

Item {
    id: root
    width: 1000; height: 700

    Component {
        id: watchLaterComponent
        WatchLaterScreen {
            id: page
            anchors.fill: parent
            controller: Backend.newWatchLater(page)
        }
    }

    TestCase {
        name: "WatchLaterScreen"
        when: windowShown

        function child(item, name) {
            if (!item) return null
            if (item.objectName === name) return item
            for (var i = 0; i < item.children.length; ++i) {
                var hit = child(item.children[i], name)
                if (hit) return hit
            }
            return null
        }
        function shown(item) {
            if (!item) return false
            for (var it = item; it; it = it.parent)
                if (!it.visible) return false
            return true
        }
        function open(answers, held) {
            // The last test's page goes first.
            wait(50)
            Backend.reset()
            Backend.answerWatchLater(answers, held === true)
            var screen = createTemporaryObject(watchLaterComponent, root)
            verify(screen)
            return screen
        }
        function grid(screen) { return child(screen, "watchLaterGrid") }
        function cell(screen, row) { return grid(screen).itemAtIndex(row) }

        function test_gridPagesAndRefresh() {
            var screen = open(["20", "fail:List unavailable", "3"], true)
            compare(child(screen, "headingTitle").text, "Watch Later")
            tryVerify(function() { return shown(child(screen, "watchLaterLoading")) })
            // "Refresh" is disabled while the first page loads.
            var refresh = child(screen, "refreshButton")
            verify(!refresh.selectable)
            refresh.forceActiveFocus()
            keyClick(Qt.Key_Return)
            compare(Backend.watchLaterRequests(), 1)
            Backend.releaseWatchLater()

            tryVerify(function() { return shown(grid(screen)) })
            verify(refresh.selectable)
            compare(grid(screen).count, 20)
            verify(!shown(child(screen, "adultHiddenNote")))
            verify(!shown(child(screen, "headerError")))
            tryVerify(function() { return cell(screen, 1) !== null })
            var first = child(cell(screen, 0), "watchLaterCard_0")
            var second = child(cell(screen, 1), "watchLaterCard_1")
            fuzzyCompare(first.height / first.width, 1.5, 0.01)
            fuzzyCompare(second.mapToItem(screen, 0, 0).x - first.mapToItem(screen, 0, 0).x - first.width, 20, 0.5)

            // The end of the grid asks for the next page, which fails: the
            // titles stay, the failure shows in red in the header and the
            // extra cell offers "Retry".
            grid(screen).positionViewAtEnd()
            tryCompare(grid(screen), "count", 21)
            tryVerify(function() { return shown(child(cell(screen, 20), "retryMoreButton")) })
            compare(child(cell(screen, 20), "loadMoreError").text, "Unable to load more titles.")
            var error = child(screen, "headerError")
            verify(shown(error))
            compare(error.text, "List unavailable")
            compare(error.color, Theme.error)
            var card19 = child(cell(screen, 19), "watchLaterCard_19")
            child(cell(screen, 20), "retryMoreButton").forceActiveFocus()
            keyClick(Qt.Key_Return)
            verify(card19.activeFocus, "focus rests on the last title")
            tryCompare(grid(screen), "count", 23)
            verify(card19.activeFocus)
            verify(!shown(child(screen, "headerError")))
            compare(Backend.watchLaterRequests(), 3)
        }

        function test_firstPageFailsThenTryAgain() {
            var screen = open(["fail:Service unavailable", "2"])
            var failure = child(screen, "watchLaterFailure")
            tryVerify(function() { return shown(failure) })
            compare(child(failure, "retryMessage").text, "Service unavailable")
            verify(!shown(child(screen, "headerError")))
            var button = child(failure, "retryButton")
            compare(child(button, "retryLabel").text, "Try Again")
            button.forceActiveFocus()
            keyClick(Qt.Key_Return)
            tryVerify(function() { return shown(grid(screen)) })
            compare(grid(screen).count, 2)
            tryVerify(function() { var c = cell(screen, 0); return c && c.card.activeFocus },
                      2000, "focus goes to the first title after trying again")
        }

        function test_emptyAndHiddenTitles() {
            var screen = open(["0"])
            var empty = child(screen, "watchLaterEmpty")
            tryVerify(function() { return shown(empty) })
            compare(empty.text, "Save titles to your watch later list from any detail page.")
            verify(!shown(child(screen, "adultHiddenNote")))

            // Nobody signed in: adult content is hidden, and the page says so.
            screen = open(["adult:2"])
            empty = child(screen, "watchLaterEmpty")
            tryVerify(function() { return shown(empty) })
            var note = child(screen, "adultHiddenNote")
            verify(shown(note))
            compare(note.text, "Adult titles hidden. Enable adult mode in Account settings to view them.")
            verify(!shown(grid(screen)))
        }

        function test_titleWithoutDetailPage() {
            var screen = open(["unlinked:1"])
            tryVerify(function() { return shown(grid(screen)) && cell(screen, 0) !== null })
            mouseClick(child(cell(screen, 0), "watchLaterCard_0"))
            compare(Backend.snackText(), "Details for this title are unavailable.")
        }
    }
}
