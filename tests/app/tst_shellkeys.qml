// Backend is the test setup's context property (tst_quick.cpp).
// qmllint disable unqualified
import QtQuick
import QtQuick.Controls
import QtTest
import Kivo.Ui
import Kivo.App

// The shell's search key over real items: "/" from a tile opens the search
// page, but is a character in a text field and does nothing in a sheet (a
// focus trap); the search key opens it even from a text field.
Item {
    id: root
    width: 800; height: 600

    FocusableTile { id: tile; width: 100; height: 40 }
    TextField { id: text; y: 60; width: 200 }
    TextField { id: readOnly; y: 120; width: 200; readOnly: true }
    Item {
        id: sheet
        y: 200; width: 300; height: 100
        Traversal.trap: true
        FocusableTile { id: sheetTile; width: 100; height: 40 }
    }

    TestCase {
        name: "ShellSearchKey"
        when: windowShown

        function test_searchKeyByFocus() {
            Backend.reset()
            var shell = App.newShell()
            compare(shell.currentPage, ShellPages.Home)
            verify(!shell.searchKey(Qt.Key_Slash, "/", 0, sheetTile))
            verify(!shell.searchKey(Qt.Key_Search, "", 0, sheetTile))
            verify(!shell.searchKey(Qt.Key_Slash, "/", 0, text))
            compare(shell.currentPage, ShellPages.Home)
            // A hidden sheet holds nothing.
            sheet.visible = false
            verify(shell.searchKey(Qt.Key_Slash, "/", 0, sheetTile))
            compare(shell.currentPage, ShellPages.Search)
            shell.select(0)
            verify(shell.searchKey(Qt.Key_Slash, "/", 0, readOnly))
            compare(shell.currentPage, ShellPages.Search)
            shell.select(0)
            verify(shell.searchKey(Qt.Key_Search, "", 0, text))
            compare(shell.currentPage, ShellPages.Search)
            var asked = 0
            shell.searchFieldRequested.connect(function() { ++asked })
            verify(shell.searchKey(Qt.Key_Slash, "/", 0, tile))
            compare(asked, 1)
            sheet.visible = true
        }
    }
}
