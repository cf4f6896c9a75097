import QtQuick
import QtQuick.Controls
import Kivo.Ui
import Kivo.Playback
import Kivo.Screens

// "Are you still watching?" over the paused picture, once the countdown
// played on several episodes with no key pressed: "Continue Watching" plays
// the next episode, "Back" leaves the player. Two focus stops, Left and
// Right between them; the focus starts on "Continue Watching".
FocusScope {
    id: prompt
    objectName: "stillWatchingPrompt"
    required property UpNext upNext

    visible: upNext.stillWatchingShown

    Rectangle {
        anchors.fill: parent
        color: Theme.scrim
        // Clicks stay off the controls behind.
        MouseArea {
            anchors.fill: parent
            acceptedButtons: Qt.AllButtons
        }
    }

    function takeFocus() {
        continueButton.forceActiveFocus()
    }

    // Nothing reaches the player behind it: Left and Right move between the
    // answers, Back answers "Back".
    Keys.onPressed: (event) => {
        if (event.key === Qt.Key_Left)
            continueButton.forceActiveFocus()
        else if (event.key === Qt.Key_Right)
            backButton.forceActiveFocus()
        else if (event.key === Qt.Key_Escape || event.key === Qt.Key_Back)
            prompt.upNext.stopWatching()
        event.accepted = true
    }

    Column {
        anchors.centerIn: parent
        spacing: 28

        Label {
            anchors.horizontalCenter: parent.horizontalCenter
            text: qsTr("Are you still watching?")
            color: Theme.textOnVideo
            font.pixelSize: 34
            font.weight: Font.DemiBold
        }
        Label {
            anchors.horizontalCenter: parent.horizontalCenter
            text: qsTr("Up next: %1").arg(prompt.upNext.heading)
            color: Theme.textMuted
            font.pixelSize: 18
        }
        Row {
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 16
            DetailButton {
                id: continueButton
                objectName: "stillWatchingContinue"
                filled: true
                glyph: Icons.play
                text: qsTr("Continue Watching")
                onSelected: prompt.upNext.keepWatching()
            }
            DetailButton {
                id: backButton
                objectName: "stillWatchingBack"
                glyph: Icons.arrowBack
                text: qsTr("Back")
                onSelected: prompt.upNext.stopWatching()
            }
        }
    }
}
