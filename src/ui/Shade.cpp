/*
 * Paints a two-colour gradient by way of the picture cache. A setter that changes a value emits
 * shadeChanged, which the constructor ties to update(). paint() then names the look as a string
 * and passes draw() along to make the picture.
 */
#include "ui/Shade.h"

#include "ui/CachedPicture.h"

#include <QLinearGradient>
#include <QPainter>

namespace kivo::ui {

Shade::Shade(QQuickItem *parent) : QQuickPaintedItem(parent) {
    connect(this, &Shade::shadeChanged, this, [this] { update(); });
}

void Shade::setFrom(const QColor &color) {
    if (color == m_from)
        return;
    m_from = color;
    Q_EMIT shadeChanged();
}

void Shade::setTo(const QColor &color) {
    if (color == m_to)
        return;
    m_to = color;
    Q_EMIT shadeChanged();
}

void Shade::setHorizontal(bool horizontal) {
    if (horizontal == m_horizontal)
        return;
    m_horizontal = horizontal;
    Q_EMIT shadeChanged();
}

void Shade::paint(QPainter *painter) {
    // Has to name everything draw() reads besides the size, or different shades would share a key.
    const QString look =
        QStringLiteral("shade %1 %2 %3").arg(m_from.rgba(), 0, 16).arg(m_to.rgba(), 0, 16).arg(m_horizontal);
    paintCachedPicture(*painter, size(), look, [this](const QSize &pixels) { return draw(pixels); });
}

QImage Shade::draw(const QSize &size) const {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    // The end point differs from the start on one axis only: at 200 x 80 it is (200, 0) when
    // horizontal, else (0, 80).
    QLinearGradient gradient(0, 0, m_horizontal ? size.width() : 0, m_horizontal ? 0 : size.height());
    gradient.setColorAt(0, m_from);
    gradient.setColorAt(1, m_to);
    QPainter(&image).fillRect(image.rect(), gradient);
    return image;
}

} // namespace kivo::ui
