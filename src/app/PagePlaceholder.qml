import QtQuick
import Kivo.Ui

// A page whose screen is still to come: its title, as a focus stop that
// does nothing when selected, and whatever real actions it is given.
Item {
    id: page
    objectName: "pagePlaceholder"
    property string title
    default property alias actions: actionColumn.data

    Column {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.margins: 8
        spacing: 24

        FocusableTile {
            objectName: "pageHeading"
            width: heading.implicitWidth + 24
            height: heading.implicitHeight + 16
            radius: 12
            focusedScale: 1
            selectable: false
            SectionHeading {
                id: heading
                anchors.centerIn: parent
                title: page.title
            }
        }
        Column {
            id: actionColumn
            spacing: 12
        }
    }
}
