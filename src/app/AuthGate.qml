import QtQuick
import Kivo.Ui
import Kivo.Screens
import Kivo.App

// Exactly one of the preparing screen, the login screen or the shell,
// swapped in place whenever the session state changes. The shell (with its
// pages) is loaded by its file when first shown: the login screen's first
// frame does not wait for it.
Item {
    id: gate
    Loader {
        id: loader
        anchors.fill: parent
        focus: true
        readonly property int screen: App.authScreen
        // The screen shown: a change that arrives while the gate is being
        // created (a restore done before the root view) shows it once.
        property int shown: -1
        onScreenChanged: show()
        Component.onCompleted: show()
        function show() {
            if (shown === screen)
                return
            shown = screen
            switch (screen) {
            case GateScreens.Shell:
                setSource("ShellScreen.qml", {shell: App.newShell()})
                break
            case GateScreens.Login:
                sourceComponent = login
                break
            default:
                sourceComponent = preparing
            }
        }
    }
    // Pages pushed over the shell go with it.
    Connections {
        target: App
        function onAuthScreenChanged() {
            if (App.authScreen !== GateScreens.Shell)
                Routes.clear()
        }
    }
    Component { id: preparing; PreparingScreen {} }
    Component { id: login; LoginScreen { form: App.newLoginForm() } }
}
