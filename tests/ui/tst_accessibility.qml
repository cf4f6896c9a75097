// Fixtures and AccessibleProbe are the test setup's context properties
// (tst_ui_quick.cpp).
// qmllint disable unqualified
pragma ComponentBehavior: Bound
import QtQuick
import QtTest
import Kivo.Ui

// What a screen reader is told of the shared focus stops: each card a
// button named by its title, year, rating and badges, and every move of
// the arrow keys announced as focus on the stop that took it.
Item {
    id: root
    width: 1000
    height: 700

    Row {
        id: row
        objectName: "row"
        Traversal.group: true
        y: 20
        spacing: 16

        ContentCard {
            id: movie
            objectName: "movieCard"
            width: 160
            summary: Fixtures.summary({ title: "Dune", year: "2024", rating: "7.5", resolution: "4K", isPremium: true })
        }
        ContentCard {
            id: match
            objectName: "matchCard"
            width: 160
            summary: Fixtures.summary({ kind: "live", title: "Derby", home: "Lions", away: "Tigers" })
        }
        PosterCard {
            id: poster
            objectName: "posterCard"
            width: 160
            summary: Fixtures.summary({ title: "Arrival", year: "2016", isAdult: true })
        }
        LiveEventCard {
            id: channel
            objectName: "channelCard"
            width: 240
            summary: Fixtures.summary({ kind: "live", title: "News 24", isPremium: true })
        }
    }

    TestCase {
        name: "Accessibility"
        when: windowShown

        function initTestCase() {
            FocusTraversal.install(root.Window.window)
        }
        function cleanup() {
            AccessibleProbe.stop()
        }

        function test_cardsAreNamedButtons_data() {
            return [
                { tag: "poster", card: movie, name: "Dune, 2024, Rated 7.5, Premium, 4K" },
                { tag: "live in a grid", card: match, name: "Derby, Live, Lions, Tigers" },
                { tag: "poster card", card: poster, name: "Arrival, 2016, 18+" },
                { tag: "live card", card: channel, name: "News 24, Premium Feed" }
            ]
        }
        function test_cardsAreNamedButtons(data) {
            compare(AccessibleProbe.role(data.card), "Button")
            compare(AccessibleProbe.name(data.card), data.name)
            verify(AccessibleProbe.states(data.card).indexOf("focusable") >= 0)
        }

        // The arrow keys move the active focus to the stop itself, so the
        // bridge announces the card that took it, by its name, once a move.
        function test_focusMovesAreAnnounced() {
            movie.forceActiveFocus()
            verify(AccessibleProbe.record(), "accessibility came on")
            keyClick(Qt.Key_Right)
            compare(match.activeFocus, true)
            keyClick(Qt.Key_Right)
            compare(poster.activeFocus, true)
            keyClick(Qt.Key_Left)
            compare(AccessibleProbe.announced(), [
                "matchCard: Derby, Live, Lions, Tigers",
                "posterCard: Arrival, 2016, 18+",
                "matchCard: Derby, Live, Lions, Tigers"
            ])
            verify(AccessibleProbe.states(match).indexOf("focused") >= 0)
            // Nothing lies beyond the last card: no move, no announcement.
            channel.forceActiveFocus()
            const before = AccessibleProbe.announced().length
            keyClick(Qt.Key_Right)
            compare(channel.activeFocus, true)
            compare(AccessibleProbe.announced().length, before)
        }
    }
}
