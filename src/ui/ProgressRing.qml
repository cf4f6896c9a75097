import QtQuick
import Kivo.Ui

// A three-quarter ring turning in steps: the progress indicator of images
// and pages.
Item {
    id: ring
    property real size: 24
    property real stroke: 2
    property color color: Theme.textMuted

    implicitWidth: size
    implicitHeight: size

    ProgressArc {
        anchors.fill: parent
        color: ring.color
        stroke: ring.stroke
    }
}
