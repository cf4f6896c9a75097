import QtQuick
import QtQuick.Controls
import Kivo.Ui

// The theme's text field: filled, 12-unit rounded outline that turns
// primary-coloured and 1.4 units wide when focused.
TextField {
    id: field
    color: Theme.text
    placeholderTextColor: Theme.textMuted
    selectionColor: Theme.primary
    font.pixelSize: 17
    leftPadding: 16
    topPadding: 14
    bottomPadding: 14
    background: Rectangle {
        radius: Theme.radius
        color: Theme.fieldFill
        border.color: field.activeFocus ? Theme.primary : Theme.fieldBorder
        border.width: field.activeFocus ? Theme.focusedOutline : 1
    }
}
