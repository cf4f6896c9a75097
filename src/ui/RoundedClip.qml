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
    // As many pixels as the clip covers on screen when the canvas is scaled
    // (unscaled, the layer's own size at the display's ratio).
    layer.textureSize: UiCanvas.factor === 1 ? Qt.size(0, 0) : Qt.size(Math.ceil(width * UiCanvas.pixelRatio), Math.ceil(height * UiCanvas.pixelRatio))  // qmllint disable type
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
