// Backend is the test setup's context property (tst_quick.cpp).
// qmllint disable unqualified
import QtQuick
import QtTest
import Kivo.Screens

Item {
    id: root
    width: 1000; height: 700

    Component {
        id: libraryComponent
        LibraryScreen {
            id: page
            property int category: 0
            anchors.fill: parent
            controller: Backend.newLibrary(category, page)
        }
    }

    TestCase {
        name: "LibraryScreen"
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
        function open(category, answers) {
            // The last test's page goes, and its pager with it.
            wait(50)
            Backend.reset()
            Backend.answerLibrary(answers)
            var screen = createTemporaryObject(libraryComponent, root, { category: category })
            verify(screen)
            return screen
        }
        function grid(screen) { return child(screen, "libraryGrid") }

        function test_gridOfPages() {
            var screen = open(0, ["20", "fail:Catalogue is resting", "7"])
            tryVerify(function() { return shown(grid(screen)) })
            compare(child(screen, "headingTitle").text, "Movies")
            compare(grid(screen).count, 20)
            tryVerify(function() { return grid(screen).itemAtIndex(1) !== null })
            verify(!screen.activeFocus, "no card takes focus on its own")
            // Six to a row at 2:3.
            var first = child(grid(screen).itemAtIndex(0), "libraryCard_0")
            var second = child(grid(screen).itemAtIndex(1), "libraryCard_1")
            fuzzyCompare(first.height / first.width, 1.5, 0.01)
            fuzzyCompare(second.mapToItem(screen, 0, 0).x - first.mapToItem(screen, 0, 0).x - first.width, 20, 0.5)
            verify(grid(screen).itemAtIndex(6).y > grid(screen).itemAtIndex(5).y)

            // The end of the grid asks for the next page, which fails: the
            // titles stay and the extra cell offers "Try again".
            grid(screen).positionViewAtEnd()
            tryCompare(grid(screen), "count", 21)
            tryVerify(function() { return shown(child(grid(screen).itemAtIndex(20), "tryAgainButton")) })
            var tail = grid(screen).itemAtIndex(20)
            compare(child(tail, "loadMoreError").text, "Catalogue is resting")
            var card19 = child(grid(screen).itemAtIndex(19), "libraryCard_19")
            child(tail, "tryAgainButton").forceActiveFocus()
            keyClick(Qt.Key_Return)
            verify(card19.activeFocus, "focus rests on the last title")
            tryCompare(grid(screen), "count", 27)
            verify(card19.activeFocus)
            tryVerify(function() { return grid(screen).itemAtIndex(26) !== null })
            verify(!shown(child(grid(screen).itemAtIndex(26), "gridTail")))
            verify(shown(child(grid(screen).itemAtIndex(26), "libraryCard_26")))
        }

        function test_firstPageFailsThenRetry() {
            var screen = open(0, ["fail:Service unavailable", "3"])
            var failure = child(screen, "libraryFailure")
            tryVerify(function() { return shown(failure) })
            compare(child(failure, "retryMessage").text, "Service unavailable")
            var retry = child(failure, "retryButton")
            retry.forceActiveFocus()
            keyClick(Qt.Key_Return)
            // While the page loads the hidden button has no focus, and a
            // second Enter asks for nothing.
            verify(!retry.activeFocus, "focus left the hidden Retry")
            keyClick(Qt.Key_Return)
            tryVerify(function() { return shown(grid(screen)) })
            compare(grid(screen).count, 3)
            compare(Backend.libraryRequests(), 2)
            tryVerify(function() { var cell = grid(screen).itemAtIndex(0); return cell && cell.card.activeFocus },
                      2000, "focus goes to the first title after a retry")
        }

        function test_emptyLibrary() {
            var screen = open(0, ["0"])
            tryVerify(function() { return shown(child(screen, "libraryEmpty")) })
            compare(child(screen, "libraryEmpty").text, "No Movies content available yet.")
        }

        function test_adultPageLocked() {
            // Nobody signed in: adult content is not visible.
            var screen = open(2, ["20"])
            var locked = child(screen, "libraryLocked")
            tryVerify(function() { return shown(locked) })
            compare(child(screen, "headingTitle").text, "X Movies")
            compare(child(locked, "lockedTitle").text, "Adult mode is disabled")
            compare(child(locked, "lockedHint").text, "Enable adult mode in Account settings to view this catalog.")
            verify(!shown(grid(screen)))
            // Nothing adult is asked for or built behind the lock.
            wait(50)
            compare(Backend.libraryRequests(), 0)
            compare(grid(screen).count, 0)
        }
    }
}
