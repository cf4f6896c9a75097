pragma Singleton
import QtQuick
import Kivo.Ui
import Kivo.Screens

// Opens the pages pushed over the shell from anywhere: a title's detail page
// and an actor's page. An empty slug is the caller's business; each page
// shows its own "unavailable" text. Also hands out the pages of this module
// that a screen pushes or shows (the players, the shell's pages) by file.
QtObject {
    // Pages are loaded by URL on first use, and kept: the pages themselves
    // open others through this singleton (a type cannot name one that names
    // it), and a screen that names a page type loads that page's QML (and
    // all it names) with its own, before its first frame.
    property var loaded: ({})

    // The page in `file` (a file of this module, "OnDemandPlayerScreen.qml").
    function component(file: string): Component {
        let page = loaded[file]
        if (!page) {
            page = Qt.createComponent(Qt.resolvedUrl(file))
            if (page.status === Component.Error)
                console.warn("Pages:", page.errorString())
            loaded[file] = page
        }
        return page
    }

    // The detail page of a title; `kind` is a kind name ("movie", "series",
    // "xMovie", "live"); `title` names it while it loads and when the
    // service does not know it.
    function openDetail(slug: string, kind: string, title: string) {
        DetailLookup.prefetch(slug, kind)
        Routes.push(component("ContentDetailScreen.qml"), {slug: slug, kind: kind, title: title})
    }

    // The page of an actor, looked up in adult mode when `adult`; `name` is
    // the page's title until the profile is there.
    function openActor(slug: string, adult: bool, name: string) {
        Routes.push(component("ActorScreen.qml"), {actorSlug: slug, adult: adult, name: name})
    }
}
