import QtQuick
import QtQuick.Controls
import Kivo.Ui
import Kivo.Playback

// One movie, adult title or episode full-window: the picture (or the
// progress indicator, or the error) on black, the seek indicator, the
// controls overlay and a back button. Pushed with its request:
//
//     Routes.push(Pages.component("OnDemandPlayerScreen.qml"), {request: controller.playerRequest(...)})
//
// Everything it shows and decides is the OnDemandPlayer's; the page forwards
// keys, taps and the slider, and leaves when the player asks.
Rectangle {
    id: screen
    objectName: "onDemandPlayerScreen"
    color: Theme.videoBackground

    required property playerRequest request
    readonly property OnDemandPlayer player: logic

    OnDemandPlayer {
        id: logic
        objectName: "player"
        request: screen.request
        surface: videoBox
        onLeaveRequested: Routes.pop()
        onNoticeRequested: (text, durationMs) => AppSnackBar.bar.showMessage(text, durationMs)
        onFocusRequested: focusNode.takeFocus()
        onTrackChooserRequested: trackSheet.open()
    }

    // After the first frame the focus node takes the focus.
    Component.onCompleted: Qt.callLater(focusNode.takeFocus)  // qmllint disable type
    // The page's pop begins: the player stops (and leaves the session bus)
    // now, not once the exit animation has run.
    StackView.onDeactivating: if (StackView.index >= StackView.view.depth) logic.close()

    // Holds the keyboard focus of the page itself (not a focus scope: a
    // control of the overlay focused with Tab does not count as the node
    // having it). The route host first focuses the back chip; the node takes
    // the focus over after the first frame.
    Item {
        id: focusNode
        objectName: "mediaPlaybackFocus"
        anchors.fill: parent
        focus: true

        // Not while Up next's card or question holds it.
        function takeFocus() {
            if (!activeFocus && !logic.upNext.cardShown && !logic.upNext.stillWatchingShown)
                forceActiveFocus()
        }

        // The player's keys; every other key passes on. Keys a focused
        // control of the overlay does not take (Enter on a button) reach
        // here too, so they play and pause.
        Keys.onPressed: (event) => { event.accepted = logic.handleKey(event.key) }

        // The picture: as large as the area allows at the video's aspect
        // ratio, centred on black.
        Item {
            id: videoBox
            objectName: "videoBox"
            // An error shows its message instead of the picture.
            visible: logic.errorMessage.length === 0
            readonly property real ratio: logic.aspectRatio > 0 ? logic.aspectRatio : 16 / 9
            anchors.centerIn: parent
            width: Math.min(parent.width, parent.height * ratio)
            height: width / ratio
        }
        // Windowed, the picture's corners are rounded (3 px): a black ring
        // just outside the box covers them. Full screen, edge to edge.
        Rectangle {
            anchors.fill: videoBox
            anchors.margins: -4
            visible: !logic.fullscreen
            color: Theme.clear
            radius: 7
            border.width: 4
            border.color: Theme.videoBackground
        }

        // One tap shows or hides the controls, a double tap plays or pauses;
        // the player tells them apart.
        TapHandler {
            onTapped: logic.tap()
        }

        Column {
            anchors.centerIn: parent
            spacing: 16
            visible: logic.busy
            PlayerSpinner {
                objectName: "playerBusy"
                anchors.horizontalCenter: parent.horizontalCenter
            }
            Label {
                objectName: "unlockingText"
                anchors.horizontalCenter: parent.horizontalCenter
                visible: logic.unlockingShown
                text: qsTr("Unlocking stream…")
                color: Theme.textMuted
            }
        }

        Label {
            objectName: "playerError"
            anchors.centerIn: parent
            width: Math.min(implicitWidth, parent.width - 64)
            visible: logic.errorMessage.length > 0
            text: logic.errorMessage
            color: Theme.textMuted
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
        }

        SeekIndicator {
            anchors.centerIn: parent
            label: logic.seekLabel
        }

        PlayerControlsOverlay {
            anchors.fill: parent
            visible: logic.overlayShown
            player: logic
            onTracksRequested: trackSheet.open()
        }

        UpNextCard {
            id: upNextCard
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            anchors.rightMargin: 32
            anchors.bottomMargin: logic.overlayShown ? 120 : 32
            upNext: logic.upNext
        }
        StillWatchingPrompt {
            id: stillWatching
            anchors.fill: parent
            upNext: logic.upNext
        }
        Connections {
            target: logic.upNext
            function onFocusWanted() {
                // (Not out of the track chooser: the card waits for it to close.)
                if (trackSheet.opened)
                    return
                if (logic.upNext.cardShown)
                    upNextCard.forceActiveFocus()
                else if (logic.upNext.stillWatchingShown)
                    stillWatching.takeFocus()
            }
            // The card or the question goes: the keys are the player's again.
            function onFocusReleased() {
                if (upNextCard.activeFocus || stillWatching.activeFocus)
                    focusNode.forceActiveFocus()
            }
        }

        // The overlay has its own back button in this corner.
        BackChip {
            objectName: "backChip"
            x: 16; y: 16
            visible: !logic.overlayShown
            onClicked: logic.leave()
        }
    }

    TrackChooserSheet {
        id: trackSheet
        anchors.fill: parent
        tracks: logic.tracks
        onClosed: {
            if (logic.upNext.cardShown)
                upNextCard.forceActiveFocus()
            else if (logic.upNext.stillWatchingShown)
                stillWatching.takeFocus()
        }
    }
}
