import QtQuick
import Kivo.Ui
import Kivo.Catalog

// A live event or channel, always 16:9: a focus stop that emits selected()
// when chosen.
FocusableTile {
    id: card

    required property contentSummary summary

    solid: true
    Accessible.name: summary.accessibleName
    implicitWidth: 320
    implicitHeight: width * 9 / 16

    LiveEventFace {
        anchors.fill: parent
        radius: card.radius
        summary: card.summary
    }
}
