import QtQuick
import QtQuick.Controls
import Kivo.Ui

// The label of a relative seek ("+10s • 01:05"), centred over the picture;
// it fades in and out and lets every pointer event through.
Item {
    id: indicator
    objectName: "seekIndicator"
    // Empty hides it.
    property string label
    // What shows while the box fades out after the label went.
    property string shownText

    implicitWidth: box.width
    implicitHeight: box.height
    enabled: false
    opacity: label.length > 0 ? 1 : 0
    visible: opacity > 0
    Behavior on opacity { NumberAnimation { duration: 140 } }
    onLabelChanged: if (label.length > 0) shownText = label

    Rectangle {
        id: box
        anchors.centerIn: parent
        width: text.implicitWidth + 36
        height: text.implicitHeight + 24
        radius: 14
        color: Theme.seekIndicatorBox
        Label {
            id: text
            objectName: "seekIndicatorText"
            anchors.centerIn: parent
            text: indicator.shownText
            color: Theme.textOnVideo
            font.pixelSize: 18
            font.weight: Font.DemiBold
        }
    }
}
