pragma ComponentBehavior: Bound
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
        const first = rows.itemAt(0) as HomeSectionRow
        if (!first)
            return null
        const cell = first.list.itemAtIndex(0)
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
            Routes.push(playerPage, {request: opening.player})
            break
        default:
            break
        }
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

    Flickable {
        id: list
        objectName: "homeList"
        anchors.fill: parent
        visible: screen.area === HomeAreas.List
        contentWidth: width
        contentHeight: body.implicitHeight
        clip: true
        boundsBehavior: Flickable.StopAtBounds

        Column {
            id: body
            width: list.width
            topPadding: 8
            bottomPadding: 24
            spacing: 28

            ResumeWatchingCard {
                id: resumeCard
                objectName: "resumeWatching"
                width: body.width
                visible: home.showsResume
                title: home.resumeTitle
                detail: home.resumeDetail
                posterUrl: home.resumePosterUrl
                progress: home.resumeProgress
                percent: home.resumePercent
                onResumed: screen.follow(home.openResume())
                onRemoved: screen.removeResume()
            }

            Repeater {
                id: rows
                model: home.sections
                delegate: HomeSectionRow {
                    id: sectionRow
                    objectName: "homeSection" + index
                    width: body.width
                    onChosen: item => screen.follow(home.openItem(sectionRow.index, item))
                }
            }
        }
    }

    FeedChooserSheet {
        id: feeds
        anchors.fill: parent
        onChosen: choice => Routes.push(livePage, {request: choice})
    }

    Component {
        id: livePage
        LivePlayerScreen {}
    }
    Component {
        id: playerPage
        OnDemandPlayerScreen {}
    }
}
