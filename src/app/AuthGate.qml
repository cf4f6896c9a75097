import QtQuick
import Kivo.Ui
import Kivo.Screens
import Kivo.App

// Exactly one of the preparing screen, the login screen or the shell,
// swapped in place whenever the session state changes.
Item {
    id: gate
    Loader {
        id: loader
        anchors.fill: parent
        focus: true
        sourceComponent: {
            switch (App.authScreen) {
            case GateScreens.Shell: return shell
            case GateScreens.Login: return login
            default: return preparing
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
    Component { id: shell; ShellScreen { shell: App.newShell() } }
}
