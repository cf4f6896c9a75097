#include "ui/CardFaceNode.h"

#include <QQuickWindow>
#include <QSGImageNode>
#include <QSGOpacityNode>
#include <QSGRendererInterface>

namespace kivo::ui {
namespace {

// Gives an image node that owns its texture another one and frees the old:
// whether setTexture frees an owned texture itself differs between Qt
// versions, so the node owns nothing while the texture changes.
void replaceTexture(QSGImageNode &node, QSGTexture *texture) {
    QSGTexture *old = node.texture();
    node.setOwnsTexture(false);
    node.setTexture(texture);
    node.setOwnsTexture(true);
    if (old != texture)
        delete old;
}

QSGTexture *faceTexture(QQuickWindow &window, const QImage &image) {
    return window.createTextureFromImage(image, image.hasAlphaChannel() ? QQuickWindow::TextureHasAlphaChannel
                                                                        : QQuickWindow::CreateTextureOptions());
}

} // namespace

QSGNode *updateCardFaceNode(QSGNode *old, QQuickWindow &window, CardFaceFrame &frame, const QColor &placeholder,
                            const QRectF &bounds) {
    QQuickWindow *win = &window;
    // The software scene graph copies a face unfiltered (as a view's images
    // with smooth off): filtering costs it every frame the grid moves.
    const QSGTexture::Filtering filtering = win->rendererInterface()->graphicsApi() == QSGRendererInterface::Software
                                                ? QSGTexture::Nearest
                                                : QSGTexture::Linear;
    auto *face = static_cast<QSGImageNode *>(old);
    if (!face) {
        face = win->createImageNode();
        face->setOwnsTexture(true);
        face->setFiltering(filtering);
        frame.faceChanged = true;
    }
    auto *fade = static_cast<QSGOpacityNode *>(face->firstChild());
    auto *next = fade ? static_cast<QSGImageNode *>(fade->firstChild()) : nullptr;
    // A fade that ends, or gives way to another face: its face stays.
    if (fade && (frame.endFade || frame.faceChanged)) {
        next->setOwnsTexture(false);
        replaceTexture(*face, next->texture());
        delete fade;
        fade = nullptr;
        next = nullptr;
    }
    frame.endFade = false;
    if (frame.faceChanged) {
        frame.faceChanged = false;
        // Until the first face is composed: the bare box.
        QImage image = frame.pending;
        if (image.isNull()) {
            image = QImage(1, 1, QImage::Format_ARGB32_Premultiplied);
            image.fill(placeholder);
        }
        if (frame.startFade) {
            fade = new QSGOpacityNode;
            next = win->createImageNode();
            next->setOwnsTexture(true);
            next->setFiltering(filtering);
            next->setTexture(faceTexture(*win, image));
            fade->appendChildNode(next);
            face->appendChildNode(fade);
        } else {
            replaceTexture(*face, faceTexture(*win, image));
        }
        // The texture holds the picture now.
        frame.pending = QImage();
    }
    frame.startFade = false;
    face->setRect(bounds);
    if (fade) {
        fade->setOpacity(frame.fade);
        next->setRect(bounds);
    }
    return face;
}

} // namespace kivo::ui
