import QtQuick
import Kivo.Ui

// A spinning three-quarter ring: the progress indicator of images and pages.
Item {
    id: ring
    property real size: 24
    property real stroke: 2
    property color color: Theme.textMuted

    implicitWidth: size
    implicitHeight: size

    Canvas {
        id: arc
        anchors.fill: parent
        onPaint: {
            const context = getContext("2d");
            context.reset();
            context.lineWidth = ring.stroke;
            context.strokeStyle = ring.color;
            context.lineCap = "round";
            context.beginPath();
            context.arc(width / 2, height / 2, (Math.min(width, height) - ring.stroke) / 2, 0, Math.PI * 1.5);
            context.stroke();
        }
        RotationAnimator on rotation {
            from: 0
            to: 360
            duration: 900
            loops: Animation.Infinite
            running: ring.visible
        }
    }
}
