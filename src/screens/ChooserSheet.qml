import QtQuick
import Kivo.Ui

// The frame of a chooser: a modal sheet inside the page that opens it
// (filling it), not in the window's popup layer, so the app's snack bar
// shows above it. A scrim behind, a frosted panel 16 px from the sides and
// the bottom, the focus trapped inside while it shows; Escape, Back or a
// click outside close it and the focus goes back where it was.
FocusScope {
    id: sheet
    readonly property bool opened: visible
    // The panel's top edge; the panel reaches down to 16 px above the bottom.
    property real panelTop: Math.round(height * 7 / 16)
    // The panel's height when it should follow its content (0: fill).
    property real contentHeight: 0
    // The panel's width at most (0: the page's, less 16 px each side).
    property real panelWidth: 0
    // The panel in the middle of the page instead of at its bottom.
    property bool centred: false
    property bool closesOnOutsideClick: true
    readonly property real innerWidth: panel.width - 2 * panel.padding
    readonly property real innerHeight: panel.height - 2 * panel.padding
    default property alias content: panel.content
    // Where the focus goes back to when the sheet closes.
    property Item returnFocus: null
    // What a screen reader announces as the dialog's name when it opens.
    property string title

    Accessible.role: Accessible.Dialog
    Accessible.name: title

    signal closed()

    // Shows the sheet; the panel holds the focus until a row takes it.
    function show() {
        returnFocus = Window.activeFocusItem
        visible = true
        panel.forceActiveFocus()
    }
    function close() {
        if (!visible)
            return
        visible = false
        if (returnFocus)
            returnFocus.forceActiveFocus()
        returnFocus = null
        closed()
    }

    visible: false
    z: 100
    Keys.onEscapePressed: (event) => { sheet.close(); event.accepted = true }
    Keys.onBackPressed: (event) => { sheet.close(); event.accepted = true }

    // The dim behind the sheet; a click on it closes the sheet.
    Rectangle {
        anchors.fill: parent
        color: Theme.scrim
        MouseArea {
            anchors.fill: parent
            onClicked: if (sheet.closesOnOutsideClick) sheet.close()
        }
    }

    // A click on the panel is not a click outside.
    MouseArea {
        anchors.fill: panel
    }

    FrostedPanel {
        id: panel
        width: sheet.panelWidth > 0 ? Math.min(sheet.panelWidth, sheet.width - 32) : sheet.width - 32
        x: Math.round((sheet.width - width) / 2)
        height: sheet.contentHeight > 0 ? Math.min(sheet.contentHeight + 2 * padding, sheet.height - sheet.panelTop - 16)
                                        : sheet.height - sheet.panelTop - 16
        y: sheet.centred ? Math.round((sheet.height - height) / 2) : sheet.height - height - 16
        padding: 16
        Traversal.trap: true
        focus: true
    }
}
