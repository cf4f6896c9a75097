import QtQuick
import QtQuick.Controls
import Kivo.Ui
import Kivo.Playback

// Up next over the end of an episode: the next episode's picture, heading
// and title with the countdown, in the picture's lower right corner. One
// focus stop: Select (Enter, Return) plays the episode now, Back (Escape,
// Backspace) dismisses the card; other keys pass on to the player (Space
// pauses, and a paused card's countdown waits).
// A click plays too. Everything it shows is the player's UpNext.
Item {
    id: card
    objectName: "upNextCard"
    required property UpNext upNext

    visible: upNext.cardShown
    width: 400
    height: 132
    activeFocusOnTab: visible
    Accessible.role: Accessible.Button
    Accessible.name: qsTr("Up next: %1, %2").arg(upNext.heading).arg(upNext.nextTitle)

    Keys.onPressed: (event) => {
        switch (event.key) {
        case Qt.Key_Return:
        case Qt.Key_Enter:
        case Qt.Key_Select:
            card.upNext.playNow()
            event.accepted = true
            break
        case Qt.Key_Escape:
        case Qt.Key_Back:
        case Qt.Key_Backspace:
            card.upNext.dismiss()
            event.accepted = true
            break
        }
    }

    Rectangle {
        id: face
        anchors.fill: parent
        radius: Theme.radius
        color: Theme.frostOpaque
        border.color: card.activeFocus ? Theme.accent : Theme.hairline
        border.width: card.activeFocus ? 3 : 1
    }

    Row {
        anchors.fill: parent
        anchors.margins: 14
        spacing: 14

        Item {
            width: 168
            height: parent.height
            RemoteImage {
                anchors.fill: parent
                source: card.upNext.imageUrl
            }
            // The countdown drains along the picture's foot.
            Rectangle {
                anchors.left: parent.left
                anchors.bottom: parent.bottom
                height: 4
                width: parent.width * card.upNext.secondsLeft / 10
                color: Theme.accent
                Behavior on width { NumberAnimation { duration: 1000 } }
            }
        }

        Column {
            width: parent.width - 168 - parent.spacing
            anchors.verticalCenter: parent.verticalCenter
            spacing: 4
            Label {
                text: qsTr("Up Next")
                color: Theme.textMuted
                font.pixelSize: 13
                font.weight: Font.DemiBold
                font.capitalization: Font.AllUppercase
            }
            Label {
                objectName: "upNextHeading"
                width: parent.width
                text: card.upNext.heading
                color: Theme.textOnVideo
                font.pixelSize: 19
                font.weight: Font.DemiBold
                elide: Text.ElideRight
            }
            Label {
                width: parent.width
                text: card.upNext.nextTitle
                color: Theme.textOnVideo
                font.pixelSize: 15
                elide: Text.ElideRight
            }
            Label {
                objectName: "upNextCountdown"
                text: card.upNext.countdownText
                color: Theme.textMuted
                font.pixelSize: 13
            }
        }
    }

    TapHandler {
        onTapped: card.upNext.playNow()
    }
}
