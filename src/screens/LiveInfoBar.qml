import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kivo.Ui

// The live player's strip across the top of the picture: back, the event's
// title, league and time line, play/pause and full screen. No progress and
// no times: a live stream has neither.
Rectangle {
    id: bar
    objectName: "liveInfoBar"
    required property string title
    property string leagueTitle
    // "Live now", or the match time (see liveTimeLine in C++).
    required property string timeLine
    property bool playing
    property bool fullscreen
    // The stream has tracks to choose from.
    property bool hasTracks

    signal back()
    signal chooseTracks()
    signal togglePlayPause()
    signal toggleFullscreen()

    implicitHeight: row.implicitHeight + 16 + 12
    gradient: Gradient {
        GradientStop { position: 0; color: Theme.liveBarShade }
        GradientStop { position: 0.6; color: Theme.clear }
    }

    RowLayout {
        id: row
        anchors { left: parent.left; right: parent.right; top: parent.top }
        anchors.leftMargin: 16; anchors.rightMargin: 16; anchors.topMargin: 16
        spacing: 12

        PlayerButton {
            objectName: "liveBack"
            glyph: Icons.arrowBack
            round: true
            size: 44
            toolTipText: qsTr("Back")
            onClicked: bar.back()
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 0
            Label {
                Layout.fillWidth: true
                text: bar.title
                color: Theme.textOnVideo
                font.bold: true
                font.pixelSize: 20
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
            }
            Label {
                Layout.fillWidth: true
                Layout.topMargin: 8
                visible: bar.leagueTitle.length > 0
                text: bar.leagueTitle
                color: Theme.textMuted
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
            }
            Label {
                objectName: "liveTimeLine"
                Layout.fillWidth: true
                Layout.topMargin: 8
                text: bar.timeLine
                color: Theme.textDim
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
            }
        }
        PlayerButton {
            objectName: "livePlayPause"
            glyph: bar.playing ? Icons.pause : Icons.play
            toolTipText: bar.playing ? qsTr("Pause") : qsTr("Play")
            round: true
            size: 44
            onClicked: bar.togglePlayPause()
        }
        PlayerButton {
            objectName: "liveTracks"
            visible: bar.hasTracks
            glyph: Icons.subtitles
            toolTipText: qsTr("Audio & Subtitles")
            round: true
            size: 44
            onClicked: bar.chooseTracks()
        }
        PlayerButton {
            objectName: "liveFullscreen"
            glyph: bar.fullscreen ? Icons.fullscreenExit : Icons.fullscreen
            toolTipText: bar.fullscreen ? qsTr("Exit fullscreen") : qsTr("Enter fullscreen")
            round: true
            size: 44
            onClicked: bar.toggleFullscreen()
        }
    }
}
