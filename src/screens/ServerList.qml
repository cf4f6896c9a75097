pragma ComponentBehavior: Bound
import QtQuick
import Kivo.Ui
import Kivo.Screens

// "Streaming Servers" of a title with two or more: one row per server, the
// locked ones dimmer with a lock; a note for free accounts.
Column {
    id: list

    required property DetailController controller
    function firstRow(): Item {
        return rows.itemAt(0)
    }

    signal chosen(int row)

    spacing: 12

    SectionHeading {
        title: qsTr("Streaming Servers")
    }
    Column {
        width: parent.width
        spacing: 10
        Traversal.group: true

        Repeater {
            id: rows
            model: list.controller.servers
            delegate: FocusableTile {
                id: row
                required property int index
                required property int number
                required property string label
                required property string detail
                required property bool locked

                objectName: "detailServer" + index
                Accessible.name: label
                Accessible.description: detail
                width: Math.min(list.width, 720)
                height: 64
                radius: 14
                onSelected: list.chosen(index)

                Rectangle {
                    anchors.fill: parent
                    radius: row.radius
                    color: row.locked ? Theme.serverRowLocked : Theme.serverRow
                    border.color: row.locked ? Theme.serverRowBorderLocked : Theme.serverRowBorder
                }
                Item {
                    anchors.fill: parent
                    opacity: row.locked ? 0.6 : 1
                    Rectangle {
                        id: badge
                        anchors.left: parent.left
                        anchors.leftMargin: 14
                        anchors.verticalCenter: parent.verticalCenter
                        width: 34
                        height: 34
                        radius: 9
                        color: Theme.serverBadge
                        Text {
                            anchors.centerIn: parent
                            text: row.number
                            color: Theme.text
                            font.pixelSize: 15
                            font.bold: true
                        }
                    }
                    Column {
                        anchors.left: badge.right
                        anchors.leftMargin: 14
                        anchors.right: mark.left
                        anchors.rightMargin: 14
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: 4
                        Text {
                            width: parent.width
                            text: row.label
                            color: Theme.text
                            font.pixelSize: 15
                            font.weight: Font.DemiBold
                            elide: Text.ElideRight
                        }
                        Text {
                            objectName: "serverDetail"
                            width: parent.width
                            text: row.detail
                            color: Theme.textMuted
                            font.pixelSize: 13
                            elide: Text.ElideRight
                        }
                    }
                    Row {
                        id: mark
                        objectName: row.locked ? "lockMark" : "playMark"
                        anchors.right: parent.right
                        anchors.rightMargin: 16
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: 6
                        Icon {
                            anchors.verticalCenter: parent.verticalCenter
                            glyph: row.locked ? Icons.lock : Icons.play
                            color: row.locked ? Theme.textMuted : Theme.text
                            size: 22
                        }
                        Text {
                            anchors.verticalCenter: parent.verticalCenter
                            visible: row.locked
                            text: qsTr("Premium")
                            color: Theme.textMuted
                            font.pixelSize: 13
                        }
                    }
                }
            }
        }
    }
    Text {
        objectName: "serverNote"
        visible: !list.controller.isPremiumUser
        topPadding: 6
        text: qsTr("Premium members can switch freely between all servers.")
        color: Theme.textMuted
        font.pixelSize: 14
    }
}
