// Backend is the test setup's context property (tst_screens.cpp).
// qmllint disable unqualified
import QtQuick
import QtTest
import Kivo.Ui
import Kivo.Screens

Item {
    id: root
    width: 1280; height: 720

    // What opens the sheet on a page: the focus comes back to it.
    Rectangle {
        id: opener
        objectName: "opener"
        width: 200; height: 60
        activeFocusOnTab: true
    }
    RouteHost { anchors.fill: parent }
    Component { id: sheetComponent; ServerChooserSheet { anchors.fill: parent } }

    TestCase {
        name: "ServerChooserSheet"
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
        function open(count, premium) {
            var sheet = createTemporaryObject(sheetComponent, root)
            sheet.open(Backend.episode(count, premium))
            verify(sheet.opened)
            return sheet
        }
        function row(sheet, index) {
            var found = null
            tryVerify(function() { found = child(sheet, "serverRow" + index); return found !== null })
            return found
        }

        function initTestCase() {
            FocusTraversal.install(root.Window.window)
        }
        function init() {
            Backend.reset()
        }
        function cleanup() {
            while (Routes.depth > 0)
                Routes.pop()
            tryVerify(function() { return child(root, "onDemandPlayerScreen") === null })
        }

        function test_freeAccountPlaysTheFirstServerOnly() {
            var sheet = open(3, false)
            compare(child(sheet, "serverChooserSubtitle").text, "Episode 2 • The Call")
            verify(child(row(sheet, 0), "playMark") !== null)
            verify(child(row(sheet, 1), "lockMark") !== null)
            verify(child(row(sheet, 2), "lockMark") !== null)
            // No row takes the focus by itself.
            for (var i = 0; i < 3; ++i)
                verify(!row(sheet, i).focused)

            // Down and Up move between the rows.
            row(sheet, 0).forceActiveFocus()
            keyClick(Qt.Key_Down)
            verify(row(sheet, 1).activeFocus)
            keyClick(Qt.Key_Up)
            verify(row(sheet, 0).activeFocus)

            // Server 2: the upgrade notice, and the sheet stays.
            mouseClick(row(sheet, 1))
            compare(Backend.snackText(), "Upgrade to Premium to unlock additional servers.")
            verify(sheet.opened)
            compare(Routes.depth, 0)

            // Server 1 plays: the sheet goes and the player comes with it.
            row(sheet, 0).forceActiveFocus()
            keyClick(Qt.Key_Return)
            verify(!sheet.opened)
            compare(Routes.depth, 1)
            var page = null
            tryVerify(function() { page = child(root, "onDemandPlayerScreen"); return page !== null })
            compare(page.player.title, "Night Shift • Episode 2")
            tryVerify(function() { return !page.player.loading })
        }

        function test_premiumAccountPlaysAnyServer() {
            var sheet = open(3, true)
            for (var i = 0; i < 3; ++i)
                verify(child(row(sheet, i), "playMark") !== null)
            mouseClick(row(sheet, 2))
            verify(!sheet.opened)
            compare(Routes.depth, 1)
            compare(Backend.snackText(), "")
        }

        function test_closesOnEscapeAndOutsideKeepingThePage() {
            var sheet = open(2, false)
            keyClick(Qt.Key_Escape)
            verify(!sheet.opened)
            compare(Routes.depth, 0)
            sheet.open(Backend.episode(2, false))
            mouseClick(sheet, sheet.width / 2, 20)
            verify(!sheet.opened)
            // A click on the panel itself keeps it.
            sheet.open(Backend.episode(2, false))
            mouseClick(child(sheet, "serverChooserSubtitle"))
            verify(sheet.opened)
        }

        function test_focusGoesBackToTheOpener() {
            opener.forceActiveFocus()
            var sheet = open(2, true)
            verify(!opener.activeFocus)
            keyClick(Qt.Key_Escape)
            verify(!sheet.opened)
            verify(opener.activeFocus)

            // Through the player: back on the opener once the player pops.
            opener.forceActiveFocus()
            sheet.open(Backend.episode(2, true))
            row(sheet, 1).forceActiveFocus()
            keyClick(Qt.Key_Return)
            compare(Routes.depth, 1)
            var page = null
            tryVerify(function() { page = child(root, "onDemandPlayerScreen"); return page !== null })
            tryVerify(function() { return child(page, "mediaPlaybackFocus").activeFocus })
            keyClick(Qt.Key_Escape)
            compare(Routes.depth, 0)
            tryVerify(function() { return child(root, "onDemandPlayerScreen") === null })
            verify(opener.activeFocus)
        }

        function test_emptyQualityShowsTheProviderAlone() {
            var sheet = open(2, false)
            var detail = null
            tryVerify(function() {
                detail = child(row(sheet, 1), "serverDetail")
                return detail !== null
            })
            compare(detail.text, " • KIVO-CDN")
        }
    }
}
