pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Kivo.Ui
import Kivo.Playback

// "Audio & Subtitles": the stream's audio tracks and its subtitle tracks
// ("Off" first) side by side, as the player publishes them; the selected one
// of each carries a check mark. Choosing a row selects it at once (and the
// player remembers it for the series or film); the sheet stays for the
// other column until Escape, Back or a click outside. The focus starts on
// the selected audio track and goes back to whatever opened the sheet.
//
//     TrackChooserSheet { id: trackSheet; anchors.fill: parent; tracks: logic.tracks }
//     trackSheet.open()
ChooserSheet {
    id: sheet
    objectName: "trackChooserSheet"
    // The player's tracks (none yet: nothing to list).
    property TrackChooser tracks: null
    centred: true
    panelWidth: 760
    contentHeight: body.implicitHeight

    function open() {
        show()
        Qt.callLater(sheet.focusSelected)  // qmllint disable type
    }
    function focusSelected() {
        if (!sheet.tracks)
            return
        const list = sheet.tracks.audio.count > 0 ? audioList : subtitleList
        const model = list === audioList ? sheet.tracks.audio : sheet.tracks.subtitles
        const row = list.itemAtIndex(Math.max(0, model.selectedRow))
        if (row)
            row.forceActiveFocus()
    }

    Column {
        id: body
        width: sheet.innerWidth
        spacing: 16

        Label {
            text: qsTr("Audio & Subtitles")
            color: Theme.text
            font.pixelSize: 22
            font.bold: true
        }
        Row {
            id: columns
            readonly property real columnWidth: (width - spacing) / 2
            width: parent.width
            spacing: 24
            Column {
                width: columns.columnWidth
                spacing: 8
                Label {
                    text: qsTr("Audio")
                    color: Theme.textMuted
                    font.pixelSize: 15
                    font.weight: Font.DemiBold
                }
                TrackList {
                    id: audioList
                    objectName: "audioTrackList"
                    width: columns.columnWidth
                    model: sheet.tracks ? sheet.tracks.audio : null
                    onChosen: (row) => { if (sheet.tracks) sheet.tracks.chooseAudio(row) }
                }
            }
            Column {
                width: columns.columnWidth
                spacing: 8
                Label {
                    text: qsTr("Subtitles")
                    color: Theme.textMuted
                    font.pixelSize: 15
                    font.weight: Font.DemiBold
                }
                TrackList {
                    id: subtitleList
                    objectName: "subtitleTrackList"
                    width: columns.columnWidth
                    model: sheet.tracks ? sheet.tracks.subtitles : null
                    onChosen: (row) => { if (sheet.tracks) sheet.tracks.chooseSubtitle(row) }
                }
            }
        }
    }
}
