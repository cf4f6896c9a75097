import QtQuick
import Kivo.Ui

// A section's title in a semi-bold heading style and, when given, a dimmed
// subtitle 8 units beneath it.
Column {
    property alias title: titleText.text
    property alias subtitle: subtitleText.text

    spacing: 8

    Text {
        id: titleText
        objectName: "headingTitle"
        color: Theme.text
        font.pixelSize: 22
        font.weight: Font.DemiBold
    }
    Text {
        id: subtitleText
        objectName: "headingSubtitle"
        visible: text.length > 0
        color: Theme.textMuted
        font.pixelSize: 14
    }
}
