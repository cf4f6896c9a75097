import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kivo.Ui
import Kivo.Playback

// The on-demand player's controls over the whole picture: back and title on
// top, the progress slider and the play/pause, time and full-screen row at
// the bottom, on a dark veil. It shows what the player publishes and calls
// its operations.
Rectangle {
    id: overlay
    objectName: "playerControls"
    required property OnDemandPlayer player

    // The track button: the screen opens its track chooser.
    signal tracksRequested()

    color: Theme.videoVeil

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 24
        spacing: 12

        RowLayout {
            Layout.fillWidth: true
            spacing: 12
            PlayerButton {
                objectName: "controlsBack"
                glyph: Icons.arrowBack
                toolTipText: qsTr("Back")
                onClicked: overlay.player.leave()
            }
            Label {
                objectName: "controlsTitle"
                Layout.fillWidth: true
                text: overlay.player.title
                color: Theme.textOnVideo
                font.pixelSize: 26
                font.weight: Font.DemiBold
                elide: Text.ElideRight
            }
        }

        Item { Layout.fillHeight: true }

        Slider {
            id: slider
            objectName: "progressSlider"
            Layout.fillWidth: true
            // Mouse only: the arrows seek through the player's keys.
            focusPolicy: Qt.NoFocus
            from: 0
            to: overlay.player.durationMs > 0 ? overlay.player.durationMs : 1
            value: overlay.player.durationMs > 0 ? Math.min(Math.max(overlay.player.displayPositionMs, 0), to) : 0
            live: true
            onPressedChanged: {
                if (pressed)
                    overlay.player.beginDrag()
                else
                    overlay.player.endDrag(Math.round(value))
            }
            onMoved: overlay.player.dragTo(Math.round(value))

            background: Item {
                x: slider.leftPadding
                y: slider.topPadding + slider.availableHeight / 2 - height / 2
                width: slider.availableWidth
                height: 4
                Rectangle { anchors.fill: parent; radius: 2; color: Theme.sliderTrack }
                Rectangle {
                    width: slider.visualPosition * parent.width
                    height: parent.height
                    radius: 2
                    color: Theme.textOnVideo
                }
            }
            handle: Rectangle {
                x: slider.leftPadding + slider.visualPosition * (slider.availableWidth - width)
                y: slider.topPadding + slider.availableHeight / 2 - height / 2
                width: 14; height: 14; radius: 7
                color: Theme.textOnVideo
            }
        }

        RowLayout {
            Layout.fillWidth: true
            spacing: 0
            PlayerButton {
                objectName: "playPauseButton"
                glyph: overlay.player.playing ? Icons.pause : Icons.play
                toolTipText: overlay.player.playing ? qsTr("Pause") : qsTr("Play")
                size: 42
                onClicked: overlay.player.togglePlayPause()
            }
            Label {
                objectName: "positionText"
                Layout.leftMargin: 12
                text: overlay.player.positionText
                color: Theme.textMuted
            }
            Label {
                text: qsTr(" / ")
                color: Theme.textDim
            }
            Label {
                objectName: "durationText"
                text: overlay.player.durationText
                color: Theme.textMuted
            }
            Item { Layout.fillWidth: true }
            PlayerButton {
                objectName: "tracksButton"
                visible: overlay.player.tracks !== null && overlay.player.tracks.available
                glyph: Icons.subtitles
                toolTipText: qsTr("Audio & Subtitles")
                onClicked: overlay.tracksRequested()
            }
            PlayerButton {
                objectName: "fullscreenButton"
                glyph: overlay.player.fullscreen ? Icons.fullscreenExit : Icons.fullscreen
                toolTipText: overlay.player.fullscreen ? qsTr("Exit fullscreen") : qsTr("Enter fullscreen")
                onClicked: overlay.player.toggleFullscreen()
            }
        }
    }
}
