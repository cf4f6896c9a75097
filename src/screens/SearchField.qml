import QtQuick
import Kivo.Ui

// The search page's field: the theme's text field with a leading search
// icon, the hint "Search movies, series, and more" and the search action on
// its Enter key. Up and Down are left to the focus traversal, and so is Left
// at the start of the text. The keyboard icon at its end asks for the
// on-screen keyboard; while that types (`keysTyping`), a caret shows where
// its keys insert.
KivoTextField {
    id: field
    objectName: "searchField"
    placeholderText: qsTr("Search movies, series, and more")
    Accessible.name: qsTr("Search")
    Accessible.description: placeholderText
    leftPadding: 54
    rightPadding: 58
    maximumLength: 100
    font.pixelSize: 18
    EnterKey.type: Qt.EnterKeySearch
    inputMethodHints: Qt.ImhNoPredictiveText

    property bool keysTyping: false

    signal keyboardRequested

    Icon {
        anchors.left: parent.left
        anchors.leftMargin: 18
        anchors.verticalCenter: parent.verticalCenter
        glyph: Icons.search
        size: 24
        color: field.activeFocus ? Theme.primary : Theme.textMuted
    }

    Rectangle {
        id: keysCaret
        readonly property rect place: field.positionToRectangle(field.cursorPosition)
        x: place.x
        y: place.y
        width: 2
        height: place.height
        color: Theme.primary
        visible: field.keysTyping && !field.activeFocus
        SequentialAnimation on opacity {
            running: keysCaret.visible
            loops: Animation.Infinite
            NumberAnimation { to: 1; duration: 0 }
            PauseAnimation { duration: 500 }
            NumberAnimation { to: 0; duration: 0 }
            PauseAnimation { duration: 500 }
        }
    }

    Icon {
        objectName: "searchKeyboardIcon"
        anchors.right: parent.right
        anchors.rightMargin: 18
        anchors.verticalCenter: parent.verticalCenter
        glyph: Icons.keyboard
        size: 24
        color: keyboardHover.containsMouse ? Theme.text : Theme.textMuted
        MouseArea {
            id: keyboardHover
            anchors.fill: parent
            anchors.margins: -8
            hoverEnabled: true
            cursorShape: Qt.PointingHandCursor
            onClicked: field.keyboardRequested()
        }
    }
}
