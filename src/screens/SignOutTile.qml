import QtQuick
import QtQuick.Controls
import Kivo.Ui

// "Sign Out": a red gradient tile, 66 px high and at most 320 wide.
FocusableTile {
    id: tile
    objectName: "signOutTile"
    Accessible.name: qsTr("Sign Out")
    height: 66
    radius: 16
    focusedScale: 1.02

    Rectangle {
        anchors.fill: parent
        radius: tile.radius
        gradient: Gradient {
            orientation: Gradient.Horizontal
            GradientStop { position: 0; color: Theme.danger }
            GradientStop { position: 1; color: Theme.dangerDeep }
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
