import QtQuick
import Kivo.Ui
import Kivo.Screens

// The shell's first page: the "Resume Watching" card when the last title
// watched qualifies, then one row per home section. Progress while the feed
// loads, the error view when it failed (no retry here), a short text when
// there is nothing to show. Selecting a title opens what the controller
// says: its detail page, the feed chooser of a live event (a chosen feed
// pushes the live player), or nothing (a refused adult title shows a snack
// bar). No card takes the focus by itself.
FocusScope {
    id: screen
    objectName: "homeScreen"

    readonly property int area: home.area

    HomePageController {
        id: home
    }

    // The first card of the first row, once it exists.
    function firstCard(): Item {
        const first = list.itemAtIndex(0) as HomeSectionRow
        if (!first)
            return null
        const cell = first.cardList.itemAtIndex(0)
        return cell && cell.children.length > 0 ? cell.children[0] : null
    }

    function follow(opening: homeOpening) {
        switch (opening.target) {
        case HomeAreas.Live:
            feeds.open(opening.live)
            break
        case HomeAreas.Detail:
            Pages.openDetail(opening.slug, opening.kindName, opening.title)
            break
        case HomeAreas.Player:
            Routes.push(Pages.component("OnDemandPlayerScreen.qml"), {request: opening.player})
            break
        default:
            break
        }
    }

    // The resume card came or went above the rows: unless a card holds the
    // focus (and keeps itself in view), the page shows its top, card first.
    function headerResized() {
        for (let item = screen.Window.activeFocusItem; item; item = item.parent) {
            if (item === list)
                return
        }
        list.positionViewAtBeginning()
    }

    function removeResume() {
        // Focus moves on before the card goes, so it is never lost.
        const card = firstCard()
        if (card)
            card.forceActiveFocus()
        else
            screen.forceActiveFocus()
        home.removeResume()
    }

    ProgressRing {
        objectName: "homeLoading"
        anchors.centerIn: parent
        size: 40
        stroke: 3
        visible: screen.area === HomeAreas.Loading
    }

    ErrorMessageView {
        objectName: "homeFailure"
        anchors.fill: parent
        visible: screen.area === HomeAreas.Failed
        text: home.errorMessage
    }

    Text {
        objectName: "homeEmpty"
        anchors.centerIn: parent
        width: Math.min(parent.width - 48, 520)
        visible: screen.area === HomeAreas.Empty
        text: qsTr("Nothing to watch yet. Check back soon!")
        color: Theme.textMuted
        font.pixelSize: 18
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
    }

    // Rows are built as they come near the view, so the first frames make
    // only the cards on screen and fetch only their pictures.
    ListView {
        id: list
        objectName: "homeList"
        anchors.fill: parent
        visible: screen.area === HomeAreas.List
        clip: true
        spacing: 28
        topMargin: 8
        bottomMargin: 24
        cacheBuffer: 320
        keyNavigationEnabled: false
        currentIndex: -1
        boundsBehavior: Flickable.StopAtBounds
        model: home.sections

        // The header and the rows read the page by id: on Qt 6.4 a view
        // cannot create a header from a bound component.
        // qmllint disable unqualified
        header: ResumeWatchingCard {
            objectName: "resumeWatching"
            width: list.width
            height: visible ? implicitHeight : 0
            // The rows begin 28 px beneath the card.
            bottomPadding: 28
            visible: home.showsResume
            onHeightChanged: screen.headerResized()
            title: home.resumeTitle
            detail: home.resumeDetail
            posterUrl: home.resumePosterUrl
            progress: home.resumeProgress
            percent: home.resumePercent
            onResumed: screen.follow(home.openResume())
            onRemoved: screen.removeResume()
        }

        delegate: HomeSectionRow {
            id: sectionRow
            objectName: "homeSection" + index
            width: list.width
            onChosen: item => screen.follow(home.openItem(sectionRow.index, item))
        }
        // qmllint enable unqualified
    }

    FeedChooserSheet {
        id: feeds
        anchors.fill: parent
        onChosen: choice => Routes.push(Pages.component("LivePlayerScreen.qml"), {request: choice})
    }

}
