import QtQuick
import Kivo.Ui

// An error, centred: an amber error icon and the error's text beneath it.
Item {
    id: view

    property string text

    implicitWidth: column.implicitWidth
    implicitHeight: column.implicitHeight

    Column {
        id: column
        anchors.centerIn: parent
        width: Math.min(view.width > 0 ? view.width - 48 : 480, 560)
        spacing: 16

        Icon {
            anchors.horizontalCenter: parent.horizontalCenter
            glyph: Icons.error
            size: 48
            color: Theme.warningAmber
        }
        Text {
            objectName: "errorText"
            width: parent.width
            text: view.text
            color: Theme.text
            font.pixelSize: 15
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
        }
    }
}
