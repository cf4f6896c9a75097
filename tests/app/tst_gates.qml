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

        // Runs first: the optional prompt, then (once the forced dialog is up
        // it stays for the rest of the process) the forced one.
        function test_1_optionalPromptOnceForTenSeconds() {
            Backend.reset()
            var gate = createTemporaryObject(gateComponent, root)
            Backend.announce("optional", " 6.1.0 ", 0)
            tryCompare(App.snackBar, "visible", true)
            compare(App.snackBar.text, "A new version (6.1.0) is available.")
            compare(App.snackBar.actionLabel, "UPDATE")
            // Still up after nine seconds, gone after ten.
            wait(9000)
            verify(App.snackBar.visible)
            tryCompare(App.snackBar, "visible", false, 2000)
            // Not shown again in the same run.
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
            // The update action: the website, and a snack bar when it cannot open.
            App.openUpdate()
            tryCompare(App.snackBar, "text", "Could not open the update link.")
            verify(Backend.openedUrls().length === 1)
            verify(dialog.visible)
        }
    }
}
