import QtQuick
import QtQuick.Controls

// One icon of the players by name.
Label {
    id: glyph
    // "back", "play", "pause", "fullscreen", "fullscreenExit", "lock".
    property string name
    property real size: 24

    font.pixelSize: size
    horizontalAlignment: Text.AlignHCenter
    verticalAlignment: Text.AlignVCenter
    text: {
        switch (name) {
        case "back": return "\u2190"
        case "play": return "\u25B6"
        case "pause": return "\u2016"
        case "fullscreen": return "\u2922"
        case "fullscreenExit": return "\u2921"
        case "lock": return "\u26BF"
        default: return ""
        }
    }
}
