import QtQuick
import Kivo.Ui

// A settings row of the account page: an icon, a title over a subtitle, and
// at the end a status pill or, while busy, a small progress ring. It does
// not grow on focus.
FocusableTile {
    id: tile
    property string glyph
    property string title
    property string subtitle
    property string pillText
    property bool pillAccent: false
    property bool busy: false

    height: 76
    radius: 16
    focusedScale: 1
    Accessible.name: pillText.length > 0 ? title + ", " + pillText : title
    Accessible.description: subtitle

    Rectangle {
        anchors.fill: parent
        radius: tile.radius
        color: Theme.serverRow
        border.color: Theme.serverRowBorder
        opacity: tile.selectable ? 1 : 0.6
    }
    Rectangle {
        id: badge
        anchors.left: parent.left
        anchors.leftMargin: 16
        anchors.verticalCenter: parent.verticalCenter
        width: 44
        height: 44
        radius: 12
        color: Theme.serverBadge
        Icon {
            anchors.centerIn: parent
            glyph: tile.glyph
            size: 24
            color: Theme.text
        }
    }
    Column {
        anchors.left: badge.right
        anchors.leftMargin: 16
        anchors.right: end.left
        anchors.rightMargin: 16
        anchors.verticalCenter: parent.verticalCenter
        spacing: 4
        Text {
            width: parent.width
            text: tile.title
            color: Theme.text
            font.pixelSize: 17
            font.weight: Font.DemiBold
            elide: Text.ElideRight
        }
        Text {
            objectName: "tileSubtitle"
            width: parent.width
            text: tile.subtitle
            color: Theme.textMuted
            font.pixelSize: 14
            elide: Text.ElideRight
        }
    }
    Item {
        id: end
        anchors.right: parent.right
        anchors.rightMargin: 16
        anchors.verticalCenter: parent.verticalCenter
        width: Math.max(pill.implicitWidth, ring.size)
        height: pill.implicitHeight

        ProgressRing {
            id: ring
            objectName: "tileProgress"
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            size: 22
            stroke: 2
            visible: tile.busy
        }
        StatusPill {
            id: pill
            objectName: "tilePill"
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            visible: !tile.busy
            text: tile.pillText
            accent: tile.pillAccent
        }
    }
}
