import QtQuick
import Kivo.Ui

// Shows one of three states of a value that loads: `loading` shows
// `loadingComponent` (a centred progress ring unless given), an error text
// shows `errorComponent` (ErrorMessageView with the text unless given; a
// given one reads `errorText` itself), otherwise `dataComponent`, which
// binds to the value where it lives (a controller). Loading wins over an
// error, so a retry shows progress; a screen that keeps its value on screen
// while it reloads passes `loading` only while there is nothing to show.
Item {
    id: view

    enum Status {
        Loading,
        Failed,
        Ready
    }

    property bool loading: false
    property string errorText
    property Component dataComponent
    property Component loadingComponent: defaultLoading
    property Component errorComponent: defaultError
    readonly property int status: loading ? AsyncValueView.Loading : errorText.length > 0 ? AsyncValueView.Failed : AsyncValueView.Ready
    readonly property Item item: loader.item as Item

    Loader {
        id: loader
        anchors.fill: parent
        sourceComponent: view.status === AsyncValueView.Loading ? view.loadingComponent : view.status === AsyncValueView.Failed ? view.errorComponent : view.dataComponent
    }

    Component {
        id: defaultLoading
        Item {
            ProgressRing {
                objectName: "loadingRing"
                anchors.centerIn: parent
                size: 40
                stroke: 3
            }
        }
    }
    Component {
        id: defaultError
        ErrorMessageView {
            // A Loader gives its item a context of its own, so these
            // components read the view by id (a bound component cannot be
            // loaded on Qt 6.4).
            text: view.errorText // qmllint disable unqualified
        }
    }
}
