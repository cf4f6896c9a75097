import QtQuick
import Kivo.Ui
import Kivo.App

// Shows the shell's current page. A new page is created afresh each time it
// is selected and cross-fades in over the old one (260 ms); the old page can
// take no focus while it fades out and is destroyed afterwards.
Item {
    id: switcher
    required property ShellController shell

    property bool flipped: false

    function componentFor(page: int): Component {
        switch (page) {
        case ShellPages.Account: return accountPage
        default: return pendingPage
        }
    }

    function load(loader: Loader) {
        loader.title = shell.currentTitle
        loader.sourceComponent = componentFor(shell.currentPage)
    }

    function show() {
        const incoming = flipped ? first : second
        const outgoing = flipped ? second : first
        flipped = !flipped
        fadeOut.stop()
        fadeIn.stop()
        load(incoming)
        incoming.enabled = true
        incoming.z = 1
        outgoing.enabled = false
        outgoing.z = 0
        fadeIn.target = incoming
        fadeOut.target = outgoing
        fadeIn.start()
        fadeOut.start()
    }

    Connections {
        target: switcher.shell
        function onCurrentPageChanged() { switcher.show() }
    }
    Component.onCompleted: {
        load(first)
        first.opacity = 1
    }

    component PageLoader: Loader {
        property string title
        anchors.fill: parent
        opacity: 0
    }
    PageLoader { id: first }
    PageLoader { id: second }

    NumberAnimation {
        id: fadeIn
        property: "opacity"
        to: 1
        duration: 260
        easing.type: Easing.OutCubic
    }
    NumberAnimation {
        id: fadeOut
        property: "opacity"
        to: 0
        duration: 260
        easing.type: Easing.InCubic
        onFinished: (fadeOut.target as Loader).sourceComponent = null
    }

    Component {
        id: pendingPage
        PagePlaceholder { title: (parent as PageLoader).title }
    }
    Component {
        id: accountPage
        PagePlaceholder {
            title: (parent as PageLoader).title
            SignOutTile {}
        }
    }
}
