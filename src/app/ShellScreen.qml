pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Shapes
import Kivo.Ui
import Kivo.Screens
import Kivo.App

// The signed-in shell: the sidebar with greeting, member badge and the
// page entries on the left, and one page at a time on the right. The search
// key and `/` open the search page from any page (`/` stays a character in
// a text field).
Item {
    id: screen
    objectName: "shellScreen"

    required property ShellController shell

    Keys.onPressed: event => {
        event.accepted = screen.shell.searchKey(event.key, event.text, event.modifiers, screen.Window.activeFocusItem)
    }
    Connections {
        target: screen.shell
        function onSearchFieldRequested() {
            const search = switcher.currentPage as SearchScreen
            if (search)
                search.focusField()
        }
    }

    Component.onCompleted: {
        // The first entry takes focus when the shell is first shown, unless
        // a page (a link's) opened over it meanwhile.
        Qt.callLater(function() {  // qmllint disable type
            const first = entryList.itemAtIndex(0)
            if (first && Routes.depth === 0)
                first.forceActiveFocus()
        })
    }

    // Diagonal three-colour backdrop with two soft glows.
    Shape {
        anchors.fill: parent
        ShapePath {
            strokeWidth: -1
            fillGradient: LinearGradient {
                x1: 0; y1: 0; x2: screen.width; y2: screen.height
                GradientStop { position: 0; color: Theme.shellGradientStart }
                GradientStop { position: 0.55; color: Theme.shellGradientMiddle }
                GradientStop { position: 1; color: Theme.shellGradientEnd }
            }
            startX: 0; startY: 0
            PathLine { x: screen.width; y: 0 }
            PathLine { x: screen.width; y: screen.height }
            PathLine { x: 0; y: screen.height }
            PathLine { x: 0; y: 0 }
        }
        ShapePath {
            strokeWidth: -1
            fillGradient: RadialGradient {
                centerX: screen.width * 0.08; centerY: screen.height * 0.12
                centerRadius: screen.width * 0.35
                focalX: centerX; focalY: centerY
                GradientStop { position: 0; color: Theme.glowAccent }
                GradientStop { position: 1; color: Theme.glowAccentClear }
            }
            startX: 0; startY: 0
            PathLine { x: screen.width; y: 0 }
            PathLine { x: screen.width; y: screen.height }
            PathLine { x: 0; y: screen.height }
            PathLine { x: 0; y: 0 }
        }
        ShapePath {
            strokeWidth: -1
            fillGradient: RadialGradient {
                centerX: screen.width * 0.9; centerY: screen.height * 0.9
                centerRadius: screen.width * 0.45
                focalX: centerX; focalY: centerY
                GradientStop { position: 0; color: Theme.glowSecondary }
                GradientStop { position: 1; color: Theme.glowSecondaryClear }
            }
            startX: 0; startY: 0
            PathLine { x: screen.width; y: 0 }
            PathLine { x: screen.width; y: screen.height }
            PathLine { x: 0; y: screen.height }
            PathLine { x: 0; y: 0 }
        }
    }

    // The sidebar.
    Item {
        id: sidebar
        objectName: "shellSidebar"
        Traversal.group: true
        x: 16
        width: 204
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        anchors.topMargin: 24
        anchors.bottomMargin: 16

        Column {
            id: header
            width: parent.width
            spacing: 14

            Label {
                objectName: "shellGreeting"
                width: parent.width
                text: screen.shell.greeting
                color: Theme.textMuted
                font.pixelSize: 14
                elide: Text.ElideRight
            }

            // Member badge.
            Rectangle {
                width: parent.width
                height: badgeRow.implicitHeight + 20
                radius: 16
                color: Theme.entryIdle
                border.color: Theme.hairlineFaint
                Row {
                    id: badgeRow
                    anchors.left: parent.left
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    anchors.margins: 10
                    spacing: 10
                    Rectangle {
                        id: avatar
                        width: 40; height: 40; radius: 20
                        anchors.verticalCenter: parent.verticalCenter
                        gradient: Gradient {
                            orientation: Gradient.Horizontal
                            GradientStop { position: 0; color: Theme.accent }
                            GradientStop { position: 1; color: Theme.secondary }
                        }
                        Icon {
                            anchors.centerIn: parent
                            glyph: Icons.person
                            size: 24
                            color: Theme.textOnAccent
                        }
                    }
                    Column {
                        width: badgeRow.width - avatar.width - badgeRow.spacing
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: 6
                        Label {
                            objectName: "shellMemberName"
                            width: parent.width
                            text: screen.shell.memberName
                            color: Theme.text
                            font.pixelSize: 15
                            font.bold: true
                            wrapMode: Text.Wrap
                            maximumLineCount: 2
                            elide: Text.ElideRight
                        }
                        BadgeChip {
                            objectName: "shellPlanChip"
                            text: screen.shell.planLabel
                            color: screen.shell.premium ? Theme.accent : Theme.badgeNeutral
                        }
                    }
                }
            }
        }

        ListView {
            id: entryList
            objectName: "shellEntries"
            anchors.top: header.bottom
            anchors.topMargin: 24
            anchors.bottom: parent.bottom
            width: parent.width
            spacing: 12
            clip: true
            // Arrow keys belong to the focus traversal, not the list.
            keyNavigationEnabled: false
            boundsBehavior: Flickable.StopAtBounds
            model: screen.shell.entries

            delegate: FocusableTile {
                id: entry
                required property int index
                required property string label
                required property int page
                readonly property bool current: index === screen.shell.highlightedIndex

                objectName: "shellEntry_" + label
                Accessible.role: Accessible.PageTab
                Accessible.name: label
                Accessible.selectable: true
                Accessible.selected: current
                width: ListView.view.width
                height: 48
                radius: 14
                focusedScale: 1
                onSelected: screen.shell.select(index)

                Rectangle {
                    anchors.fill: parent
                    radius: entry.radius
                    color: entry.current ? Theme.entrySelected : Theme.entryIdle
                    border.width: entry.current ? 1 : 0
                    border.color: Theme.accent
                    Behavior on color { ColorAnimation { duration: 220 } }

                    // The accent edge of the selected entry.
                    Rectangle {
                        anchors.left: parent.left
                        anchors.verticalCenter: parent.verticalCenter
                        width: 3
                        height: parent.height - 20
                        radius: 1.5
                        color: Theme.accent
                        opacity: entry.current ? 1 : 0
                        Behavior on opacity { NumberAnimation { duration: 220 } }
                    }

                    Icon {
                        id: entryIcon
                        anchors.left: parent.left
                        anchors.leftMargin: 14
                        anchors.verticalCenter: parent.verticalCenter
                        glyph: entry.current ? ShellIcons.selected(entry.page) : ShellIcons.idle(entry.page)
                        size: 22
                        color: entry.current ? Theme.text : Theme.textMuted
                        Behavior on color { ColorAnimation { duration: 220 } }
                    }
                    Label {
                        anchors.left: entryIcon.right
                        anchors.leftMargin: 12
                        anchors.right: chevron.left
                        anchors.rightMargin: 6
                        anchors.verticalCenter: parent.verticalCenter
                        text: entry.label
                        elide: Text.ElideRight
                        maximumLineCount: 1
                        font.pixelSize: 15
                        font.bold: entry.current
                        color: entry.current ? Theme.text : Theme.textMuted
                        Behavior on color { ColorAnimation { duration: 220 } }
                    }
                    Icon {
                        id: chevron
                        anchors.right: parent.right
                        anchors.rightMargin: 10
                        anchors.verticalCenter: parent.verticalCenter
                        glyph: Icons.chevronRight
                        size: 20
                        color: Theme.text
                        opacity: entry.current ? 1 : 0
                        Behavior on opacity { NumberAnimation { duration: 220 } }
                    }
                }
            }
        }
    }

    // The page area, framed in a translucent panel.
    Rectangle {
        id: frame
        objectName: "shellPageArea"
        Traversal.group: true
        anchors.left: sidebar.right
        anchors.leftMargin: 16
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        anchors.margins: 16
        radius: 24
        color: Theme.pagePanel
        border.color: Theme.hairlineFaint
        clip: true

        ShellPageSwitcher {
            id: switcher
            anchors.fill: parent
            anchors.margins: 16
            shell: screen.shell
        }
    }
}
