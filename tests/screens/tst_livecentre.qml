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
    Component { id: centreComponent; LiveCentreScreen { anchors.fill: parent } }

    TestCase {
        name: "LiveCentreScreen"
        when: windowShown

        readonly property var match1: ({ _id: "m1", title: "Harbour City vs Northgate", leagueTitle: "Coastal League",
                                         matchTime: "2026-03-14T19:30:00Z", isPremium: true,
                                         logo: "https://127.0.0.1:1/m1.png" })
        readonly property var match2: ({ _id: "m2", title: "Riverside vs Old Town", awayTeamLogo: "https://127.0.0.1:1/a.png",
                                         matchTime: "2026-03-15T12:00:00Z" })
        readonly property var channel1: ({ _id: "c1", title: "Kivo News" })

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
        function listing(matches, channels) {
            Backend.route("/api/v1/live", JSON.stringify({ matches: matches, channels: channels }))
        }
        // The page over the listing set before, once it shows `area`.
        function open(area) {
            var page = createTemporaryObject(centreComponent, stage)
            tryVerify(function() { return page.area === area }, 5000)
            return page
        }
        function focusOf(page, name) {
            var item = null
            tryVerify(function() { item = child(page, name); return item !== null })
            return item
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
            tryVerify(function() { return child(root, "livePlayerScreen") === null })
        }

        function test_sections_data() {
            return [
                { tag: "both", matches: [match1, match2], channels: [channel1], names: ["liveMatch0", "liveMatch1", "liveChannel0"] },
                { tag: "matches only", matches: [match1], channels: [], names: ["liveMatch0"] },
                { tag: "channels only", matches: [], channels: [channel1], names: ["liveChannel0"] },
            ]
        }
        function test_sections(data) {
            listing(data.matches, data.channels)
            var page = open(LiveCentreAreas.List)
            compare(shown(page, "liveMatches"), data.matches.length > 0)
            compare(shown(page, "liveChannels"), data.channels.length > 0)
            for (var i = 0; i < data.names.length; ++i) {
                var tile = focusOf(page, data.names[i])
                verify(tile.visible)
                verify(!tile.activeFocus) // no tile takes the focus by itself
            }
            verify(child(page, "liveMatch" + data.matches.length) === null)
            verify(child(page, "liveChannel" + data.channels.length) === null)
            verify(!shown(page, "liveEmpty"))
        }

        function test_tiles_data() {
            return [
                { tag: "premium match with a time and a logo", name: "liveMatch0", badge: "Premium Feed",
                  live: false, picture: true, league: "Coastal League" },
                { tag: "match with the away team's logo only", name: "liveMatch1", badge: "Live Stream",
                  live: false, picture: true, league: "" },
                { tag: "channel without time or picture", name: "liveChannel0", badge: "Live Stream",
                  live: true, picture: false, league: "" },
            ]
        }
        function test_tiles(data) {
            listing([match1, match2], [channel1])
            var page = open(LiveCentreAreas.List)
            var tile = focusOf(page, data.name)
            compare(child(tile, "feedBadgeText").text, data.badge)
            var time = child(tile, "timeLabel")
            if (data.live) {
                compare(time.text, "LIVE")
                verify(time.font.bold)
                compare(time.color, Theme.liveRed)
            } else {
                verify(/^Mar 1[45] · \d\d:\d\d [AP]M$/.test(time.text), time.text)
                verify(!time.font.bold)
            }
            compare(shown(tile, "tileImage"), data.picture)
            compare(shown(tile, "tilePlaceholder"), !data.picture)
            compare(shown(tile, "tileLeague"), data.league.length > 0)
            compare(child(tile, "tileLeague").text, data.league)
            verify(shown(tile, "tilePlay"))
            // Two lines of title at most.
            compare(child(tile, "tileTitle").maximumLineCount, 2)
        }

        function test_aFailureShowsTheRetryPanelUntilTheServiceAnswers() {
            Backend.route("/api/v1/live", JSON.stringify({ message: "Live is resting" }), 503)
            var page = open(LiveCentreAreas.Failed)
            verify(shown(page, "liveFailure"))
            compare(child(page, "retryMessage").text, "Live is resting")
            verify(!shown(page, "liveList"))

            listing([], [channel1])
            mouseClick(child(page, "retryButton"))
            tryVerify(function() { return page.area === LiveCentreAreas.List })
            verify(!shown(page, "liveFailure"))
            verify(focusOf(page, "liveChannel0").visible)
            // The refresh the viewer asked for leaves the focus on the header.
            tryVerify(function() { return child(page, "liveRefresh").activeFocus })
            compare(Backend.requestsTo("/api/v1/live"), 2)
        }

        // Up and Down walk the header and the tiles; the focus comes back to
        // the tile when the feed chooser or the player closes.
        function test_keyboardWalksTheListAndComesBack() {
            listing([match1, match2], [channel1])
            Backend.route("/api/v1/live/c1", JSON.stringify({ _id: "c1", title: "Kivo News",
                          streamingLinks: [{ serverName: "Main feed", url: "https://media.example/live/c1.m3u8" }] }))
            var page = open(LiveCentreAreas.List)
            focusOf(page, "liveChannel0")
            waitForRendering(page) // laid out
            child(page, "liveRefresh").forceActiveFocus()
            for (const name of ["liveMatch0", "liveMatch1", "liveChannel0"]) {
                keyClick(Qt.Key_Down)
                tryVerify(function() { return child(page, name).activeFocus }, 2000, name)
            }
            keyClick(Qt.Key_Down) // the last tile keeps the focus
            verify(child(page, "liveChannel0").activeFocus)
            for (const name of ["liveMatch1", "liveMatch0", "liveRefresh"]) {
                keyClick(Qt.Key_Up)
                tryVerify(function() { return child(page, name).activeFocus }, 2000, name)
            }
            for (var i = 0; i < 3; ++i)
                keyClick(Qt.Key_Down)
            var tile = child(page, "liveChannel0")
            verify(tile.activeFocus)

            // The chooser, dismissed: nothing else happens.
            keyClick(Qt.Key_Return)
            var sheet = child(page, "feedChooserSheet")
            verify(sheet.opened)
            tryVerify(function() { var o = child(sheet, "feedOption0"); return o !== null && o.activeFocus })
            keyClick(Qt.Key_Escape)
            verify(!sheet.opened)
            verify(tile.activeFocus)
            compare(Routes.depth, 0)

            // A feed chosen: the player, and back on the tile when it closes.
            keyClick(Qt.Key_Return)
            tryVerify(function() { var o = child(sheet, "feedOption0"); return o !== null && o.activeFocus })
            keyClick(Qt.Key_Return)
            var player = null
            tryVerify(function() { player = child(root, "livePlayerScreen"); return player !== null })
            compare(player.request.eventId, "c1")
            tryVerify(function() { return child(player, "livePlayerFocus").activeFocus })
            keyClick(Qt.Key_Escape)
            tryVerify(function() { return child(root, "livePlayerScreen") === null })
            tryVerify(function() { return tile.activeFocus })
        }

        function test_thePlayButtonOpensTheEvent() {
            listing([match1], [])
            var page = open(LiveCentreAreas.List)
            var tile = focusOf(page, "liveMatch0")
            waitForRendering(page)
            mouseClick(child(tile, "tilePlay"))
            var sheet = child(page, "feedChooserSheet")
            tryVerify(function() { return sheet.opened })
            compare(sheet.returnFocus, tile)
        }
    }
}
