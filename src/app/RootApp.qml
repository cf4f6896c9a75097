import QtQuick
import QtQuick.Controls
import Kivo.Ui
import Kivo.Screens
import Kivo.App

// The root view: title, theme and the gate chain.
Control {
    id: root
    readonly property string title: App.title
    padding: 0
    locale: Qt.locale("en_US")  // qmllint disable type

    palette.window: Theme.background
    palette.base: Theme.surface
    palette.alternateBase: Theme.surface
    palette.button: Theme.surface
    palette.highlight: Theme.primary
    palette.text: Theme.text
    palette.windowText: Theme.text
    palette.buttonText: Theme.text
    palette.placeholderText: Theme.textMuted
    font.pixelSize: 16

    background: Rectangle { color: Theme.background }
    // The screens lay out on a canvas 720 units high, scaled to the window.
    contentItem: Item {  // qmllint disable deferred-property-id
        UiCanvas {
            id: canvas
            objectName: "uiCanvas"
            DeviceGate { anchors.fill: parent; focus: true }
            RouteHost { anchors.fill: parent }
            // Links open over the shell only: their host (and the live
            // player it may push) loads with the shell.
            Loader {
                anchors.fill: parent
                active: App.authScreen === GateScreens.Shell
                source: "LinkHost.qml"
            }
            SnackBarHost { bar: App.snackBar }
        }
    }
    // Pop-ups sit on the window's overlay, off the canvas: tool tips take
    // its scale, growing from the corner they are placed at.
    Binding { target: root.ToolTip.toolTip; property: "scale"; value: canvas.factor }
    Binding { target: root.ToolTip.toolTip; property: "transformOrigin"; value: Popup.TopLeft }
}
