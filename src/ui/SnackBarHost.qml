import QtQuick
import QtQuick.Controls
import Kivo.Ui

// Shows the app's snack bar: floating at the bottom centre, above everything.
Item {
    id: host
    required property SnackBar bar
    anchors.fill: parent
    z: 1000

    Rectangle {
        id: card
        objectName: "snackBar"
        readonly property bool shown: host.bar && host.bar.visible
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: shown ? 32 : -height
        width: Math.min(parent.width - 48, row.implicitWidth + 40)
        height: row.implicitHeight + 24
        radius: 12
        color: Theme.snackSurface
        border.color: Theme.hairlineFaint
        opacity: shown ? 1 : 0
        visible: opacity > 0
        Behavior on opacity { NumberAnimation { duration: 150 } }
        Behavior on anchors.bottomMargin { NumberAnimation { duration: 150; easing.type: Easing.OutCubic } }

        Row {
            id: row
            anchors.centerIn: parent
            spacing: 20
            Label {
                objectName: "snackBarText"
                anchors.verticalCenter: parent.verticalCenter
                text: host.bar ? host.bar.text : ""
                color: Theme.text
                wrapMode: Text.WordWrap
                width: Math.min(implicitWidth, host.width - 220)
            }
            Button {
                objectName: "snackBarAction"
                anchors.verticalCenter: parent.verticalCenter
                visible: host.bar && host.bar.actionLabel.length > 0
                text: host.bar ? host.bar.actionLabel : ""
                flat: true
                palette.buttonText: Theme.primary
                // Reachable by arrow keys while it shows; select activates it.
                Keys.onReturnPressed: clicked()
                Keys.onEnterPressed: clicked()
                onClicked: host.bar.triggerAction()
            }
        }
    }
}
