import QtQuick
import Kivo.Screens
import Kivo.App

// Shows the shell's current page. A new page is created afresh each time it
// is selected and cross-fades in over the old one (260 ms: the new page eases
// out, the old one eases in); the old page takes no focus while it fades and
// is destroyed afterwards.
Item {
    id: switcher
    required property ShellController shell

    // Which of the two slots shows the current page.
    property bool secondShown: false
    // The page shown (not the one fading out).
    readonly property QtObject currentPage: secondShown ? second.item : first.item

    // A page's QML loads when the page is first selected (Pages.component),
    // not with the shell.
    function componentFor(page: int): Component {
        switch (page) {
        case ShellPages.Search: return Pages.component("SearchScreen.qml")
        case ShellPages.Live: return Pages.component("LiveCentreScreen.qml")
        case ShellPages.Movies: return moviesPage
        case ShellPages.Series: return seriesPage
        case ShellPages.Adult: return adultPage
        case ShellPages.WatchLater: return watchLaterPage
        case ShellPages.Account: return Pages.component("AccountScreen.qml")
        default: return Pages.component("HomeScreen.qml")
        }
    }

    Connections {
        target: switcher.shell
        function onCurrentPageChanged() {
            const page = switcher.componentFor(switcher.shell.currentPage)
            // A slot still fading out may hold the same kind of page: it is
            // dropped first, so the page shown is always a new one.
            const slot = switcher.secondShown ? first : second
            slot.sourceComponent = null
            slot.sourceComponent = page
            switcher.secondShown = !switcher.secondShown
        }
    }
    Component.onCompleted: {
        first.sourceComponent = componentFor(shell.currentPage)
    }

    Loader {
        id: first
        anchors.fill: parent
        enabled: !switcher.secondShown
        z: enabled ? 1 : 0
        opacity: enabled ? 1 : 0
        Behavior on opacity {
            NumberAnimation { duration: 260; easing.type: first.enabled ? Easing.OutCubic : Easing.InCubic }
        }
        onOpacityChanged: if (opacity === 0) sourceComponent = null
    }
    Loader {
        id: second
        anchors.fill: parent
        enabled: switcher.secondShown
        z: enabled ? 1 : 0
        opacity: enabled ? 1 : 0
        Behavior on opacity {
            NumberAnimation { duration: 260; easing.type: second.enabled ? Easing.OutCubic : Easing.InCubic }
        }
        onOpacityChanged: if (opacity === 0) sourceComponent = null
    }

    Component {
        id: moviesPage
        LibraryScreen { id: moviesScreen; controller: App.newLibrary(ShellPages.Movies, moviesScreen) }
    }
    Component {
        id: seriesPage
        LibraryScreen { id: seriesScreen; controller: App.newLibrary(ShellPages.Series, seriesScreen) }
    }
    Component {
        id: adultPage
        LibraryScreen { id: adultScreen; controller: App.newLibrary(ShellPages.Adult, adultScreen) }
    }
    Component {
        id: watchLaterPage
        WatchLaterScreen { id: watchLaterScreen; controller: App.newWatchLater(watchLaterScreen) }
    }
}
