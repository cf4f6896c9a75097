// Backend and AccessibleProbe are the test setup's context properties
// (tst_quick.cpp).
// qmllint disable unqualified
import QtQuick
import QtTest
import Kivo.Ui
import Kivo.App

// The shell's sidebar to a screen reader: each entry a page tab named by
// its label, the shown page's entry selected, and each move down the
// sidebar announced on the entry that took the focus.
Item {
    id: root
    width: 1280; height: 720

    Component {
        id: shellComponent
        ShellScreen {
            anchors.fill: parent
            shell: App.newShell()
        }
    }

    TestCase {
        name: "SidebarAccessibility"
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
        function cleanup() {
            AccessibleProbe.stop()
        }

        function test_entriesAreNamedPageTabs() {
            Backend.reset()
            var screen = createTemporaryObject(shellComponent, root)
            var home = null
            tryVerify(function() { home = child(screen, "shellEntry_Home"); return home !== null && home.activeFocus })
            var search = null
            tryVerify(function() { search = child(screen, "shellEntry_Search"); return search !== null })
            compare(AccessibleProbe.role(home), "PageTab")
            compare(AccessibleProbe.name(home), "Home")
            compare(AccessibleProbe.name(search), "Search")
            compare(AccessibleProbe.states(home), ["focusable", "focused", "selectable", "selected"])
            compare(AccessibleProbe.states(search), ["focusable", "selectable"])

            verify(AccessibleProbe.record(), "accessibility came on")
            keyClick(Qt.Key_Down)
            verify(search.activeFocus)
            compare(AccessibleProbe.announced(), ["shellEntry_Search: Search"])
            // Choosing it selects it, and the page's field that takes the
            // focus is announced by its name.
            keyClick(Qt.Key_Return)
            tryVerify(function() { return AccessibleProbe.states(search).indexOf("selected") >= 0 })
            verify(AccessibleProbe.states(home).indexOf("selected") < 0)
            tryVerify(function() { return AccessibleProbe.announced().length === 2 })
            compare(AccessibleProbe.announced(), ["shellEntry_Search: Search", "searchField: Search"])
        }
    }
}
