pragma ComponentBehavior: Bound
import QtQuick
import Kivo.Ui
import Kivo.Screens

// The page of one title, pushed over the shell with its slug, kind and title
// (Pages.openDetail). While it loads: a progress ring; a failure: the
// message with "Retry"; a title the service does not know: "Content not
// found: <title>". Loaded: the backdrop, the header with its actions, the
// seasons of a series or the servers of a title with several, the synopsis
// and the cast. Everything it decides is its DetailController's. The
// sections under the header are made after the first frame that shows the
// header, so that frame is only the header's (and a title already loaded
// opens in one frame).
FocusScope {
    id: screen
    objectName: "detailScreen"

    required property string slug
    required property string kind
    required property string title
    readonly property DetailController controller: logic
    // The first stop takes the focus once the title shows.
    property bool focusWanted: true

    DetailController {
        id: logic
        slug: screen.slug
        kind: screen.kind
        title: screen.title
        onNotice: (text, durationMs) => screen.notify(text, durationMs)
        onAreaChanged: screen.settle()
    }

    Component.onCompleted: settle()

    function notify(text: string, durationMs: int) {
        AppSnackBar.bar.hide()
        AppSnackBar.bar.showMessage(text, durationMs)
    }
    function settle() {
        if (logic.area === DetailAreas.Failed) {
            Qt.callLater(retryPanel.button.forceActiveFocus)  // qmllint disable type
        } else if (logic.area === DetailAreas.Ready) {
            if (!lower)
                sectionsDue = true
            if (focusWanted)
                Qt.callLater(focusFirst)  // qmllint disable type
        }
    }
    // Series: the first season; several servers: the first; else the first
    // action; else the back chip. A stop in the sections waits for them,
    // with the focus on the page itself meanwhile; it is not taken if the
    // viewer has moved the focus by then.
    function focusFirst() {
        if (!focusWanted || logic.area !== DetailAreas.Ready)
            return
        const below = logic.isSeries || logic.showsServers
        if (below && !lower) {
            if (!interimFocus) {
                const current = screen.Window.activeFocusItem
                if (current && current !== screen)
                    current.focus = false
                screen.forceActiveFocus()
                interimFocus = screen.Window.activeFocusItem
            }
            return
        }
        focusWanted = false
        if (interimFocus && screen.Window.activeFocusItem !== interimFocus)
            return
        let target = below ? lower.firstStop() : null
        if (!target)
            target = header.firstAction
        if (!target)
            target = back
        target.forceActiveFocus()
        firstStop = target
        backToTop.restart()
    }
    // Where the focus waits for the sections.
    property Item interimFocus: null

    // The sections, once made; due from the first frame with the header.
    property DetailSections lower: null
    property bool sectionsDue: false
    function makeSections() {
        sectionsDue = false
        if (!lower)
            sections.setSource(Qt.resolvedUrl("DetailSections.qml"), {controller: logic})
    }
    Connections {
        target: screen.lower
        function onEpisodeChosen(row: int) { screen.playEpisode(row) }
        function onServerChosen(row: int) { screen.playServer(row) }
        function onActorChosen(row: int) { screen.openActor(row) }
    }
    Connections {
        target: screen.Window.window
        enabled: screen.sectionsDue
        // The frame being prepared shows the header: the sections follow
        // once it has gone to the renderer.
        function onAfterAnimating() {
            Qt.callLater(screen.makeSections)  // qmllint disable type
        }
    }
    Timer {
        // Without frames (no window, or one not shown) the sections come
        // anyway.
        running: screen.sectionsDue
        interval: 250
        onTriggered: screen.makeSections()
    }

    // The first stop centres itself like any other, which would open the
    // page with its header half gone; when the stop is in view at the top
    // of the page, the page goes back there.
    property Item firstStop: null
    Timer {
        id: backToTop
        interval: 200
        onTriggered: {
            const stop = screen.firstStop
            if (!stop || !stop.activeFocus)
                return
            const bottom = stop.mapToItem(column, 0, stop.height).y + column.y
            if (bottom <= scroller.height - 16)
                scroller.contentY = 0
        }
    }

    function play() {
        Routes.push(Pages.component("OnDemandPlayerScreen.qml"), {request: logic.playRequest()})
    }
    function playServer(row: int) {
        if (logic.serverLocked(row)) {
            notify(qsTr("Upgrade to Premium to unlock additional servers."), logic.serverNoticeMs())
            return
        }
        Routes.push(Pages.component("OnDemandPlayerScreen.qml"), {request: logic.serverRequest(row)})
    }
    function playEpisode(row: int) {
        switch (logic.episodeChoice(row)) {
        case DetailAreas.Play:
            Routes.push(Pages.component("OnDemandPlayerScreen.qml"), {request: logic.episodeRequest(row)})
            break
        case DetailAreas.ChooseServer:
            if (!sheetLoader.item)
                sheetLoader.source = Qt.resolvedUrl("ServerChooserSheet.qml")
            sheetLoader.item.open(logic.episodeServers(row))  // qmllint disable type
            break
        default:
            break
        }
    }
    function openActor(row: int) {
        const actor = logic.actorSlug(row)
        if (actor.length === 0) {
            notify(qsTr("Details for this actor are unavailable."), logic.noticeMs())
            return
        }
        Pages.openActor(actor, logic.actorAdult(), logic.actorName(row))
    }

    Rectangle {
        anchors.fill: parent
        color: Theme.background
    }

    ProgressRing {
        objectName: "detailLoading"
        anchors.centerIn: parent
        visible: logic.area === DetailAreas.Loading
        size: 40
        stroke: 3
    }
    RetryPanel {
        id: retryPanel
        objectName: "detailFailure"
        anchors.centerIn: parent
        width: Math.min(parent.width - 96, 520)
        visible: logic.area === DetailAreas.Failed
        message: logic.errorMessage
        onRetry: {
            // Focus stays in the page, off the button, while it is hidden.
            retryPanel.button.focus = false
            screen.forceActiveFocus()
            logic.retry()
        }
    }
    Text {
        objectName: "detailNotFound"
        anchors.centerIn: parent
        width: Math.min(parent.width - 96, 640)
        visible: logic.area === DetailAreas.NotFound
        text: logic.notFoundText
        color: Theme.text
        font.pixelSize: 18
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
    }

    Item {
        id: page
        anchors.fill: parent
        visible: logic.area === DetailAreas.Ready

        // Shown once its picture is there: a page-sized placeholder would be
        // drawn over the whole page on every frame until then.
        RemoteImage {
            objectName: "detailBackdrop"
            anchors.fill: parent
            visible: source.length > 0 && status === Image.Ready
            source: logic.backdropUrl
            opacity: 0.35
        }
        Rectangle {
            anchors.fill: parent
            gradient: Gradient {
                GradientStop { position: 0; color: Theme.cardShadeSoft }
                GradientStop { position: 0.6; color: Theme.cardShade }
                GradientStop { position: 1; color: Theme.background }
            }
        }

        Flickable {
            id: scroller
            objectName: "detailScroll"
            anchors.fill: parent
            contentWidth: width
            contentHeight: column.height + 64
            boundsBehavior: Flickable.StopAtBounds
            clip: true

            Column {
                id: column
                x: 48
                y: 32
                width: scroller.width - 96

                DetailHeader {
                    id: header
                    width: parent.width
                    controller: logic
                    onPlayChosen: screen.play()
                    onWatchLiveChosen: Routes.push(Pages.component("LivePlayerScreen.qml"), {request: logic.watchLiveRequest()})
                }
                Item { width: 1; height: 20 }
                // By URL: a component declared in this file cannot be loaded.
                Loader {
                    id: sections
                    width: parent.width
                    onLoaded: {
                        screen.lower = item as DetailSections
                        screen.settle()
                    }
                }
            }
        }

        BackChip {
            id: back
            objectName: "detailBack"
            x: 16
            y: 16
            onClicked: Routes.pop()
        }
    }

    // The episode's server chooser, made on its first use rather than with
    // every page (by URL: a component declared in this file cannot be loaded).
    Loader {
        id: sheetLoader
        anchors.fill: parent
        z: 100
    }
}
