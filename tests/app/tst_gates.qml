// Backend is the test setup's context property (tst_quick.cpp).
// qmllint disable unqualified
import QtQuick
import QtTest
import Kivo.Ui
import Kivo.Screens
import Kivo.App

Item {
    id: root
    width: 1280; height: 720

    Component { id: gateComponent; UpdateGate { anchors.fill: parent } }
    SnackBarHost { id: snacks; bar: App.snackBar }

    TestCase {
        name: "UpdateGate"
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

        function initTestCase() {
            FocusTraversal.install(root.Window.window)
        }

        // Runs first: the optional prompt, then (once the forced dialog is up
        // it stays for the rest of the process) the forced one.
        function test_1_optionalPromptOnceForTenSeconds() {
            Backend.reset()
            var gate = createTemporaryObject(gateComponent, root)
            Backend.announce("optional", " 6.1.0 ", 0)
            tryCompare(App.snackBar, "visible", true)
            compare(App.snackBar.text, "A new version (6.1.0) is available.")
            compare(App.snackBar.actionLabel, "UPDATE")
            // Still up after nine seconds; its action is reachable by arrow
            // keys from the screen behind, and the screen by arrow keys again.
            wait(9000)
            verify(App.snackBar.visible)
            var signIn = null
            tryVerify(function() { signIn = child(gate, "signInButton"); return signIn !== null })
            signIn.forceActiveFocus()
            var opened = Backend.openedUrls().length
            keyClick(Qt.Key_Down)
            compare(root.Window.activeFocusItem, child(snacks, "snackBarAction"))
            keyClick(Qt.Key_Up)
            compare(root.Window.activeFocusItem, signIn)
            // Gone by itself after ten seconds, nothing opened, the focus
            // where it was.
            tryCompare(App.snackBar, "visible", false, 1500)
            compare(Backend.openedUrls().length, opened)
            compare(root.Window.activeFocusItem, signIn)
            // A snack bar's action is taken by the select key.
            Backend.showActionSnack("Saved.", "UNDO")
            tryCompare(App.snackBar, "visible", true)
            // (Once it has slid in: on a slow build its 150 ms slide is
            // still under the window's edge when the key comes.)
            var card = child(snacks, "snackBar")
            tryVerify(function() { return card.opacity === 1 && card.anchors.bottomMargin === 32 })
            keyClick(Qt.Key_Down)
            compare(root.Window.activeFocusItem, child(snacks, "snackBarAction"))
            keyClick(Qt.Key_Return)
            compare(Backend.snackActionsTaken(), 1)
            tryCompare(App.snackBar, "visible", false, 2000)
            // The update prompt is not shown again in the same run.
            Backend.announce("optional", "6.2.0", 0)
            wait(100)
            verify(!App.snackBar.visible)
        }

        function test_2_forcedDialogCannotBeDismissed() {
            var gate = createTemporaryObject(gateComponent, root)
            Backend.browserFails(true)
            Backend.announce("forced", "", 9)
            var dialog = gate.forcedDialog
            tryCompare(App, "forcedUpdateVisible", true)
            tryCompare(dialog, "opened", true)
            compare(App.forcedUpdateText,
                    "A new version (9) is available. You must update to continue using Kivo TV.")
            keyClick(Qt.Key_Escape)
            mouseClick(root, 10, 10)
            wait(100)
            verify(dialog.visible)
            // Focus stays in the dialog: neither a login screen that shows
            // behind it and takes focus nor arrow keys move it out.
            var button = child(dialog.contentItem, "updateNowButton")
            tryCompare(root.Window, "activeFocusItem", button)
            var email = null
            tryVerify(function() { email = child(gate, "emailField"); return email !== null })
            email.forceActiveFocus()
            tryCompare(root.Window, "activeFocusItem", button)
            keyClick(Qt.Key_Up)
            keyClick(Qt.Key_Left)
            compare(root.Window.activeFocusItem, button)
            // The update action: the website, and a snack bar when it cannot open.
            var before = Backend.openedUrls().length
            App.openUpdate()
            tryCompare(App.snackBar, "text", "Could not open the update link.")
            verify(Backend.openedUrls().length === before + 1)
            verify(dialog.visible)
        }
    }
}
