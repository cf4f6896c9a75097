import QtQuick
import Kivo.Ui

// A small rounded label at the end of a settings tile: neutral, or tinted
// with the accent.
Rectangle {
    id: pill
    property string text
    property bool accent: false

    implicitWidth: label.implicitWidth + 24
    implicitHeight: 28
    radius: height / 2
    color: accent ? Theme.pillAccent : Theme.pill
    border.width: accent ? 1 : 0
    border.color: Theme.accent

    Text {
        id: label
        objectName: "pillText"
        anchors.centerIn: parent
        text: pill.text
        color: pill.accent ? Theme.text : Theme.textMuted
        font.pixelSize: 13
        font.weight: Font.DemiBold
    }
}
