import QtQuick
import Qt5Compat.GraphicalEffects
import Kivo.Ui

// Its children, clipped to a rounded rectangle. On the software scene graph,
// which has no shaders, corners stay square and children are clipped to the
// rectangle only when `clipsOverflow` says they may draw outside it (a clip
// costs every frame there).
Item {
    id: clipper

    property real radius: Theme.radius
    default property alias content: inner.data
    property bool clipsOverflow: true
    readonly property bool rounded: GraphicsInfo.api !== GraphicsInfo.Software && radius > 0

    clip: !rounded && clipsOverflow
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
