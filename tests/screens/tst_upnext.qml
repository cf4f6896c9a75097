// Backend is the test setup's context property (tst_screens.cpp).
// qmllint disable unqualified
import QtQuick
import QtTest
import Kivo.Ui
import Kivo.Screens

// The player page's Up next card and "Are you still watching?": where the
// focus goes, and what the keys do there.
FocusScope {
    id: root
    width: 1280; height: 720
    focus: true

    RouteHost { anchors.fill: parent }
    Component { id: playerPage; OnDemandPlayerScreen {} }

    TestCase {
        name: "UpNext"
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
        function key(k) { Backend.pressKey(root.Window.window, k) }

        // Episode 1 of three playing, its engine at the position.
        function episodeAt(positionMs) {
            Backend.setDuration(180000)
            Routes.push(playerPage, {request: Backend.seriesEpisode()})
            var page = null
            tryVerify(function() { page = child(root, "onDemandPlayerScreen"); return page !== null })
            tryVerify(function() { return !page.player.loading && page.player.playing })
            tryVerify(function() { return child(page, "mediaPlaybackFocus").activeFocus })
            Backend.reportPosition(positionMs)
            return page
        }
        // The countdown runs out on each card until the question: e1 plays
        // on to e2, e3 and e4, and at e4's end it asks.
        function toTheQuestion() {
            var page = episodeAt(170000)
            var card = child(page, "upNextCard")
            for (var n = 2; n <= 4; ++n) {
                tryVerify(function() { return card.visible })
                Backend.advanceClock(10000)
                var url = "https://media.example/e" + n + ".m3u8"
                tryVerify(function() { return Backend.openedUrl() === url })
                tryVerify(function() { return !page.player.loading && page.player.playing })
                Backend.reportPosition(170000)
            }
            tryVerify(function() { return card.visible })
            Backend.advanceClock(10000)
            var prompt = child(page, "stillWatchingPrompt")
            tryVerify(function() { return prompt.visible })
            verify(!card.visible)
            tryVerify(function() { return child(prompt, "stillWatchingContinue").activeFocus })
            compare(Backend.openedUrl(), "https://media.example/e4.m3u8")
            verify(!page.player.playing)
            return page
        }

        function initTestCase() { FocusTraversal.install(root.Window.window) }
        function init() { Backend.reset() }
        function cleanup() {
            while (Routes.depth > 0)
                Routes.pop()
            tryVerify(function() { return child(root, "onDemandPlayerScreen") === null })
        }

        function test_select_plays_the_next_episode() {
            var page = episodeAt(165000)
            var card = child(page, "upNextCard")
            tryVerify(function() { return card.visible && card.activeFocus })
            compare(child(card, "upNextHeading").text, "Episode 2")
            key(Qt.Key_Right) // not the card's: the player seeks
            compare(page.player.positionMs, 175000)
            verify(card.activeFocus)
            key(Qt.Key_Return)
            tryVerify(function() { return Backend.openedUrl() === "https://media.example/e2.m3u8" })
            verify(!card.visible)
            tryVerify(function() { return child(page, "mediaPlaybackFocus").activeFocus })
            compare(page.player.title, "Night Shift • Episode 2")
        }

        function test_back_dismisses_and_stays() {
            var page = episodeAt(170000)
            var card = child(page, "upNextCard")
            tryVerify(function() { return card.visible && card.activeFocus })
            key(Qt.Key_Escape)
            verify(!card.visible)
            tryVerify(function() { return child(page, "mediaPlaybackFocus").activeFocus })
            compare(Routes.depth, 1)
            Backend.advanceClock(10000)
            compare(Backend.openedUrl(), "https://media.example/e1.m3u8")
        }

        function test_still_watching_continue() {
            var page = toTheQuestion()
            var prompt = child(page, "stillWatchingPrompt")
            key(Qt.Key_Right)
            verify(child(prompt, "stillWatchingBack").activeFocus)
            key(Qt.Key_Left)
            verify(child(prompt, "stillWatchingContinue").activeFocus)
            key(Qt.Key_Return)
            tryVerify(function() { return Backend.openedUrl() === "https://media.example/e5.m3u8" })
            verify(!prompt.visible)
            tryVerify(function() { return child(page, "mediaPlaybackFocus").activeFocus })
        }

        function test_still_watching_back_leaves() {
            var page = toTheQuestion()
            key(Qt.Key_Right)
            key(Qt.Key_Return)
            tryCompare(Routes, "depth", 0)
        }
    }
}
