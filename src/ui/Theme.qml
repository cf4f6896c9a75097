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
    readonly property color accent: "#E5484D"
    readonly property color textOnAccent: "white"
    readonly property color glowAccent: "#66E5484D"
    readonly property color glowAccentClear: "#00E5484D"
    readonly property color glowSecondary: "#668C4DFF"
    readonly property color glowSecondaryClear: "#008C4DFF"
    // The glow under a focused tile: the accent at 35 %.
    readonly property color focusGlow: "#59E5484D"
    readonly property color clear: "transparent"
    // Cards and their pieces.
    readonly property color imagePlaceholder: Qt.rgba(1, 1, 1, 0.05)
    readonly property color badgeNeutral: Qt.rgba(1, 1, 1, 0.16)
    readonly property color badgeDanger: "#D92D2D"
    readonly property color liveRed: "#FF4545"
    readonly property color warningAmber: "#FFB020"
    readonly property color cardShade: Qt.rgba(0, 0, 0, 0.86)
    readonly property color cardShadeClear: Qt.rgba(0, 0, 0, 0)
    readonly property color cardShadeSoft: Qt.rgba(0, 0, 0, 0.35)
    readonly property color frost: Qt.rgba(1, 1, 1, 0.07)
    readonly property color frostOpaque: Qt.rgba(0.09, 0.12, 0.2, 0.94)
    readonly property color shadow: Qt.rgba(0, 0, 0, 0.5)
    readonly property color chipBackground: Qt.rgba(0, 0, 0, 0.55)
    readonly property color panel: Qt.rgba(0.043, 0.075, 0.149, 0.82)
    readonly property color hairline: Qt.rgba(1, 1, 1, 0.1)
    readonly property color hairlineFaint: Qt.rgba(1, 1, 1, 0.08)
    readonly property color scrim: Qt.rgba(0, 0, 0, 0.6)
    readonly property color fieldFill: Qt.rgba(1, 1, 1, 0.06)
    readonly property color fieldBorder: Qt.rgba(1, 1, 1, 0.14)
    readonly property color snackSurface: "#1A2440"
    // The shell's backdrop, panels and sidebar entries.
    readonly property color shellGradientStart: "#0A0E22"
    readonly property color shellGradientMiddle: "#120A26"
    readonly property color shellGradientEnd: "#04060F"
    readonly property color pagePanel: Qt.rgba(1, 1, 1, 0.035)
    readonly property color entryIdle: Qt.rgba(1, 1, 1, 0.04)
    readonly property color entrySelected: Qt.rgba(1, 1, 1, 0.12)
    readonly property color accentDeep: "#9E1C35"
    // The players: black behind the picture, white on it, the controls'
    // veil, the seek label's box, the slider's track, the live bar's shade.
    readonly property color videoBackground: "black"
    readonly property color textOnVideo: "white"
    readonly property color textDim: "#7C86A0"
    readonly property color videoVeil: Qt.rgba(0, 0, 0, 0.45)
    readonly property color seekIndicatorBox: Qt.rgba(0, 0, 0, 0.74)
    readonly property color sliderTrack: Qt.rgba(1, 1, 1, 0.3)
    readonly property color liveBarShade: Qt.rgba(0, 0, 0, 0.87)
    // Server rows: a locked row is dimmer.
    readonly property color serverRow: Qt.rgba(1, 1, 1, 0.07)
    readonly property color serverRowLocked: Qt.rgba(1, 1, 1, 0.03)
    readonly property color serverRowBorder: Qt.rgba(1, 1, 1, 0.14)
    readonly property color serverRowBorderLocked: Qt.rgba(1, 1, 1, 0.06)
    readonly property color serverBadge: Qt.rgba(1, 1, 1, 0.12)
    // The feed chooser's options: a dark gradient.
    readonly property color feedOptionTop: Qt.rgba(0.12, 0.15, 0.25, 0.95)
    readonly property color feedOptionBottom: Qt.rgba(0.05, 0.07, 0.13, 0.95)
    // The live centre's "Live Now" pill.
    readonly property color liveNowPill: Qt.rgba(1, 0.27, 0.27, 0.14)
    // The live centre's event tiles and their tonal play button.
    readonly property color liveTile: Qt.rgba(1, 1, 1, 0.05)
    readonly property color liveTileBorder: Qt.rgba(1, 1, 1, 0.09)
    readonly property color tonalButton: Qt.rgba(0.9, 0.28, 0.3, 0.2)
    // Destructive actions ("Sign Out"): a red gradient, white text.
    readonly property color danger: "#E53935"
    readonly property color dangerDeep: "#A3181C"
    // The account page's status pills: neutral, and the accent's tint.
    readonly property color pill: Qt.rgba(1, 1, 1, 0.1)
    readonly property color pillAccent: Qt.rgba(0.9, 0.28, 0.3, 0.24)
    // A chosen option: a tinted fill under an accent border.
    readonly property color optionChosen: Qt.rgba(0.9, 0.28, 0.3, 0.12)
    readonly property int radius: 12
    readonly property real focusedOutline: 1.4
}
