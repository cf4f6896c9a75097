#pragma once

#include <QImage>
#include <QPainter>
#include <QSizeF>
#include <QString>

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
// draws it as a texture.
QImage cachedPicture(const QSizeF &size, const QString &look, const std::function<QImage(const QSize &)> &draw);

} // namespace kivo::ui
