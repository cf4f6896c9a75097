import QtQuick
import QtQuick.Controls
import Kivo.Ui
import Kivo.Screens
import Kivo.App

// The spinner turns only once the wait is long enough to see (a restore from
// the keychain usually ends within a few frames): until then the window
// draws one still frame instead of redrawing at the display's rate.
Rectangle {
    objectName: "preparingScreen"
    color: Theme.background
    Column {
        anchors.centerIn: parent
        spacing: 24
        BusyIndicator {
            id: spinner
            anchors.horizontalCenter: parent.horizontalCenter
            running: false
            Timer { interval: 300; running: true; onTriggered: spinner.running = true }
        }
        Label {
            anchors.horizontalCenter: parent.horizontalCenter
            text: qsTr("Preparing Kivo TV...")
            color: Theme.text
        }
    }
}
