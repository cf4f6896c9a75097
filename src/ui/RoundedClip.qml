import QtQuick
import Qt5Compat.GraphicalEffects
import Kivo.Ui

// Its children, clipped to a rounded rectangle. On the software scene graph,
// which has no shaders, the clip is a plain rectangle.
Item {
    id: clipper

    property real radius: Theme.radius
    default property alias content: inner.data
    readonly property bool rounded: GraphicsInfo.api !== GraphicsInfo.Software && radius > 0

    clip: !rounded
    layer.enabled: rounded
    // qmllint disable unqualified
    layer.effect: OpacityMask {
        maskSource: Rectangle {
            width: clipper.width
            height: clipper.height
            radius: clipper.radius
        }
    }
    // qmllint enable unqualified

    Item {
        id: inner
        anchors.fill: parent
    }
}
