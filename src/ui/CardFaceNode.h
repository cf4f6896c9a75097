#pragma once

// The scene-graph node of a poster card's face: one image node with the
// face (or the bare box before the first one), and, while the next face
// fades in over it, an opacity node with that face as its child.

#include <QColor>
#include <QImage>
#include <QRectF>

class QQuickWindow;
class QSGNode;

namespace kivo::ui {

// What the next frame does with a face: set on the UI thread, taken by the
// render thread while the UI thread waits for it.
struct CardFaceFrame {
    // The face waiting to be made a texture (null: the bare box).
    QImage pending;
    bool faceChanged = false;
    bool startFade = false;
    bool endFade = false;
    // The next face's opacity while it fades in.
    qreal fade = 1;
};

// Makes (when `old` is null) or updates the face's nodes for `frame`, and
// takes what the frame asked for. The bare box is drawn in `placeholder`.
QSGNode *updateCardFaceNode(QSGNode *old, QQuickWindow &window, CardFaceFrame &frame, const QColor &placeholder,
                            const QRectF &bounds);

} // namespace kivo::ui
