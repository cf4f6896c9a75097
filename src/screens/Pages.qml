pragma Singleton
import QtQuick
import Kivo.Ui
import Kivo.Screens

// Opens the pages pushed over the shell from anywhere: a title's detail page
// and an actor's page. An empty slug is the caller's business; each page
// shows its own "unavailable" text.
QtObject {
    readonly property Component detailPage: Component {
        ContentDetailScreen {}
    }

    // The detail page of a title; `kind` is a kind name ("movie", "series",
    // "xMovie", "live"); `title` names it while it loads and when the
    // service does not know it.
    function openDetail(slug: string, kind: string, title: string) {
        Routes.push(detailPage, {slug: slug, kind: kind, title: title})
    }
}
