import QtQuick
import Kivo.Ui

// A small label on a card: bold text on a rounded chip, a faint translucent
// white unless given another `color`.
Rectangle {
    property alias text: label.text

    implicitWidth: label.implicitWidth + 14
    implicitHeight: label.implicitHeight + 6
    radius: 6
    color: Theme.badgeNeutral

    Text {
        id: label
        anchors.centerIn: parent
        color: Theme.text
        font.pixelSize: 11
        font.weight: Font.Bold
        font.letterSpacing: 0.3
    }
}
