/*
 * Draws a picture once per size, look and pixel ratio, keeps it in a process-wide cache and hands
 * it out as a QImage, to a QPainter or as the texture of a scene graph node. cachedPicture draws
 * on a miss, and paintCachedPicture calls it at one pixel a unit. updatePictureNode takes a
 * finished picture and decides by key whether the node needs a new texture.
 */
#include "ui/CachedPicture.h"

#include "ui/UiScale.h"

#include <QCache>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSGImageNode>

namespace kivo::ui {

QImage cachedPicture(const QSizeF &size, const QString &look, const std::function<QImage(const QSize &)> &draw,
                     qreal pixelRatio) {
    const QSize pixels = picturePixels(size, pixelRatio);
    if (pixels.isEmpty())
        return {};
    // The items of one grid share a size: the picture is drawn once for all.
    static QCache<QString, QImage> pictures(64);
    const QString key =
        QStringLiteral("%1x%2@%3 %4").arg(pixels.width()).arg(pixels.height()).arg(pixelRatio).arg(look);
    QImage *picture = pictures.object(key);
    if (!picture) {
        picture = new QImage(draw(pixels));
        // Set after drawing, since `draw` works in plain pixels; 150 pixels at a ratio of 1.5 then
        // show as 100 units.
        picture->setDevicePixelRatio(pixelRatio);
        pictures.insert(key, picture);
    }
    return *picture;
}

void paintCachedPicture(QPainter &painter, const QSizeF &size, const QString &look,
                        const std::function<QImage(const QSize &)> &draw) {
    const QImage picture = cachedPicture(size, look, draw);
    if (!picture.isNull())
        painter.drawImage(QPointF(0, 0), picture);
}

QSGImageNode *updatePictureNode(QQuickItem &item, QSGNode *old, const QImage &picture, const QString &key,
                                QString &textureKey) {
    auto *node = static_cast<QSGImageNode *>(old);
    if (picture.isNull()) {
        delete node;
        textureKey.clear();
        return nullptr;
    }
    if (!node) {
        node = item.window()->createImageNode();
        textureKey.clear();
    }
    const QString sized = QStringLiteral("%1x%2 %3").arg(picture.width()).arg(picture.height()).arg(key);
    if (sized != textureKey) {
        QSGTexture *previous = node->texture();
        // With ownership off, setTexture leaves the previous texture alone; it is deleted by hand
        // once the node has let go of it.
        node->setOwnsTexture(false);
        node->setTexture(item.window()->createTextureFromImage(picture, QQuickWindow::TextureHasAlphaChannel));
        node->setOwnsTexture(true);
        delete previous;
        textureKey = sized;
    }
    node->setRect(QRectF(QPointF(0, 0), picture.deviceIndependentSize()));
    return node;
}

} // namespace kivo::ui
