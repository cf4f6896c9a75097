pragma ComponentBehavior: Bound
import QtQuick
import Kivo.Ui

// The players' progress indicator: eight dots round a circle, the bright one
// stepping on ten times a second. It steps rather than spins so that the
// window redraws ten times a second, not at every vertical refresh, while an
// engine is starting beside it.
Item {
    id: spinner
    property bool running: visible
    property int step: 0
    readonly property int dots: 8

    implicitWidth: 44
    implicitHeight: 44

    Timer {
        interval: 100
        repeat: true
        running: spinner.running
        onTriggered: spinner.step = (spinner.step + 1) % spinner.dots
    }

    Repeater {
        model: spinner.dots
        Rectangle {
            required property int index
            readonly property real angle: 2 * Math.PI * index / spinner.dots
            // How far this dot trails the bright one.
            readonly property int behind: (spinner.step - index + spinner.dots) % spinner.dots
            width: 7; height: 7; radius: 3.5
            x: spinner.width / 2 + (spinner.width / 2 - width) * Math.sin(angle) - width / 2
            y: spinner.height / 2 - (spinner.height / 2 - height) * Math.cos(angle) - height / 2
            color: Theme.textOnVideo
            opacity: Math.max(0.2, 1 - behind * 0.2)
        }
    }
}
