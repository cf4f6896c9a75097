import QtQuick
import Kivo.Ui

// The face of a poster card: the poster, its badges top left, the title and
// the year and rating line at the bottom over a darkening gradient, drawn
// as one picture (CardFace); while the poster loads, a small progress ring.
CardFace {
    id: face

    objectName: "poster"

    Loader {
        anchors.centerIn: parent
        active: face.loading
        sourceComponent: ProgressRing {
            objectName: "imageProgress"
            size: 24
            stroke: 2
        }
    }
}
