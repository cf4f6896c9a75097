import QtQuick
import Kivo.Ui
import Kivo.Catalog

// A title in a grid or row: drawn as a live card (always 16:9, whatever
// `aspectRatio` says) when it is live, else as a poster at `aspectRatio`.
// Its height follows from its width unless set. One focus stop, scale 1.02,
// emitting selected() when chosen.
//
// As the delegate of a view over a ContentSummaryListModel, the role
// "summary" fills `summary`. On Qt 6.4 the delegate must then declare no
// required properties of its own (a view that sees any leaves the card's
// unset). What a selection needs (kind, slug, id) is in `summary`.
FocusableTile {
    id: card

    required property contentSummary summary
    property real aspectRatio: 2 / 3
    readonly property real shownRatio: summary.isLive ? 16 / 9 : aspectRatio
    readonly property Item face: faceLoader.item as Item

    solid: true
    Accessible.name: summary.accessibleName
    implicitWidth: 180
    implicitHeight: width / shownRatio

    Loader {
        id: faceLoader
        anchors.fill: parent
        sourceComponent: card.summary.isLive ? liveFace : posterFace
    }

    // A Loader gives its item a context of its own, so these components
    // read the card by id (a bound component cannot be loaded on Qt 6.4).
    // qmllint disable unqualified
    Component {
        id: posterFace
        PosterFace {
            radius: card.radius
            summary: card.summary
        }
    }
    Component {
        id: liveFace
        LiveEventFace {
            radius: card.radius
            summary: card.summary
        }
    }
    // qmllint enable unqualified
}
