// Backend is the test setup's context property (tst_screens.cpp). The live
// player's timers run on the Backend's clock, moved on by the tests.
// qmllint disable unqualified
import QtQuick
import QtTest
import Kivo.Ui
import Kivo.Screens

FocusScope {
    id: root
    width: 1280; height: 720
    focus: true

    // Keys the page lets through end up here.
    property var passedKeys: []
    Keys.onPressed: (event) => { passedKeys.push(event.key) }

    RouteHost { anchors.fill: parent }
    Component { id: livePage; LivePlayerScreen {} }

    TestCase {
        name: "LivePlayerScreen"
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
        function shown(item, name) {
            var found = child(item, name)
            return found !== null && found.visible
        }
        // Pushes the player for the event "ev1" and waits for its picture.
        function open() {
            Routes.push(livePage, {request: Backend.liveRequest(1)})
            var page = null
            tryVerify(function() { page = child(root, "livePlayerScreen"); return page !== null })
            tryVerify(function() { return page.player !== null && page.player.pictureShown && page.player.playing })
            tryVerify(function() { return child(page, "livePlayerFocus").activeFocus })
            return page
        }
        function press(key) {
            Backend.pressKey(root.Window.window, key)
        }

        function init() {
            Backend.reset()
            Backend.forgetCatalog()
            Backend.signIn(false)
            Backend.route("/api/v1/live/ev1", JSON.stringify({
                _id: "ev1", title: "Harbour City vs Northgate", leagueTitle: "Coastal League",
                streamingLinks: [{ serverName: "Feed 1", url: "https://media.example/live/0.m3u8" }] }))
            root.passedKeys = []
        }
        function cleanup() {
            while (Routes.depth > 0)
                Routes.pop()
            tryVerify(function() { return child(root, "livePlayerScreen") === null })
        }

        function test_keys_data() {
            return [
                { tag: "Space pauses", key: Qt.Key_Space, expect: "paused" },
                { tag: "Enter pauses", key: Qt.Key_Return, expect: "paused" },
                { tag: "Select pauses", key: Qt.Key_Select, expect: "paused" },
                { tag: "media play/pause pauses", key: Qt.Key_MediaTogglePlayPause, expect: "paused" },
                { tag: "media pause", key: Qt.Key_MediaPause, expect: "paused" },
                { tag: "Pause", key: Qt.Key_Pause, expect: "paused" },
                { tag: "media play resumes", key: Qt.Key_MediaPlay, expect: "resumed" },
                { tag: "Play resumes", key: Qt.Key_Play, expect: "resumed" },
                { tag: "F: full screen", key: Qt.Key_F, expect: "fullscreen" },
                { tag: "Left shows the bar, no seek", key: Qt.Key_Left, expect: "controls" },
                { tag: "Right shows the bar, no seek", key: Qt.Key_Right, expect: "controls" },
                { tag: "Up shows the bar", key: Qt.Key_Up, expect: "controls" },
                { tag: "Down shows the bar", key: Qt.Key_Down, expect: "controls" },
                { tag: "Escape leaves", key: Qt.Key_Escape, expect: "leave" },
                { tag: "Back leaves", key: Qt.Key_Back, expect: "leave" },
                { tag: "media fast forward passes on", key: Qt.Key_AudioForward, expect: "passes" },
                { tag: "other keys pass on", key: Qt.Key_A, expect: "passes" },
            ]
        }
        function test_keys(data) {
            var page = open()
            if (data.expect === "resumed")
                page.player.pause()
            if (data.expect === "controls" && page.player.infoBarShown)
                page.player.toggleControls()
            verify(page.player.infoBarShown === (data.expect !== "controls"))

            press(data.key)

            switch (data.expect) {
            case "paused":
                verify(!Backend.enginePlaying())
                verify(page.player.infoBarShown)
                break
            case "resumed":
                verify(Backend.enginePlaying())
                break
            case "fullscreen":
                verify(page.player.fullscreen)
                tryVerify(function() { return Backend.windowCalls().join() === "setFullScreen(1)" })
                break
            case "controls":
                verify(page.player.infoBarShown)
                compare(Backend.seeks(), [])
                verify(Backend.enginePlaying())
                break
            case "leave":
                tryVerify(function() { return child(root, "livePlayerScreen") === null })
                compare(Routes.depth, 0)
                break
            case "passes":
                compare(root.passedKeys, [data.key])
                verify(Backend.enginePlaying())
                break
            }
            if (data.expect !== "passes")
                compare(root.passedKeys, [])
        }

        // Five failures: a numbered notice each, a new engine after each
        // delay; the sixth: the final message and the way back.
        function test_noticesThenTheFinalMessage() {
            var page = open()
            var delays = [1000, 2000, 4000, 8000, 10000]
            for (var n = 1; n <= 5; ++n) {
                Backend.failEngine()
                tryVerify(function() { return shown(page, "liveRetryNotice") })
                compare(child(page, "liveRetryNotice").text, "Connection issue. Retrying... (" + n + "/5)")
                verify(shown(page, "livePlayerBusy"))
                Backend.advanceClock(delays[n - 1])
                tryVerify(function() { return Backend.engineCount() === n + 1 && page.player.pictureShown })
                verify(!shown(page, "liveRetryNotice"))
            }
            Backend.failEngine()
            tryVerify(function() { return shown(page, "liveFailure") })
            compare(child(page, "liveMessage").text, "Unable to play stream. Please check your connection.")
            verify(!shown(page, "liveRetryNotice"))
            verify(!shown(page, "videoBox"))
            tryVerify(function() { return child(page, "liveGoBack").activeFocus })
            Backend.advanceClock(60000)
            compare(Backend.engineCount(), 6) // nothing restarts by itself
            press(Qt.Key_Return)
            tryVerify(function() { return child(root, "livePlayerScreen") === null })
        }

        // An event without a feed: the message, and "Go Back" keeps the
        // focus, so Select leaves.
        function test_unavailableStreamGoesBack() {
            Backend.route("/api/v1/live/ev1", JSON.stringify({
                _id: "ev1", title: "Harbour City vs Northgate", leagueTitle: "Coastal League", streamingLinks: [] }))
            Routes.push(livePage, {request: Backend.liveRequest(0)})
            var page = null
            tryVerify(function() { page = child(root, "livePlayerScreen"); return page !== null })
            tryVerify(function() { return shown(page, "liveFailure") })
            compare(child(page, "liveMessage").text, "Stream is currently unavailable.")
            tryVerify(function() { return child(page, "liveGoBack").activeFocus })
            wait(100)
            verify(child(page, "liveGoBack").activeFocus)
            press(Qt.Key_Return)
            tryVerify(function() { return child(root, "livePlayerScreen") === null })
        }

        // The event's lookup fails: its error instead of the player, the
        // stream stopped, and the keys still work; a later lookup that
        // succeeds brings the player back.
        function test_lookupErrorThenRecovery() {
            var page = open()
            Backend.route("/api/v1/live/ev1", JSON.stringify({ message: "The event could not be loaded" }), 500)
            Backend.refreshLive()
            tryVerify(function() { return shown(page, "liveEventError") })
            verify(Backend.engineReleased())
            verify(!shown(page, "livePlayerBusy"))
            verify(!shown(page, "liveFailure"))
            verify(shown(page, "backChip"))
            verify(child(page, "livePlayerFocus").activeFocus)
            Backend.route("/api/v1/live/ev1", JSON.stringify({
                _id: "ev1", title: "Harbour City vs Northgate", leagueTitle: "Coastal League",
                streamingLinks: [{ serverName: "Feed 1", url: "https://media.example/live/0.m3u8" }] }))
            Backend.refreshLive()
            tryVerify(function() { return !shown(page, "liveEventError") && page.player.pictureShown
                                           && page.player.playing })
            compare(Backend.engineCount(), 2)
            verify(child(page, "livePlayerFocus").activeFocus)
            press(Qt.Key_Escape)
            tryVerify(function() { return child(root, "livePlayerScreen") === null })
        }

        // Fresh event data with the same feed keeps the stream; a new URL
        // restarts it.
        function test_refreshKeepsTheSameStream() {
            var page = open()
            Backend.refreshLive()
            tryVerify(function() { return Backend.requestsTo("/api/v1/live/ev1") >= 2 })
            wait(50)
            compare(Backend.engineCount(), 1)
            verify(page.player.playing)
            Backend.route("/api/v1/live/ev1", JSON.stringify({
                _id: "ev1", title: "Harbour City vs Northgate", leagueTitle: "Coastal League",
                streamingLinks: [{ serverName: "Feed 1", url: "https://media.example/live/moved.m3u8" }] }))
            Backend.refreshLive()
            tryVerify(function() { return Backend.engineCount() === 2 && page.player.playing })
        }

        // The preferred engine changed in the account page while the page
        // stays: the stream restarts on it, and back.
        function test_preferenceChangeWhileMounted() {
            var page = open()
            verify(!page.player.usingMpvEngine)
            Backend.choosePlayer(true)
            tryVerify(function() { return page.player.usingMpvEngine && page.player.playing })
            compare(Backend.engineCount(), 2)
            Backend.choosePlayer(false)
            tryVerify(function() { return !page.player.usingMpvEngine && page.player.playing })
            compare(Backend.engineCount(), 3)
            verify(child(page, "livePlayerFocus").activeFocus)
        }

        function test_popStopsTheStreamAtOnce() {
            var page = open()
            Routes.pop()
            verify(child(root, "livePlayerScreen") !== null) // still fading out
            verify(Backend.engineReleased())
        }

        function test_escapeWhileARetryWaitsLeavesForGood() {
            var page = open()
            Backend.failEngine()
            tryVerify(function() { return shown(page, "liveRetryNotice") })
            press(Qt.Key_Escape)
            tryVerify(function() { return child(root, "livePlayerScreen") === null })
            Backend.advanceClock(60000)
            compare(Backend.engineCount(), 1)
            compare(Backend.pendingAlarms(), 0)
        }
    }
}
