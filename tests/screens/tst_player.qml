// Backend is the test setup's context property (tst_screens.cpp).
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
    Component { id: playerPage; OnDemandPlayerScreen {} }

    TestCase {
        name: "OnDemandPlayerScreen"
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

        // Pushes the player page as the app's pages do.
        function open(request) {
            Routes.push(playerPage, {request: request})
            var page = null
            tryVerify(function() { page = child(root, "onDemandPlayerScreen"); return page !== null })
            tryVerify(function() { return child(page, "mediaPlaybackFocus").activeFocus })
            return page
        }
        // A playing page whose engine reports the given duration and position.
        function playing(durationMs, positionMs) {
            Backend.setDuration(durationMs)
            var page = open(Backend.request("direct"))
            tryVerify(function() { return !page.player.loading && page.player.playing })
            if (positionMs !== undefined)
                Backend.reportPosition(positionMs)
            return page
        }
        // Pops the page and waits until it is gone.
        function close() {
            Routes.pop()
            tryVerify(function() { return child(root, "onDemandPlayerScreen") === null })
        }

        function initTestCase() {
            FocusTraversal.install(root.Window.window)
        }
        function init() {
            Backend.reset()
            root.passedKeys = []
        }
        function cleanup() {
            // Also a page that left by itself may still be on its way out.
            while (Routes.depth > 0)
                Routes.pop()
            tryVerify(function() { return child(root, "onDemandPlayerScreen") === null })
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
                { tag: "Left: back 10 s", key: Qt.Key_Left, expect: 20000 },
                { tag: "media rewind", key: Qt.Key_AudioRewind, expect: 20000 },
                { tag: "Right: on 10 s", key: Qt.Key_Right, expect: 40000 },
                { tag: "media fast forward", key: Qt.Key_AudioForward, expect: 40000 },
                { tag: "Up shows the controls", key: Qt.Key_Up, expect: "controls" },
                { tag: "Down shows the controls", key: Qt.Key_Down, expect: "controls" },
                { tag: "Escape leaves", key: Qt.Key_Escape, expect: "leave" },
                { tag: "Back leaves", key: Qt.Key_Back, expect: "leave" },
                { tag: "other keys pass on", key: Qt.Key_A, expect: "passes" },
            ]
        }
        function test_keys(data) {
            var page = playing(120000, 30000)
            var leaves = createTemporaryQmlObject("import QtTest; SignalSpy { signalName: 'leaveRequested' }", root)
            leaves.target = page.player
            if (data.expect === "resumed")
                page.player.pause()
            if (data.expect === "controls")
                page.player.toggleControls()
            verify(page.player.controlsVisible === (data.expect !== "controls"))

            Backend.pressKey(root.Window.window, data.key)

            switch (data.expect) {
            case "paused":
                verify(!Backend.enginePlaying())
                verify(page.player.controlsVisible)
                break
            case "resumed":
                verify(Backend.enginePlaying())
                break
            case "fullscreen":
                verify(page.player.fullscreen)
                tryVerify(function() { return Backend.windowCalls().join() === "setFullScreen(1)" })
                break
            case "controls":
                verify(page.player.controlsVisible)
                break
            case "leave":
                compare(leaves.count, 1)
                compare(Routes.depth, 0)
                break
            case "passes":
                compare(root.passedKeys, [Qt.Key_A])
                verify(Backend.enginePlaying())
                break
            default:
                compare(Backend.seeks(), [data.expect])
                compare(page.player.positionMs, data.expect)
            }
            if (data.expect !== "passes")
                compare(root.passedKeys, [])
        }

        function test_seekEdges() {
            // Four seconds before the end, Right goes to the end and says so.
            var page = playing(120000, 116000)
            keyClick(Qt.Key_Right)
            compare(Backend.seeks(), [120000])
            compare(child(page, "seekIndicatorText").text, "+4s • 02:00")
            tryVerify(function() { return child(page, "seekIndicator").visible })
            // The label goes after 900 ms.
            Backend.advanceClock(899)
            compare(page.player.seekLabel, "+4s • 02:00")
            Backend.advanceClock(1)
            compare(page.player.seekLabel, "")
            tryVerify(function() { return !child(page, "seekIndicator").visible })
            close()

            // At 0, Left does nothing at all.
            Backend.reset()
            page = playing(120000, 0)
            keyClick(Qt.Key_Left)
            compare(Backend.seeks(), [])
            compare(page.player.seekLabel, "")
            verify(!child(page, "seekIndicator").visible)
        }

        function test_seekingWhilePausedPlays() {
            var page = playing(120000, 30000)
            keyClick(Qt.Key_Space)
            verify(!Backend.enginePlaying())
            keyClick(Qt.Key_Right)
            verify(Backend.enginePlaying())
            compare(child(page, "seekIndicatorText").text, "+10s • 00:40")
        }

        function test_pauseKeepsTheControlsPlayHidesThem() {
            var page = playing(120000, 30000)
            Backend.pressKey(root.Window.window, Qt.Key_MediaPause)
            Backend.advanceClock(60000)
            verify(page.player.controlsVisible)
            verify(shown(page, "playerControls"))
            Backend.pressKey(root.Window.window, Qt.Key_MediaPlay)
            Backend.advanceClock(3999)
            verify(shown(page, "playerControls"))
            Backend.advanceClock(1)
            verify(!shown(page, "playerControls"))
            // The remote keys still reach the player.
            verify(child(page, "mediaPlaybackFocus").activeFocus)
        }

        function test_enterOnAControlPlaysAndPauses() {
            var page = playing(120000, 30000)
            var button = child(page, "fullscreenButton")
            button.forceActiveFocus()
            // The button does not take Enter: it reaches the player.
            keyClick(Qt.Key_Return)
            verify(!Backend.enginePlaying())
            verify(!page.player.fullscreen)
            // Space it takes itself.
            keyClick(Qt.Key_Space)
            verify(page.player.fullscreen)
            verify(!Backend.enginePlaying())
        }

        // The play button is named by what it does now, the full-screen one
        // too; reached with Tab, each is announced by that name.
        function test_controlsNameTheirState() {
            var page = playing(120000, 30000)
            var play = child(page, "playPauseButton")
            var full = child(page, "fullscreenButton")
            compare(AccessibleProbe.role(play), "Button")
            compare(AccessibleProbe.name(play), "Pause")
            compare(AccessibleProbe.name(full), "Enter fullscreen")
            verify(AccessibleProbe.record(), "accessibility came on")
            play.forceActiveFocus()
            keyClick(Qt.Key_Space)
            verify(!Backend.enginePlaying())
            compare(AccessibleProbe.name(play), "Play")
            keyClick(Qt.Key_Tab)
            verify(full.activeFocus)
            keyClick(Qt.Key_Space)
            verify(page.player.fullscreen)
            compare(AccessibleProbe.name(full), "Exit fullscreen")
            compare(AccessibleProbe.announced(), ["playPauseButton: Pause", "fullscreenButton: Enter fullscreen"])
            AccessibleProbe.stop()
        }

        function test_fullScreenTwice() {
            var page = playing(120000, 30000)
            keyClick(Qt.Key_F)
            keyClick(Qt.Key_F)
            verify(!page.player.fullscreen)
            verify(page.player.controlsVisible)
            tryVerify(function() { return Backend.windowCalls().join() === "setFullScreen(1),setFullScreen(0)" })
        }

        function test_draggingSeeksOnlyAtTheEnd() {
            var page = playing(100000, 10000)
            var slider = child(page, "progressSlider")
            var y = slider.height / 2
            mousePress(slider, slider.leftPadding + slider.availableWidth * 0.1, y)
            mouseMove(slider, slider.leftPadding + slider.availableWidth * 0.3, y)
            mouseMove(slider, slider.leftPadding + slider.availableWidth * 0.5, y)
            compare(child(page, "positionText").text, "00:50")
            compare(Backend.seeks(), [])
            // Position reports during the drag do not move the thumb.
            Backend.reportPosition(11000)
            compare(child(page, "positionText").text, "00:50")
            mouseRelease(slider, slider.leftPadding + slider.availableWidth * 0.5, y)
            compare(Backend.seeks().length, 1)
            verify(Math.abs(Backend.seeks()[0] - 50000) < 1000)
        }

        function test_saveOrClear_data() {
            return [
                { tag: "closed after 29 s: this title's entry goes", stored: "m1", position: 29000,
                  duration: 7200000, kind: "movie", keeps: "" },
                { tag: "closed after 30 s at 50 %: saved in ms", stored: "", position: 30000,
                  duration: 60000, kind: "movie", keeps: "m1" },
                { tag: "at 95 %: cleared", stored: "m1", position: 95000, duration: 100000,
                  kind: "movie", keeps: "" },
                { tag: "at 94.9 %: saved", stored: "", position: 94900, duration: 100000,
                  kind: "movie", keeps: "m1" },
                { tag: "duration never known: nothing saved", stored: "m1", position: 40000, duration: 0,
                  kind: "movie", keeps: "" },
                { tag: "an early close keeps another title's entry", stored: "other", position: 10000,
                  duration: 100000, kind: "movie", keeps: "other" },
                { tag: "a live title leaves whatever is stored", stored: "other", position: 60000,
                  duration: 100000, kind: "live", keeps: "other" },
            ]
        }
        function test_saveOrClear(data) {
            if (data.stored.length > 0)
                Backend.storeEntry(data.stored)
            Backend.setDuration(data.duration)
            var page = open(Backend.request("direct", -1, "m1", data.kind))
            tryVerify(function() { return !page.player.loading })
            Backend.reportPosition(data.position)
            close()
            if (data.keeps === "") {
                tryVerify(function() { return Backend.storedEntry() === "" })
            } else {
                tryVerify(function() { return Backend.storedContentId() === data.keeps })
                if (data.keeps === "m1") {
                    compare(Backend.storedPosition(), data.position)
                    compare(Backend.storedDuration(), data.duration)
                }
            }
        }

        function test_startPosition_data() {
            return [
                { tag: "beyond the end starts at the end", start: 600000, opened: 600000, at: 120000 },
                { tag: "inside", start: 45000, opened: 45000, at: 45000 },
                { tag: "zero: no seek", start: 0, opened: -1, at: 0 },
            ]
        }
        function test_startPosition(data) {
            Backend.setDuration(120000)
            var page = open(Backend.request("direct", data.start))
            tryVerify(function() { return !page.player.loading })
            compare(Backend.openedStart(), data.opened)
            compare(page.player.positionMs, data.at)
        }

        function test_unlockingText_data() {
            return [
                { tag: "direct", provider: "direct", shown: false },
                { tag: "Direct in any case", provider: "DiReCt", shown: false },
                { tag: "keyed", provider: "kivo-cdn", shown: true },
            ]
        }
        function test_unlockingText(data) {
            Backend.holdResolution()
            var page = open(Backend.request(data.provider))
            verify(shown(page, "playerBusy"))
            compare(shown(page, "unlockingText"), data.shown)
            Backend.releaseResolution()
            tryVerify(function() { return !page.player.loading })
            verify(!shown(page, "unlockingText"))
            verify(!shown(page, "playerBusy"))
        }

        function test_desktopMediaControls() {
            Backend.publishOnBus(true)
            var page = playing(120000, 30000)
            tryVerify(function() { return Backend.playerOnBus() }, 5000)
            Backend.dbusSend(["org.mpris.MediaPlayer2.Player.PlayPause"])
            tryVerify(function() { return !Backend.enginePlaying() })
            verify(!page.player.playing)
            var metadata = Backend.dbusSend(["org.freedesktop.DBus.Properties.Get",
                                             "string:org.mpris.MediaPlayer2.Player", "string:Metadata"])
            verify(metadata.indexOf("Glass Harbour") >= 0, metadata)
            var leaves = createTemporaryQmlObject("import QtTest; SignalSpy { signalName: 'leaveRequested' }", root)
            leaves.target = page.player
            Backend.dbusSend(["org.mpris.MediaPlayer2.Player.Stop"])
            tryCompare(leaves, "count", 1)
            compare(Routes.depth, 0)
        }

        // A tap toggles the controls once no second tap follows; a double
        // tap only plays or pauses.
        function test_tapsAndDoubleTaps() {
            var page = playing(120000, 30000)
            var box = child(page, "videoBox")
            keyClick(Qt.Key_Space) // paused, the controls stay
            verify(page.player.controlsVisible)
            mouseDoubleClickSequence(box, box.width / 2, box.height / 3)
            verify(Backend.enginePlaying())
            Backend.advanceClock(1000)
            verify(page.player.controlsVisible) // the first tap did not count alone
            mouseClick(box, box.width / 2, box.height / 3)
            verify(page.player.controlsVisible)
            Backend.advanceClock(1000)
            verify(!page.player.controlsVisible)
            verify(Backend.enginePlaying())
        }

        // The pop stops the engine at once and gives the session bus up, so
        // a player opened while the page fades out is published.
        function test_popStopsThePlayerAtOnce() {
            Backend.publishOnBus(true)
            var page = playing(120000, 30000)
            Routes.pop()
            verify(child(root, "onDemandPlayerScreen") !== null) // still fading out
            verify(Backend.engineReleased())
            Routes.push(playerPage, {request: Backend.request("direct")})
            tryVerify(function() { return Backend.engineCount() === 2 && Backend.enginePlaying() })
            var status = Backend.dbusSend(["org.freedesktop.DBus.Properties.Get",
                                           "string:org.mpris.MediaPlayer2.Player", "string:PlaybackStatus"])
            verify(status.indexOf("Playing") >= 0, status)
        }

        function test_escapeLeavesWhileLoading() {
            Backend.holdResolution()
            var page = open(Backend.request("kivo-cdn"))
            verify(page.player.loading)
            keyClick(Qt.Key_Escape)
            compare(Routes.depth, 0)
            tryVerify(function() { return child(root, "onDemandPlayerScreen") === null })
            // The resolution that ends after the page went starts nothing.
            Backend.releaseResolution()
            wait(50)
            compare(Backend.engineCount(), 0)
        }

        function test_failedResolutionShowsTheServiceMessage() {
            Backend.failResolution("Unable to resolve stream URL")
            var page = open(Backend.request("kivo-cdn"))
            tryVerify(function() { return shown(page, "playerError") })
            compare(child(page, "playerError").text, "Unable to resolve stream URL")
            verify(!shown(page, "playerControls"))
            verify(!shown(page, "unlockingText"))
            verify(shown(page, "backChip"))
            var leaves = createTemporaryQmlObject("import QtTest; SignalSpy { signalName: 'leaveRequested' }", root)
            leaves.target = page.player
            keyClick(Qt.Key_Escape)
            compare(leaves.count, 1)
            compare(Routes.depth, 0)
        }
    }
}
