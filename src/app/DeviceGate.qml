import QtQuick
import QtQuick.Controls
import Kivo.Ui
import Kivo.Screens
import Kivo.App

// Spinner while the device check runs, the unsupported screen when it fails,
// the update gate otherwise.
Item {
    id: gate
    Loader {
        anchors.fill: parent
        focus: true
        sourceComponent: {
            switch (App.deviceScreen) {
            case GateScreens.Pending: return pending
            case GateScreens.Unsupported: return unsupported
            default: return updateGate
            }
        }
    }
    Component {
        id: pending
        Rectangle {
            objectName: "deviceGatePending"
            color: Theme.background
            BusyIndicator { anchors.centerIn: parent; running: true }
        }
    }
    Component { id: unsupported; UnsupportedDeviceScreen {} }
    Component { id: updateGate; UpdateGate {} }
}
