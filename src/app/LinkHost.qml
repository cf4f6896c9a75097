import QtQuick
import Kivo.Ui
import Kivo.Playback
import Kivo.Screens
import Kivo.App

// Opens the links into the app (App.links) over the shell: the pages shown
// before close first; a title opens its detail page, a live event its feed
// chooser, whose chosen feed pushes the live player, as in the live centre.
Item {
    id: host

    Connections {
        target: App.links
        function onTitleRequested(slug: string, kind: string) {
            feeds.close()
            Routes.popAll()
            // The slug names the title until its record is there.
            Pages.openDetail(slug, kind, slug)
        }
        function onLiveRequested(event: liveRequest) {
            feeds.close()
            Routes.popAll()
            feeds.open(event)
        }
    }
    // The chooser goes with the shell.
    Connections {
        target: App
        function onAuthScreenChanged() {
            if (App.authScreen !== GateScreens.Shell)
                feeds.close()
        }
    }

    FeedChooserSheet {
        id: feeds
        objectName: "linkFeedChooser"
        anchors.fill: parent
        onChosen: choice => Routes.push(Pages.component("LivePlayerScreen.qml"), {request: choice})
    }

}
