// Backend is the test setup's context property (tst_quick.cpp).
// qmllint disable unqualified
import QtQuick
import QtTest
import Kivo.App

// The shell's page switcher: a page selected again while it still fades
// out comes back as a new page.
Item {
    id: root
    width: 1000; height: 700

    Component {
        id: switcherComponent
        ShellPageSwitcher {
            anchors.fill: parent
            shell: App.newShell()
        }
    }

    TestCase {
        name: "ShellPageSwitcher"
        when: windowShown

        // The page of the slot that shows the current one.
        function shownPage(switcher) {
            for (var i = 0; i < switcher.children.length; ++i) {
                var slot = switcher.children[i]
                if (slot instanceof Loader && slot.enabled)
                    return slot.item
            }
            return null
        }

        function test_reselectWithinTheFadeMakesANewPage() {
            Backend.reset()
            var switcher = createTemporaryObject(switcherComponent, root)
            verify(switcher)
            switcher.shell.select(0)
            wait(400)
            var first = shownPage(switcher)
            verify(first !== null)
            first.objectName = "firstShown"
            switcher.shell.select(1)
            wait(60)
            switcher.shell.select(0)
            var again = shownPage(switcher)
            verify(again !== null)
            verify(again.objectName !== "firstShown", "a new page, not the one fading out")
        }
    }
}
