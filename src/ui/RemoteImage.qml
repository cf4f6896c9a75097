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

    // Made only while the picture loads: a ring in every card of a grid
    // costs a canvas each.
    Loader {
        anchors.centerIn: parent
        active: image.status === Image.Loading
        sourceComponent: ProgressRing {
            objectName: "imageProgress"
            size: 24
            stroke: 2
        }
    }

    Image {
        id: image
        anchors.fill: parent
        // Requested once the size is known, so one size is fetched.
        source: remote.width > 0 && remote.height > 0 ? remote.source : ""
        fillMode: remote.fillMode
        asynchronous: true
        smooth: false
        mipmap: false
        // Decoded at the size it is shown, not at the file's size.
        sourceSize.width: Math.ceil(remote.width)
        sourceSize.height: Math.ceil(remote.height)
        opacity: status === Image.Ready ? 1 : 0
        // No fade on the software renderer: every fading poster is blended
        // and redrawn at each step while a grid scrolls.
        Behavior on opacity {
            enabled: GraphicsInfo.api !== GraphicsInfo.Software
            NumberAnimation {
                duration: 180
            }
        }
    }
}
