import QtQuick
import Kivo.Ui

// The search page's field: the theme's text field with a leading search
// icon, the hint "Search movies, series, and more" and the search action on
// its Enter key. Up and Down are left to the focus traversal, and so is Left
// at the start of the text.
KivoTextField {
    id: field
    objectName: "searchField"
    placeholderText: qsTr("Search movies, series, and more")
    Accessible.name: qsTr("Search")
    Accessible.description: placeholderText
    leftPadding: 54
    rightPadding: 16
    font.pixelSize: 18
    EnterKey.type: Qt.EnterKeySearch
    inputMethodHints: Qt.ImhNoPredictiveText

    Icon {
        anchors.left: parent.left
        anchors.leftMargin: 18
        anchors.verticalCenter: parent.verticalCenter
        glyph: Icons.search
        size: 24
        color: field.activeFocus ? Theme.primary : Theme.textMuted
    }
}
