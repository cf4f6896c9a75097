import QtQuick
import QtQuick.Controls
import Kivo.Ui
import Kivo.Playback

// One feed of a live event full-window: the picture on black with the
// information bar, progress while starting or buffering (with the retry
// notice under it while reconnecting), or a final message with "Go Back".
// Pushed with the feed chooser's choice:
//
//     Routes.push(Pages.component("LivePlayerScreen.qml"), {request: choice})
//
// The route keeps the event fresh and decides; the page lays out what the
// player publishes, forwards keys and taps, and leaves when it asks.
Rectangle {
    id: screen
    objectName: "livePlayerScreen"
    color: Theme.videoBackground

    required property liveRequest request
    readonly property LivePlayer player: route.player
    readonly property bool busy: player === null || player.busy
    readonly property bool failedView: route.errorMessage.length > 0 || (player !== null && player.failed)

    LivePlayerRoute {
        id: route
        request: screen.request
    }

    Binding {
        target: screen.player
        property: "surface"
        value: videoBox
        when: screen.player !== null
    }
    Connections {
        target: screen.player
        function onLeaveRequested() { Routes.pop() }
        function onNoticeRequested(text: string, durationMs: int) {
            AppSnackBar.bar.hide()
            AppSnackBar.bar.showMessage(text, durationMs)
        }
        function onFocusRequested() { focusNode.takeFocus() }
        function onTrackChooserRequested() { trackSheet.open() }
        // A final message: "Go Back" takes the focus.
        function onStateChanged() {
            if (screen.player.failed)
                focusNode.takeFocus()
        }
    }

    // After the first frame the focus node takes the focus.
    Component.onCompleted: Qt.callLater(focusNode.takeFocus)  // qmllint disable type
    // The page's pop begins: the stream stops now, not once the exit
    // animation has run.
    StackView.onDeactivating: if (StackView.index >= StackView.view.depth && screen.player) screen.player.close()

    Item {
        id: focusNode
        objectName: "livePlayerFocus"
        anchors.fill: parent
        focus: true

        // The final message keeps "Go Back" focused.
        function takeFocus() {
            if (screen.player !== null && screen.player.failed)
                goBack.forceActiveFocus()
            else if (!activeFocus)
                forceActiveFocus()
        }
        function leave() {
            if (screen.player)
                screen.player.leave()
            else
                Routes.pop()
        }

        // The player's keys; every other key passes on.
        Keys.onPressed: (event) => {
            if (screen.player)
                event.accepted = screen.player.handleKey(event.key)
            else if (event.key === Qt.Key_Escape || event.key === Qt.Key_Back) {
                event.accepted = true
                Routes.pop()
            }
        }

        // The picture: covering a box of the video's aspect ratio, centred.
        Item {
            id: videoBox
            objectName: "videoBox"
            visible: !screen.failedView
            readonly property real ratio: screen.player && screen.player.aspectRatio > 0 ? screen.player.aspectRatio
                                                                                           : 16 / 9
            anchors.centerIn: parent
            width: Math.min(parent.width, parent.height * ratio)
            height: width / ratio
        }
        // Windowed, the picture's corners are rounded; full screen, edge to edge.
        Rectangle {
            anchors.fill: videoBox
            anchors.margins: -4
            visible: screen.player !== null && !screen.player.fullscreen && videoBox.visible
            color: Theme.clear
            radius: 7
            border.width: 4
            border.color: Theme.videoBackground
        }

        // One tap shows or hides the bar, a double tap plays or pauses; the
        // player tells them apart.
        TapHandler {
            onTapped: if (screen.player) screen.player.tap()
        }

        Column {
            anchors.centerIn: parent
            width: parent.width - 64
            spacing: 12
            visible: !screen.failedView
                     && (screen.busy || !screen.player.hasVideoView)
            PlayerSpinner {
                objectName: "livePlayerBusy"
                anchors.horizontalCenter: parent.horizontalCenter
            }
            Label {
                objectName: "liveRetryNotice"
                width: parent.width
                visible: screen.player !== null && screen.player.retrying
                text: screen.player ? screen.player.message : ""
                color: Theme.textMuted
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.WordWrap
            }
        }

        // The lookup of the event failed: its error instead of the player.
        ErrorMessageView {
            objectName: "liveEventError"
            anchors.fill: parent
            visible: route.errorMessage.length > 0
            text: route.errorMessage
        }

        // A final message: why, and the way back.
        Column {
            objectName: "liveFailure"
            anchors.centerIn: parent
            width: parent.width - 64
            spacing: 0
            visible: route.errorMessage.length === 0 && screen.player !== null && screen.player.failed

            Icon {
                anchors.horizontalCenter: parent.horizontalCenter
                glyph: Icons.warning
                size: 56
                color: Theme.textMuted
            }
            Label {
                objectName: "liveMessage"
                width: parent.width
                topPadding: 12
                text: screen.player ? screen.player.message : ""
                color: Theme.textMuted
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.WordWrap
            }
            Item { width: 1; height: 16 }
            FocusableTile {
                id: goBack
                objectName: "liveGoBack"
                Accessible.name: qsTr("Go Back")
                anchors.horizontalCenter: parent.horizontalCenter
                width: Math.max(140, goBackLabel.implicitWidth + 48)
                height: 44
                radius: 22
                onSelected: focusNode.leave()

                Rectangle {
                    anchors.fill: parent
                    radius: 22
                    color: Theme.accent
                }
                Text {
                    id: goBackLabel
                    anchors.centerIn: parent
                    text: qsTr("Go Back")
                    color: Theme.textOnAccent
                    font.pixelSize: 15
                    font.weight: Font.DemiBold
                }
            }
        }

        LiveInfoBar {
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: parent.top
            visible: screen.player !== null && screen.player.infoBarShown && !screen.failedView
            title: screen.player ? screen.player.title : ""
            leagueTitle: screen.player ? screen.player.leagueTitle : ""
            timeLine: screen.player ? screen.player.timeLine : ""
            playing: screen.player !== null && screen.player.playing
            fullscreen: screen.player !== null && screen.player.fullscreen
            onBack: focusNode.leave()
            onTogglePlayPause: if (screen.player) screen.player.togglePlayPause()
            onToggleFullscreen: if (screen.player) screen.player.toggleFullscreen()
            hasTracks: screen.player !== null && screen.player.tracks.available
            onChooseTracks: if (screen.player) trackSheet.open()
        }

        // The bar has its own back button in this corner; busy, there is none.
        BackChip {
            objectName: "backChip"
            x: 16; y: 16
            visible: !screen.busy && !(screen.player !== null && screen.player.infoBarShown && !screen.failedView)
            onClicked: focusNode.leave()
        }
    }

    TrackChooserSheet {
        id: trackSheet
        anchors.fill: parent
        tracks: screen.player ? screen.player.tracks : null
    }
}
