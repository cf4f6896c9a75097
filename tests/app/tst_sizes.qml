// Backend is the test setup's context property (tst_quick.cpp).
// qmllint disable unqualified
import QtQuick
import QtTest
import Kivo.Ui
import Kivo.App

// The shell on the scaled canvas at the smallest window and at 4K: the
// sidebar's last entry and the page area lie wholly inside the window.
Item {
    id: root
    width: 1000; height: 700

    // Stands in for the window's root at the size given.
    Component {
        id: stageComponent
        Item {
            property alias canvas: canvas
            property alias shellScreen: shellScreen
            UiCanvas {
                id: canvas
                ShellScreen {
                    id: shellScreen
                    anchors.fill: parent
                    shell: App.newShell()
                }
            }
        }
    }

    TestCase {
        name: "ScreenSizes"
        when: windowShown

        function findNamed(item, name) {
            if (!item)
                return null
            if (item.objectName === name)
                return item
            for (var i = 0; i < item.children.length; ++i) {
                var hit = findNamed(item.children[i], name)
                if (hit)
                    return hit
            }
            return null
        }

        function inside(item, stage, what) {
            var r = item.mapToItem(stage, 0, 0, item.width, item.height)
            verify(r.width > 0 && r.height > 0, what + " is drawn")
            verify(r.x >= 0 && r.y >= 0 && r.x + r.width <= stage.width + 0.5 && r.y + r.height <= stage.height + 0.5,
                   what + " at " + r.x + "," + r.y + " " + r.width + "x" + r.height + " is inside "
                   + stage.width + "x" + stage.height)
            return r
        }

        function test_nothingCutOff_data() {
            return [{ tag: "800 x 600", w: 800, h: 600, factor: 600 / 720 },
                    { tag: "1280 x 720", w: 1280, h: 720, factor: 1 },
                    { tag: "3840 x 2160", w: 3840, h: 2160, factor: 3 },
                    { tag: "taller than wide", w: 800, h: 1000, factor: 800 / 960 }]
        }
        function test_nothingCutOff(data) {
            Backend.reset()
            var stage = createTemporaryObject(stageComponent, root, { width: data.w, height: data.h })
            fuzzyCompare(stage.canvas.factor, data.factor, 1e-9)
            var entries = findNamed(stage.shellScreen, "shellEntries")
            var last = null
            tryVerify(function() {
                last = entries.count > 0 ? entries.itemAtIndex(entries.count - 1) : null
                return last !== null
            }, 5000, "the last entry is made")
            var shown = inside(last, stage, last.objectName)
            // Not clipped by the list either.
            var list = entries.mapToItem(stage, 0, 0, entries.width, entries.height)
            verify(shown.y + shown.height <= list.y + list.height + 0.5, last.objectName + " inside its list")
            var page = inside(findNamed(stage.shellScreen, "shellPageArea"), stage, "the page area")
            // The page area takes the rest of the width, up to its margin.
            fuzzyCompare(page.x + page.width, data.w - 16 * data.factor, 0.5)
            inside(findNamed(stage.shellScreen, "shellGreeting"), stage, "the greeting")
        }
    }
}
