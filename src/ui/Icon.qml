import QtQuick
import Kivo.Ui

// One glyph of the icon font: `Icon { glyph: Icons.tv; size: 36 }`.
Text {
    property string glyph
    property real size: 24

    text: glyph
    font.family: Icons.fontFamily
    font.pixelSize: size
    color: Theme.text
    horizontalAlignment: Text.AlignHCenter
    verticalAlignment: Text.AlignVCenter
    renderType: Text.QtRendering
}
