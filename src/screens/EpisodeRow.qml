import QtQuick
import Kivo.Ui

// One episode: its image (else the series poster) under a dark gradient,
// "Episode N" and its title at the bottom left. Chosen only when playable;
// an episode without sources still takes focus.
FocusableTile {
    id: tile

    property string heading
    property string episodeTitle
    property string imageUrl
    property bool playable: true

    signal chosen

    radius: 12
    onSelected: if (playable) tile.chosen()
    Accessible.name: heading + ", " + episodeTitle

    RoundedClip {
        anchors.fill: parent
        radius: tile.radius

        RemoteImage {
            anchors.fill: parent
            source: tile.imageUrl
        }
        Rectangle {
            anchors.fill: parent
            gradient: Gradient {
                GradientStop { position: 0.35; color: Theme.cardShadeClear }
                GradientStop { position: 1; color: Theme.cardShade }
            }
        }
    }
    Column {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 12
        spacing: 2
        Text {
            text: tile.heading
            color: Theme.textMuted
            font.pixelSize: 12
            font.weight: Font.DemiBold
        }
        Text {
            width: parent.width
            text: tile.episodeTitle
            color: Theme.text
            font.pixelSize: 15
            font.weight: Font.DemiBold
            elide: Text.ElideRight
        }
    }
}
