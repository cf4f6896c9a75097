pragma Singleton
import QtQuick
import Kivo.Ui
import Kivo.Screens

// Opens the pages pushed over the shell from anywhere: a title's detail page
// and an actor's page. An empty slug is the caller's business; each page
// shows its own "unavailable" text.
QtObject {
    // Loaded by URL on first use: the pages themselves open others through
    // this singleton, and a type cannot name one that names it.
    property Component detailPage: null
    property Component actorPage: null

    function page(loaded: Component, file: string): Component {
        if (loaded)
            return loaded
        const component = Qt.createComponent(Qt.resolvedUrl(file))
        if (component.status === Component.Error)
            console.warn("Pages:", component.errorString())
        return component
    }

    // The detail page of a title; `kind` is a kind name ("movie", "series",
    // "xMovie", "live"); `title` names it while it loads and when the
    // service does not know it.
    function openDetail(slug: string, kind: string, title: string) {
        DetailLookup.prefetch(slug, kind)
        detailPage = page(detailPage, "ContentDetailScreen.qml")
        Routes.push(detailPage, {slug: slug, kind: kind, title: title})
    }

    // The page of an actor, looked up in adult mode when `adult`; `name` is
    // the page's title until the profile is there.
    function openActor(slug: string, adult: bool, name: string) {
        actorPage = page(actorPage, "ActorScreen.qml")
        Routes.push(actorPage, {actorSlug: slug, adult: adult, name: name})
    }
}
