pragma ComponentBehavior: Bound
import QtQuick
import Kivo.Ui

// The on-screen keyboard: its keys in a grid, each a focus stop that the
// arrows move between, shown while `keys.open`. It holds the focus while it
// shows. What a key does to the text is decided by `keys`; letters typed on
// a physical keyboard go in too, and Backspace deletes. Escape and Back
// ask the owner to close it (`dismissed()`), which then puts focus back.
Item {
    id: board
    objectName: "onScreenKeyboard"

    readonly property OnScreenKeyboard keys: logic
    property real keySize: 50
    property real gap: 8

    signal dismissed

    // Focus to the key last focused, at first the first one.
    function takeFocus() {
        FocusTraversal.focusInside(board)
    }

    visible: logic.open
    implicitWidth: logic.columns * keySize + (logic.columns - 1) * gap
    implicitHeight: logic.rows * keySize + (logic.rows - 1) * gap
    Traversal.trap: true

    OnScreenKeyboard { id: logic }

    Keys.onPressed: event => {
        if (event.key === Qt.Key_Escape || event.key === Qt.Key_Back) {
            event.accepted = true
            board.dismissed()
        } else if (event.key === Qt.Key_Backspace) {
            event.accepted = true
            logic.deleteBack()
        } else if (!(event.modifiers & (Qt.ControlModifier | Qt.AltModifier | Qt.MetaModifier))) {
            event.accepted = logic.type(event.text)
        }
    }

    Repeater {
        model: logic
        delegate: FocusableTile {
            id: key
            required property int index
            required property int kind
            required property string label
            required property string name
            required property int row
            required property int column
            required property int span
            readonly property bool done: kind === KeyboardKeys.Done

            objectName: "oskKey_" + name
            x: column * (board.keySize + board.gap)
            y: row * (board.keySize + board.gap)
            width: span * board.keySize + (span - 1) * board.gap
            height: board.keySize
            radius: 12
            focusedScale: span > 1 ? 1.03 : 1.08
            onSelected: logic.press(index)

            Rectangle {
                anchors.fill: parent
                radius: key.radius
                color: key.done ? Theme.accent : key.focused ? Theme.entrySelected : Theme.fieldFill
                border.width: 1
                border.color: Theme.hairlineFaint
            }
            Row {
                anchors.centerIn: parent
                spacing: 8
                Icon {
                    anchors.verticalCenter: parent.verticalCenter
                    visible: key.kind !== KeyboardKeys.Character
                    glyph: key.kind === KeyboardKeys.Space ? Icons.spaceBar
                         : key.kind === KeyboardKeys.Delete ? Icons.backspace
                         : key.kind === KeyboardKeys.Clear ? Icons.clearText
                         : Icons.check
                    size: 22
                    color: key.done ? Theme.textOnAccent : Theme.text
                }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: key.label
                    color: key.done ? Theme.textOnAccent : Theme.text
                    font.pixelSize: key.kind === KeyboardKeys.Character ? 22 : 15
                    font.weight: key.kind === KeyboardKeys.Character ? Font.Medium : Font.DemiBold
                }
            }
        }
    }
}
