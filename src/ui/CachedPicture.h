#pragma once

#include <QImage>
#include <QPainter>
#include <QSizeF>
#include <QString>

class QQuickItem;
class QSGImageNode;
class QSGNode;

#include <functional>

namespace kivo::ui {

// Paints the picture of an item whose picture depends only on its size and
// `look`: drawn once per size and look into an image that every such item
// shares, then only copied. So a soft shadow or a gradient costs a plain
// image copy on every scene graph backend; the software one would otherwise
// compute it anew for each item in every frame.
void paintCachedPicture(QPainter &painter, const QSizeF &size, const QString &look,
                        const std::function<QImage(const QSize &)> &draw);

// The shared picture itself (null for an empty size), for an item that
// draws it as a texture: `size` units at `pixelRatio` pixels a unit (`draw`
// is given the pixels and draws its strokes that many times as wide), with
// that device pixel ratio, so it shows at `size`.
QImage cachedPicture(const QSizeF &size, const QString &look, const std::function<QImage(const QSize &)> &draw,
                     qreal pixelRatio = 1);

// An image node showing `picture` at the item's origin (at its
// device-independent size), for an item whose
// updatePaintNode draws a shared picture: `old` is kept, and given a new
// texture only when `key` (what the picture shows, and its size) differs
// from `textureKey`. A null picture removes the node (returns null).
QSGImageNode *updatePictureNode(QQuickItem &item, QSGNode *old, const QImage &picture, const QString &key,
                                QString &textureKey);

} // namespace kivo::ui
