// Backend is the test setup's context property (tst_screens.cpp).
// qmllint disable unqualified
import QtQuick
import QtTest
import Kivo.Ui
import Kivo.Screens

// The detail and actor pages over the in-memory service, driven by keys:
// first focus, the player and back, the server rows by plan, the series'
// seasons with their chooser, failures with Retry, "not found", the
// watch-later toggle, and the actor page's cards.
Item {
    id: root
    width: 1280; height: 720

    RouteHost { anchors.fill: parent }

    // Every item that holds the focus, in order, while a test listens.
    property var focusTrail: null
    Connections {
        target: root.Window
        function onActiveFocusItemChanged() {
            if (root.focusTrail)
                root.focusTrail.push(root.Window.activeFocusItem)
        }
    }

    TestCase {
        name: "DetailPages"
        when: windowShown

        readonly property string movie: JSON.stringify({
            _id: "m1", title: "Glass Harbour", slug: "glass-harbour", year: 2021, rating: 7.4,
            durationInMinutes: 104, isPremium: true, description: "A lighthouse keeper's last winter.",
            videoSources: [{label: "One", provider: "direct", url_or_key: "https://m.test/1.m3u8"},
                           {label: "Two", provider: "kivo", url_or_key: "k2"},
                           {label: "Three", provider: "kivo", quality: "720p", url_or_key: "k3"}],
            cast: [{name: "Ada Stone", characterName: "Keeper", slug: "ada-stone"}, {name: "No Page"}]
        })

        function child(item, name) {
            if (!item || !item.children) return null
            if (item.objectName === name) return item
            for (var i = 0; i < item.children.length; ++i) {
                var hit = child(item.children[i], name)
                if (hit) return hit
            }
            return null
        }
        function find(name) {
            var found = null
            tryVerify(function() { found = child(root, name); return found !== null }, 5000, name)
            return found
        }
        function shown(item) {
            for (var it = item; it; it = it.parent)
                if (!it.visible) return false
            return true
        }
        function focusOn(name) {
            tryVerify(function() { var f = root.Window.activeFocusItem; return f && f.objectName === name },
                      5000, "focus on " + name + ", not " + (root.Window.activeFocusItem ? root.Window.activeFocusItem.objectName : "nothing"))
        }
        function press(key) {
            Backend.pressKey(root.Window.window, key)
        }
        function openMovie(premium) {
            Backend.route("/api/v1/content/glass-harbour", movie)
            Backend.signIn(premium)
            Pages.openDetail("glass-harbour", "movie", "Glass Harbour")
            var page = find("detailScreen")
            tryCompare(page.controller, "area", DetailAreas.Ready)
            return page
        }

        function initTestCase() {
            FocusTraversal.install(root.Window.window)
        }
        function init() {
            Backend.reset()
            Backend.forgetCatalog()
        }
        function cleanup() {
            while (Routes.depth > 0)
                Routes.pop()
            tryVerify(function() { return child(root, "detailScreen") === null && child(root, "actorScreen") === null })
        }

        function test_movieHeaderServersAndPlayer() {
            var page = openMovie(false)
            compare(child(page, "detailTitle").text, "Glass Harbour")
            verify(shown(child(page, "premiumBadge")))
            verify(!shown(child(page, "adultBadge")))
            compare(page.controller.metaChips, ["2021", "104 min", "\u2B50\uFE0F 7.4"])
            verify(shown(child(page, "synopsis")))
            // Several servers: the first takes the focus; the free account's
            // others are locked, with the note.
            focusOn("detailServer0")
            verify(child(child(page, "detailServer1"), "lockMark") !== null)
            compare(child(child(page, "detailServer1"), "serverDetail").text, "AUTO • KIVO")
            verify(shown(child(page, "serverNote")))
            press(Qt.Key_Down)
            focusOn("detailServer1")
            press(Qt.Key_Return)
            compare(Backend.snackText(), "Upgrade to Premium to unlock additional servers.")
            compare(Routes.depth, 1)

            // Play, then Escape from the player: back on "Play".
            child(page, "playButton").forceActiveFocus()
            press(Qt.Key_Return)
            compare(Routes.depth, 2)
            var player = find("onDemandPlayerScreen")
            compare(player.player.title, "Glass Harbour")
            tryVerify(function() { return !player.player.loading })
            press(Qt.Key_Escape)
            tryCompare(Routes, "depth", 1)
            focusOn("playButton")
            // Escape leaves the detail page.
            press(Qt.Key_Escape)
            tryCompare(Routes, "depth", 0)
        }

        // A title already loaded opens with its header alone; the sections
        // follow once that frame is out, and the focus waits inside the page
        // (never nowhere, never beneath it) until the first server is there.
        function test_loadedTitleOpensHeaderFirst() {
            openMovie(false)
            focusOn("detailServer0")
            Routes.pop()
            tryVerify(function() { return child(root, "detailScreen") === null })

            root.focusTrail = []
            Pages.openDetail("glass-harbour", "movie", "Glass Harbour")
            var page = child(root, "detailScreen")
            compare(page.controller.area, DetailAreas.Ready)
            verify(shown(child(page, "detailTitle")))
            compare(child(page, "detailTitle").text, "Glass Harbour")
            compare(child(page, "synopsis"), null)
            compare(child(page, "detailServer0"), null)
            focusOn("detailServer0")
            verify(shown(child(page, "synopsis")))
            var trail = root.focusTrail
            root.focusTrail = null
            verify(trail.length > 0)
            for (var i = 0; i < trail.length; ++i) {
                var inside = false
                for (var it = trail[i]; it; it = it.parent)
                    inside = inside || it === page
                verify(inside, "focus " + i + " outside the page: " + (trail[i] ? trail[i].objectName : "nothing"))
            }
        }

        function test_premiumServersAllPlay() {
            var page = openMovie(true)
            verify(child(find("detailServer2"), "playMark") !== null)
            verify(!shown(child(page, "serverNote")))
            child(page, "detailServer2").forceActiveFocus()
            press(Qt.Key_Return)
            compare(Routes.depth, 2)
            compare(Backend.snackText(), "")
        }

        function test_watchLaterToggle() {
            Backend.route("/api/v1/user/watch-later", "[]")
            var page = openMovie(false)
            var button = child(page, "watchLaterButton")
            compare(button.text, "Add to Watch Later")
            button.forceActiveFocus()
            press(Qt.Key_Return)
            tryCompare(button, "text", "Remove from Watch Later")
            compare(Backend.snackText(), "Added to Watch Later.")
            // The service refuses the removal: the label stays, the snack bar says why.
            Backend.route("/api/v1/user/watch-later/m1", JSON.stringify({message: "List unavailable"}), 500)
            press(Qt.Key_Return)
            tryVerify(function() { return Backend.snackText() === "List unavailable" }, 5000)
            compare(button.text, "Remove from Watch Later")
            verify(button.activeFocus)
        }

        function test_failureRetryAndNotFound() {
            Backend.route("/api/v1/content/glass-harbour", JSON.stringify({message: "Catalogue is resting"}), 503)
            Backend.signIn(false)
            Pages.openDetail("glass-harbour", "movie", "Glass Harbour")
            var page = find("detailScreen")
            tryCompare(page.controller, "area", DetailAreas.Failed)
            compare(child(page, "retryMessage").text, "Catalogue is resting")
            verify(!shown(child(page, "detailBack")))
            focusOn("retryButton")
            Backend.route("/api/v1/content/glass-harbour", movie)
            press(Qt.Key_Return)
            tryCompare(page.controller, "area", DetailAreas.Ready)
            focusOn("detailServer0")
            Routes.pop()

            Pages.openDetail("lost-reel", "movie", "Lost Reel")
            tryVerify(function() { var p = child(root, "detailScreen"); return p && p.controller.area === DetailAreas.NotFound })
            compare(child(root, "detailNotFound").text, "Content not found: Lost Reel")
        }

        function test_seriesSeasonsAndChooser() {
            var eps = function(count, twoAt) {
                var list = []
                for (var n = 1; n <= count; ++n) {
                    var sources = [{label: "A", provider: "direct", url_or_key: "https://m.test/a.m3u8"}]
                    if (n === twoAt)
                        sources.push({label: "B", provider: "kivo", url_or_key: "kb"})
                    list.push({_id: "e" + n, title: "Chapter " + n, episodeNumber: n, videoSources: sources})
                }
                return list
            }
            Backend.route("/api/v1/content/night-shift", JSON.stringify({
                _id: "s", title: "Night Shift", slug: "night-shift", isSeries: true,
                seasons: [{_id: "s1", seasonNumber: 1, episodes: eps(5, 0)}, {_id: "s2", seasonNumber: 2}]
            }))
            Backend.route("/api/v1/seasons/s2/episodes", JSON.stringify(eps(4, 2)))
            Backend.signIn(false)
            Pages.openDetail("night-shift", "series", "Night Shift")
            var page = find("detailScreen")
            tryCompare(page.controller, "area", DetailAreas.Ready)
            verify(!shown(child(page, "playButton")))
            verify(!shown(child(page, "watchLaterButton")))
            focusOn("seasonChip0")
            find("episodeTile2")
            verify(child(page, "episodeTile3") === null)
            verify(shown(child(page, "episodesNotice")))
            compare(Backend.requestsTo("/api/v1/seasons/s2/episodes"), 0)

            press(Qt.Key_Right)
            focusOn("seasonChip1")
            press(Qt.Key_Return)
            tryCompare(page.controller, "episodesArea", EpisodeAreas.Grid)
            compare(page.controller.selectedSeason, 1)
            // The second episode has two servers: the chooser opens.
            find("episodeTile1").forceActiveFocus()
            press(Qt.Key_Return)
            var sheet = find("serverChooserSheet")
            verify(sheet.opened)
            compare(child(sheet, "serverChooserSubtitle").text, "Episode 2 • Chapter 2")
            press(Qt.Key_Escape)
            verify(!sheet.opened)
            focusOn("episodeTile1")
            // The first has one: it plays at once.
            press(Qt.Key_Left)
            focusOn("episodeTile0")
            press(Qt.Key_Return)
            compare(Routes.depth, 2)
            compare(find("onDemandPlayerScreen").player.title, "Night Shift • Episode 1")
        }

        // A season whose episodes failed: after "Retry" the focus goes to
        // what shows instead, the Retry of a second failure, then the first
        // episode; never stays on the hidden button.
        function test_seasonRetryMovesFocusOn() {
            var episodes = function(count) {
                var list = []
                for (var n = 1; n <= count; ++n)
                    list.push({_id: "e" + n, title: "Chapter " + n, episodeNumber: n,
                               videoSources: [{label: "A", provider: "direct", url_or_key: "https://m.test/a.m3u8"}]})
                return list
            }
            var eps = episodes(4)
            Backend.route("/api/v1/content/night-shift", JSON.stringify({
                _id: "s", title: "Night Shift", slug: "night-shift", isSeries: true,
                seasons: [{_id: "s1", seasonNumber: 1, episodes: eps}, {_id: "s2", seasonNumber: 2}]
            }))
            Backend.route("/api/v1/seasons/s2/episodes", JSON.stringify({message: "Seasons are resting"}), 503)
            Backend.signIn(true)
            Pages.openDetail("night-shift", "series", "Night Shift")
            var page = find("detailScreen")
            focusOn("seasonChip0")
            press(Qt.Key_Right)
            press(Qt.Key_Return)
            tryCompare(page.controller, "episodesArea", EpisodeAreas.Failed)
            var retry = child(child(page, "episodesFailure"), "retryButton")
            retry.forceActiveFocus()
            press(Qt.Key_Return)
            tryVerify(function() { return Backend.requestsTo("/api/v1/seasons/s2/episodes") === 2 })
            tryCompare(page.controller, "episodesArea", EpisodeAreas.Failed)
            focusOn("retryButton")
            verify(shown(retry))
            Backend.route("/api/v1/seasons/s2/episodes", JSON.stringify(eps))
            press(Qt.Key_Return)
            tryCompare(page.controller, "episodesArea", EpisodeAreas.Grid)
            focusOn("episodeTile0")
            verify(shown(root.Window.activeFocusItem))
            press(Qt.Key_Right)
            focusOn("episodeTile1")
        }

        function test_actorPage() {
            Backend.route("/api/v1/content/glass-harbour", movie)
            Backend.route("/api/v1/actors/ada-stone", JSON.stringify({
                actor: {name: "Ada Stone", bio: "Began on stage."},
                content: [{_id: "m1", title: "Glass Harbour", slug: "glass-harbour"},
                          {_id: "s1", title: "Night Shift", slug: "night-shift", isSeries: true}]
            }))
            Backend.signIn(false)
            Pages.openDetail("glass-harbour", "movie", "Glass Harbour")
            var detail = find("detailScreen")
            tryCompare(detail.controller, "area", DetailAreas.Ready)
            // An actor without a page says so.
            find("castTile1").forceActiveFocus()
            press(Qt.Key_Return)
            compare(Backend.snackText(), "Details for this actor are unavailable.")
            find("castTile0").forceActiveFocus()
            press(Qt.Key_Return)
            var page = find("actorScreen")
            tryCompare(page.controller, "area", DetailAreas.Ready)
            compare(child(page, "actorName").text, "Ada Stone")
            compare(child(page, "actorBio").text, "Began on stage.")
            var movieCard = find("filmographyCard0")
            var seriesCard = find("filmographyCard1")
            fuzzyCompare(movieCard.height / movieCard.width, 9 / 16, 0.01)
            fuzzyCompare(seriesCard.height / seriesCard.width, 3 / 2, 0.01)
            verify(!shown(child(page, "filmographyEmpty")))
            // No card takes the focus by itself; Down reaches the first
            // (once the detail page beneath has gone).
            verify(!movieCard.activeFocus)
            tryVerify(function() { return !detail.visible })
            press(Qt.Key_Down)
            focusOn("filmographyCard0")
            press(Qt.Key_Return)
            compare(Routes.depth, 3)
            press(Qt.Key_Escape)
            focusOn("filmographyCard0")
            press(Qt.Key_Escape)
            focusOn("castTile0")
        }
    }
}
