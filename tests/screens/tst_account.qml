// Backend is the test setup's context property (tst_screens.cpp).
// qmllint disable unqualified
import QtQuick
import QtTest
import Kivo.Ui
import Kivo.Screens

Item {
    id: root
    width: 1280; height: 720

    Component { id: pageComponent; AccountScreen { anchors.fill: parent } }

    TestCase {
        name: "AccountScreen"
        when: windowShown

        function child(item, name) {
            if (!item) return null
            if (item.objectName === name) return item
            var kids = item.children || []
            for (var i = 0; i < kids.length; ++i) {
                var hit = child(kids[i], name)
                if (hit) return hit
            }
            return null
        }
        function find(page, name) {
            var found = null
            tryVerify(function() { found = child(page, name); return found !== null }, 2000, name)
            return found
        }
        function open(premium) {
            Backend.resetAccount(premium)
            var page = createTemporaryObject(pageComponent, root)
            tryVerify(function() { return !page.account.adultLoading && !page.account.engineBusy })
            return page
        }
        function waitForSnack(text) {
            tryVerify(function() { return Backend.snackText() === text }, 3000, text)
        }
        function focused() { return root.Window.activeFocusItem }
        // Arrow keys until the named stop has the focus.
        function walkTo(page, name) {
            var target = find(page, name)
            for (var i = 0; i < 10 && !target.activeFocus; ++i) {
                var from = focused().mapToItem(root, focused().width / 2, focused().height / 2)
                var to = target.mapToItem(root, target.width / 2, target.height / 2)
                if (Math.abs(to.y - from.y) > 10)
                    keyClick(to.y > from.y ? Qt.Key_Down : Qt.Key_Up)
                else
                    keyClick(to.x > from.x ? Qt.Key_Right : Qt.Key_Left)
            }
            verify(target.activeFocus, "focus reached " + name)
        }
        function enterByPad(page, pin) {
            for (var i = 0; i < pin.length; ++i) {
                walkTo(page, "pinKey" + pin[i])
                keyClick(Qt.Key_Return)
            }
        }

        function initTestCase() {
            FocusTraversal.install(root.Window.window)
        }
        function init() {
            Backend.reset()
        }

        function test_profileAndTilesOfAFreeAccount() {
            var page = open(false)
            compare(find(page, "accountTitle").text, "Account & Security")
            compare(find(page, "profileName").text, "Kivo Member")
            compare(find(page, "profileEmail").text, "")
            compare(child(find(page, "planChip"), "pillText").text, "Free Plan")
            verify(find(page, "avatarIcon").visible)
            var adult = find(page, "adultModeTile")
            compare(child(adult, "tileSubtitle").text, "Available on Premium plan only")
            compare(child(adult, "pillText").text, "Locked")
            compare(child(find(page, "playerTile"), "tileSubtitle").text, "Stable built-in player with DRM support.")
            compare(child(find(page, "playerTile"), "pillText").text, "Built-in Player")
            compare(find(page, "versionLine").text, "Version 6.0.5 (Build 7)")
            verify(!find(page, "accountError").visible)
            var signOut = find(page, "signOutTile")
            compare(signOut.height, 66)
            verify(signOut.width <= 320)
            // The locked tile takes the focus but opens nothing.
            adult.forceActiveFocus()
            keyClick(Qt.Key_Return)
            verify(!find(page, "adultPinDialog").opened)
            compare(Backend.snackText(), "")
        }

        function test_pinTypedOnTheKeyboard() {
            var page = open(true)
            var adult = find(page, "adultModeTile")
            compare(child(adult, "pillText").text, "Disabled")
            adult.forceActiveFocus()
            keyClick(Qt.Key_Return)
            var dialog = find(page, "adultPinDialog")
            verify(dialog.opened)
            var field = find(dialog, "pinField")
            verify(field.activeFocus)
            compare(field.passwordCharacter, "•")
            var wrong = Backend.adultPin() === "1111" ? "2222" : "1111"
            // A letter does not go in; three digits keep the dialog open.
            keyClick(Qt.Key_A)
            for (var i = 0; i < 3; ++i)
                keyClick(wrong[i])
            compare(field.text, wrong.substring(0, 3))
            verify(dialog.opened)
            keyClick(wrong[3])
            verify(!dialog.opened)
            verify(adult.activeFocus)
            waitForSnack("Incorrect PIN. Adult mode remains disabled.")
            compare(find(page, "accountError").text, "Incorrect PIN. Try again.")
            verify(find(page, "accountError").visible)
            compare(Backend.storedPreference("kivo_adult_mode"), "")

            // The next try clears the error; the right PIN switches it on.
            keyClick(Qt.Key_Return)
            verify(dialog.opened)
            verify(!find(page, "accountError").visible)
            compare(field.text, "")
            for (i = 0; i < 4; ++i)
                keyClick(Backend.adultPin()[i])
            verify(!dialog.opened)
            waitForSnack("Adult mode enabled.")
            compare(child(adult, "pillText").text, "Enabled")
        }

        function test_pinByTheDigitPad() {
            var page = open(true)
            var adult = find(page, "adultModeTile")
            adult.forceActiveFocus()
            keyClick(Qt.Key_Space)
            var dialog = find(page, "adultPinDialog")
            var field = find(dialog, "pinField")
            // Down from the field reaches the pad; the focus never leaves the dialog.
            keyClick(Qt.Key_Down)
            verify(focused().objectName.indexOf("pinKey") === 0, focused().objectName)
            for (var i = 0; i < 6; ++i)
                keyClick(Qt.Key_Left)
            verify(child(dialog, focused().objectName) !== null)
            // Delete on the pad, and digits typed while a pad key has the focus.
            enterByPad(page, "7")
            compare(field.text, "7")
            walkTo(page, "pinKeyDelete")
            keyClick(Qt.Key_Return)
            compare(field.text, "")
            keyClick(Qt.Key_5)
            compare(field.text, "5")
            keyClick(Qt.Key_Backspace)
            compare(field.text, "")
            enterByPad(page, Backend.adultPin())
            verify(!dialog.opened)
            verify(adult.activeFocus)
            waitForSnack("Adult mode enabled.")
            compare(Backend.storedPreference("kivo_adult_mode"), "true")

            // Selecting it again switches it off without a PIN.
            keyClick(Qt.Key_Return)
            verify(!dialog.opened)
            waitForSnack("Adult mode disabled.")
            compare(child(adult, "pillText").text, "Disabled")
        }

        function test_cancelAndEscapeChangeNothing() {
            var page = open(true)
            var adult = find(page, "adultModeTile")
            var dialog = find(page, "adultPinDialog")
            adult.forceActiveFocus()
            keyClick(Qt.Key_Return)
            keyClick("1")
            walkTo(page, "pinCancel")
            keyClick(Qt.Key_Return)
            verify(!dialog.opened)
            verify(adult.activeFocus)
            compare(Backend.snackText(), "")
            compare(child(adult, "pillText").text, "Disabled")

            keyClick(Qt.Key_Return)
            verify(dialog.opened)
            keyClick(Qt.Key_Escape)
            verify(!dialog.opened)
            verify(adult.activeFocus)
            // A click outside does not close the PIN dialog.
            keyClick(Qt.Key_Return)
            mouseClick(page, 20, 20)
            verify(dialog.opened)
            keyClick(Qt.Key_Escape)
            compare(Backend.snackText(), "")
        }

        // A screen reader hears each sheet open as a dialog named by its
        // title, and the control inside that takes the focus.
        function test_dialogsAreAnnounced_data() {
            return [
                { tag: "PIN", tile: "adultModeTile", sheet: "adultPinDialog", title: "Enter PIN", focus: "pinField" },
                { tag: "engine", tile: "playerTile", sheet: "playerEngineSheet", title: "Default Player", focus: "engineOption0", role: "RadioButton" }
            ]
        }
        function test_dialogsAreAnnounced(data) {
            var page = open(true)
            var tile = find(page, data.tile)
            var sheet = find(page, data.sheet)
            compare(AccessibleProbe.role(sheet), "Dialog")
            compare(AccessibleProbe.name(sheet), data.title)
            tile.forceActiveFocus()
            verify(AccessibleProbe.record(), "accessibility came on")
            keyClick(Qt.Key_Return)
            verify(sheet.opened)
            var announced = AccessibleProbe.announced()
            compare(announced.length, 2)
            compare(announced[0], data.sheet + ": " + data.title)
            compare(announced[1], data.focus + ": " + AccessibleProbe.name(find(sheet, data.focus)))
            if (data.role) {
                var option = find(sheet, "engineOption0")
                compare(AccessibleProbe.role(option), data.role)
                compare(AccessibleProbe.name(option), "Built-in Player")
                compare(AccessibleProbe.states(option), ["focusable", "focused", "checkable", "checked"])
                compare(AccessibleProbe.description(option), "Stable built-in player with DRM support.")
            }
            keyClick(Qt.Key_Escape)
            verify(tile.activeFocus)
            compare(AccessibleProbe.announced().length, 3)
            AccessibleProbe.stop()
        }

        function test_engineSheet() {
            var page = open(true)
            var tile = find(page, "playerTile")
            var sheet = find(page, "playerEngineSheet")
            tile.forceActiveFocus()
            keyClick(Qt.Key_Return)
            verify(sheet.opened)
            var first = find(sheet, "engineOption0")
            var second = find(sheet, "engineOption1")
            verify(first.activeFocus)
            verify(child(first, "engineCheck").visible)
            verify(!child(second, "engineCheck").visible)
            compare(first.scale, 1)
            // Escape: nothing chosen, the focus back on the tile.
            keyClick(Qt.Key_Escape)
            verify(!sheet.opened)
            verify(tile.activeFocus)
            // The same engine again: no snack bar, nothing stored.
            keyClick(Qt.Key_Return)
            keyClick(Qt.Key_Return)
            verify(!sheet.opened)
            compare(Backend.snackText(), "")
            compare(Backend.storedPreference("kivo_preferred_player"), "")
            // The other one.
            keyClick(Qt.Key_Return)
            keyClick(Qt.Key_Down)
            verify(second.activeFocus)
            keyClick(Qt.Key_Return)
            verify(!sheet.opened)
            verify(tile.activeFocus)
            waitForSnack("Default player set to MPV Player.")
            compare(child(tile, "pillText").text, "MPV Player")
            compare(child(tile, "tileSubtitle").text, "MPV-based player with wider codec support.")
            compare(Backend.storedPreference("kivo_preferred_player"), "mpv")

            // A save that fails says so, and the tile keeps the engine in use.
            Backend.failPreferenceWrites("kivo_preferred_player")
            keyClick(Qt.Key_Return)
            keyClick(Qt.Key_Up)
            keyClick(Qt.Key_Return)
            waitForSnack("Couldn't save the default player. MPV Player is still in use.")
            compare(child(tile, "pillText").text, "MPV Player")
        }
    }
}
