import QtQuick
import Kivo.Ui

// A network image through the shared disk cache (installImageCache), cover
// fit by default, fading in once loaded. Without a URL, and when loading
// fails, a faint box with a TV icon; while loading, the box with a small
// progress ring.
Item {
    id: remote

    property string source
    property int fillMode: Image.PreserveAspectCrop
    readonly property int status: image.status
    readonly property bool showsPlaceholder: source.length === 0 || image.status === Image.Error

    Rectangle {
        objectName: "imageBox"
        anchors.fill: parent
        color: Theme.imagePlaceholder
        visible: image.status !== Image.Ready || image.opacity < 1
    }

    Icon {
        objectName: "tvIcon"
        anchors.centerIn: parent
        glyph: Icons.tv
        size: 36
        color: Theme.textMuted
        opacity: 0.6
        visible: remote.showsPlaceholder
    }

    ProgressRing {
        objectName: "imageProgress"
        anchors.centerIn: parent
        size: 24
        stroke: 2
        visible: image.status === Image.Loading
    }

    // The decoding size and the source reach the image together, once the
    // size has settled (one turn of the event loop after the last change):
    // a size that changes after the source, even to the same value, starts
    // the download again, and the aborted one costs the connection. The
    // image is decoded at the pixels it covers: its size times the canvas's
    // scale (the image itself adds the display's pixel ratio).
    function settle() {
        const w = Math.ceil(width * UiCanvas.factor - 1e-6)
        const h = Math.ceil(height * UiCanvas.factor - 1e-6)
        if (source.length === 0 || w <= 0 || h <= 0) {
            image.source = ""
            return
        }
        if (image.sourceSize.width !== w || image.sourceSize.height !== h) {
            image.source = ""
            image.sourceSize = Qt.size(w, h)
        }
        image.source = source
    }
    onSourceChanged: Qt.callLater(settle)  // qmllint disable type
    onWidthChanged: Qt.callLater(settle)  // qmllint disable type
    onHeightChanged: Qt.callLater(settle)  // qmllint disable type
    UiCanvas.onChanged: Qt.callLater(settle)  // qmllint disable type
    Component.onCompleted: Qt.callLater(settle)  // qmllint disable type

    Image {
        id: image
        objectName: "picture"
        anchors.fill: parent
        fillMode: remote.fillMode
        asynchronous: true
        smooth: false
        mipmap: false
        opacity: status === Image.Ready ? 1 : 0
        Behavior on opacity {
            NumberAnimation {
                duration: 180
            }
        }
    }
}
