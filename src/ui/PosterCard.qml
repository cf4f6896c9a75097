import QtQuick
import Kivo.Ui
import Kivo.Catalog

// A title as a poster (2:3 unless given another ratio): a focus stop that
// emits selected() when chosen.
FocusableTile {
    id: card

    required property contentSummary summary
    property real aspectRatio: 2 / 3

    solid: true
    Accessible.name: summary.accessibleName
    implicitWidth: 180
    implicitHeight: width / aspectRatio

    PosterFace {
        anchors.fill: parent
        radius: card.radius
        summary: card.summary
    }
}
