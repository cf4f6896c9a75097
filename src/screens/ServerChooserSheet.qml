pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Kivo.Ui
import Kivo.Playback
import Kivo.Screens

// Choosing the server of an episode with two or more: a modal sheet at the
// bottom of the page with one row per server. A free account plays the
// first server only; a locked row says so in the snack bar and the sheet
// stays. Choosing a playable row closes the sheet and pushes the player with
// that source. Escape, Back or a click outside close it.
//
// It lives in the page that opens it (filling it), not in the window's
// popup layer, so the app's snack bar shows above it:
//
//     ServerChooserSheet { id: servers; anchors.fill: parent }
//     servers.open(controller.episodeServers(...))
ChooserSheet {
    id: sheet
    objectName: "serverChooserSheet"
    title: qsTr("Choose a server")
    property episodeServers servers

    function open(episode: episodeServers) {
        servers = episode
        show()
    }

    // The row's server: a locked one shows the upgrade notice, a playable
    // one plays.
    function choose(row: int) {
        if (rows.isLocked(row)) {
            AppSnackBar.bar.hide()
            AppSnackBar.bar.showMessage(qsTr("Upgrade to Premium to unlock additional servers."),
                                        rows.lockedNoticeMs())
            return
        }
        const request = rows.requestFor(row)
        sheet.close()
        Routes.push(Pages.component("OnDemandPlayerScreen.qml"), {request: request})
    }

    ServerChooserModel {
        id: rows
        servers: sheet.servers
    }


    // As tall as a bottom sheet may be: nine sixteenths of the page; the
    // panel itself holds the focus at first, so that no row is chosen for
    // the viewer.
    Item {
        width: sheet.innerWidth
        height: sheet.innerHeight

        Label {
            id: heading
            text: sheet.title
            color: Theme.text
            font.pixelSize: 22
            font.bold: true
        }
        Label {
            id: subtitle
            objectName: "serverChooserSubtitle"
            anchors.top: heading.bottom
            anchors.topMargin: 8
            width: parent.width
            text: rows.subtitle
            color: Theme.textMuted
            elide: Text.ElideRight
        }
        ListView {
            id: list
            objectName: "serverList"
            anchors.top: subtitle.bottom
            anchors.topMargin: 16
            anchors.bottom: parent.bottom
            width: parent.width
            clip: true
            spacing: 12
            model: rows
            Traversal.group: true
            // Up and Down move the focus between rows (the traversal's),
            // not the list's current index.
            keyNavigationEnabled: false
            currentIndex: -1
            // Room for a focused row to grow.
            leftMargin: 4
            rightMargin: 4
            topMargin: 4
            bottomMargin: 4

            delegate: FocusableTile {
                id: row
                required property int index
                required property int number
                required property string label
                required property string detail
                required property bool locked

                objectName: "serverRow" + index
                Accessible.name: label
                Accessible.description: detail
                width: list.width - 8
                height: 66
                radius: 14
                onSelected: sheet.choose(index)

                Rectangle {
                    anchors.fill: parent
                    radius: row.radius
                    color: row.locked ? Theme.serverRowLocked : Theme.serverRow
                    border.color: row.locked ? Theme.serverRowBorderLocked : Theme.serverRowBorder
                }
                Rectangle {
                    id: badge
                    anchors.left: parent.left
                    anchors.leftMargin: 16
                    anchors.verticalCenter: parent.verticalCenter
                    width: 34
                    height: 34
                    radius: 9
                    color: Theme.serverBadge
                    Label {
                        anchors.centerIn: parent
                        text: row.number
                        color: Theme.text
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
                    Label {
                        width: parent.width
                        text: row.label
                        color: Theme.text
                        font.weight: Font.DemiBold
                        elide: Text.ElideRight
                    }
                    Label {
                        objectName: "serverDetail"
                        width: parent.width
                        text: row.detail
                        color: Theme.textMuted
                        font.pixelSize: 13
                        elide: Text.ElideRight
                    }
                }
                Icon {
                    id: mark
                    objectName: row.locked ? "lockMark" : "playMark"
                    anchors.right: parent.right
                    anchors.rightMargin: 16
                    anchors.verticalCenter: parent.verticalCenter
                    glyph: row.locked ? Icons.lock : Icons.play
                    color: row.locked ? Theme.textMuted : Theme.text
                    size: 24
                }
            }
        }
    }
}
