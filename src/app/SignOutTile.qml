import QtQuick
import QtQuick.Controls
import Kivo.Ui
import Kivo.App

// Signs the viewer out at once; the gate then shows the login screen.
FocusableTile {
    id: tile
    objectName: "signOutTile"
    width: 320
    height: 66
    radius: 16
    onSelected: App.session.logout()

    Rectangle {
        anchors.fill: parent
        radius: tile.radius
        gradient: Gradient {
            orientation: Gradient.Horizontal
            GradientStop { position: 0; color: Theme.accent }
            GradientStop { position: 1; color: Theme.accentDeep }
        }
        Label {
            anchors.centerIn: parent
            text: qsTr("Sign Out")
            color: Theme.textOnAccent
            font.pixelSize: 17
            font.bold: true
        }
    }
}
