pragma Singleton
import QtQuick

// The one dark theme of the app.
QtObject {
    readonly property color background: "#04060F"
    readonly property color surface: "#0B1326"
    readonly property color primary: "#5B9BFF"
    readonly property color secondary: "#8C4DFF"
    readonly property color text: "#F2F5FF"
    readonly property color textMuted: "#A7B0C8"
    readonly property color error: "#FF6B6B"
    readonly property int radius: 12
    readonly property real focusedOutline: 1.4
}
