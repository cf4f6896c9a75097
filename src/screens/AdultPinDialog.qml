pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Kivo.Ui

// Asks for the adult-mode PIN: a hidden field of at most four digits that
// takes the focus at once, a digit pad under it for arrow keys and select,
// and "Cancel". Digits typed anywhere in the dialog go into the field; the
// fourth closes the dialog and hands the PIN over (`pinEntered`). "Cancel"
// and Escape close it handing nothing; a click outside does not close it.
// The focus goes back to whatever opened it.
ChooserSheet {
    id: dialog
    objectName: "adultPinDialog"
    title: qsTr("Enter PIN")
    centred: true
    panelWidth: 400
    panelTop: 16
    closesOnOutsideClick: false
    contentHeight: body.implicitHeight

    signal pinEntered(string pin)

    function open() {
        field.clear()
        show()
        field.forceActiveFocus()
    }
    // A full PIN closes the dialog at once.
    function check() {
        const pin = field.text.trim()
        if (!opened || pin.length !== 4)
            return
        close()
        pinEntered(pin)
    }
    function type(digit: string) {
        if (field.length < field.maximumLength)
            field.insert(field.length, digit)
    }
    function erase() {
        if (field.length > 0)
            field.remove(field.length - 1, field.length)
    }

    // Digits and Backspace while a pad key or "Cancel" has the focus.
    Keys.onPressed: (event) => {
        if (event.key === Qt.Key_Backspace) {
            dialog.erase()
            event.accepted = true
        } else if (event.text.length === 1 && event.text >= "0" && event.text <= "9") {
            dialog.type(event.text)
            event.accepted = true
        }
    }

    component PadKey: FocusableTile {
        id: key
        property string digit
        property string glyph
        Accessible.name: glyph.length > 0 ? qsTr("Delete") : digit
        width: 76
        height: 52
        radius: 12
        focusedScale: 1.04
        onSelected: key.digit.length > 0 ? dialog.type(key.digit) : dialog.erase()
        Rectangle {
            anchors.fill: parent
            radius: key.radius
            color: Theme.serverRow
            border.color: Theme.serverRowBorder
        }
        Text {
            anchors.centerIn: parent
            visible: key.digit.length > 0
            text: key.digit
            color: Theme.text
            font.pixelSize: 22
            font.weight: Font.DemiBold
        }
        Icon {
            anchors.centerIn: parent
            visible: key.digit.length === 0
            glyph: key.glyph
            size: 22
            color: Theme.text
        }
    }

    Column {
        id: body
        width: dialog.innerWidth
        spacing: 16

        Label {
            text: dialog.title
            color: Theme.text
            font.pixelSize: 22
            font.bold: true
        }
        Column {
            width: parent.width
            spacing: 6
            Label {
                id: fieldLabel
                text: qsTr("Adult mode PIN")
                color: Theme.textMuted
                font.pixelSize: 14
            }
            KivoTextField {
                id: field
                objectName: "pinField"
                width: parent.width
                echoMode: TextInput.Password
                passwordCharacter: "•"
                passwordMaskDelay: 0
                maximumLength: 4
                horizontalAlignment: TextInput.AlignHCenter
                font.pixelSize: 24
                font.letterSpacing: 8
                inputMethodHints: Qt.ImhDigitsOnly | Qt.ImhNoPredictiveText | Qt.ImhNoAutoUppercase
                                  | Qt.ImhSensitiveData
                validator: RegularExpressionValidator { regularExpression: /[0-9]{0,4}/ }
                Accessible.name: fieldLabel.text
                onTextChanged: dialog.check()
                onAccepted: dialog.check()
            }
        }
        Grid {
            id: pad
            objectName: "pinPad"
            anchors.horizontalCenter: parent.horizontalCenter
            columns: 3
            spacing: 10
            Repeater {
                model: ["1", "2", "3", "4", "5", "6", "7", "8", "9"]
                delegate: PadKey {
                    required property string modelData
                    objectName: "pinKey" + modelData
                    digit: modelData
                }
            }
            Item { width: 76; height: 52 }
            PadKey { objectName: "pinKey0"; digit: "0" }
            PadKey { objectName: "pinKeyDelete"; glyph: Icons.backspace }
        }
        FocusableTile {
            id: cancel
            objectName: "pinCancel"
            Accessible.name: qsTr("Cancel")
            anchors.right: parent.right
            width: cancelText.implicitWidth + 32
            height: 40
            radius: 20
            onSelected: dialog.close()
            Text {
                id: cancelText
                anchors.centerIn: parent
                text: qsTr("Cancel")
                color: Theme.primary
                font.pixelSize: 16
                font.weight: Font.DemiBold
            }
        }
    }
}
