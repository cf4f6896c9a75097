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

    Image {
        id: image
        anchors.fill: parent
        // Requested once the decoding size is set, so one size is fetched
        // (a source set before the size would load twice).
        source: sourceSize.width > 0 && sourceSize.height > 0 ? remote.source : ""
        fillMode: remote.fillMode
        asynchronous: true
        smooth: false
        mipmap: false
        // Decoded at the size it is shown, not at the file's size.
        sourceSize.width: Math.ceil(remote.width)
        sourceSize.height: Math.ceil(remote.height)
        opacity: status === Image.Ready ? 1 : 0
        Behavior on opacity {
            NumberAnimation {
                duration: 180
            }
        }
    }
}
