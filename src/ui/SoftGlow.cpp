/*
 * Renders a rounded rectangle, blurs it in memory and shows the result as a scene graph texture.
 * Setters and size changes only call update(); the work happens in updatePaintNode(), which asks
 * the picture cache and passes render() along to make the picture. render() draws the sharp shape
 * first and then runs boxBlur() over rows and columns in turn.
 */
#include "ui/SoftGlow.h"

#include "ui/CachedPicture.h"

#include <QPainter>
#include <QPainterPath>
#include <QQuickWindow>
#include <QSGImageNode>

#include <algorithm>
#include <cmath>

namespace kivo::ui {
namespace {

// One pass of a box blur of the given half width along rows (or columns),
// over premultiplied ARGB.
void boxBlur(QImage &image, int half, bool alongRows) {
    if (half <= 0)
        return;
    const int w = image.width(), h = image.height();
    const int lines = alongRows ? h : w, length = alongRows ? w : h;
    std::vector<QRgb> line(static_cast<size_t>(length));
    const int window = 2 * half + 1;
    for (int l = 0; l < lines; ++l) {
        auto at = [&](int i) -> QRgb & {
            return alongRows ? reinterpret_cast<QRgb *>(image.scanLine(l))[i]
                             : reinterpret_cast<QRgb *>(image.scanLine(i))[l];
        };
        // The pass writes in place, while the window still needs the unblurred pixels behind the
        // current one, so it reads from this copy.
        for (int i = 0; i < length; ++i)
            line[static_cast<size_t>(i)] = at(i);
        int sum[4] = {0, 0, 0, 0};
        auto add = [&](int i, int sign) {
            // Pixels outside count as transparent, yet the sum is still divided by the full
            // window, so colour fades towards the edges.
            if (i < 0 || i >= length)
                return;
            const QRgb p = line[static_cast<size_t>(i)];
            sum[0] += sign * qAlpha(p);
            sum[1] += sign * qRed(p);
            sum[2] += sign * qGreen(p);
            sum[3] += sign * qBlue(p);
        };
        // The sums start with the window around pixel 0 and then slide: one pixel leaves and one
        // enters per step, so the cost does not grow with the blur. With half 1, alphas 0 0 90 0 0
        // become 0 30 30 30 0.
        for (int i = -half; i <= half; ++i)
            add(i, 1);
        for (int i = 0; i < length; ++i) {
            at(i) = qRgba(sum[1] / window, sum[2] / window, sum[3] / window, sum[0] / window);
            add(i - half, -1);
            add(i + half + 1, 1);
        }
    }
}

} // namespace

SoftGlow::SoftGlow(QQuickItem *parent) : QQuickItem(parent) {
    setFlag(ItemHasContents);
    connect(this, &SoftGlow::lookChanged, this, [this] { update(); });
    connect(this, &QQuickItem::widthChanged, this, [this] { update(); });
    connect(this, &QQuickItem::heightChanged, this, [this] { update(); });
}

QSGNode *SoftGlow::updatePaintNode(QSGNode *old, UpdatePaintNodeData *) {
    const QString look = QStringLiteral("glow %1 %2 %3").arg(m_color.rgba(), 0, 16).arg(m_radius).arg(m_blur);
    // A fully transparent colour would give an empty picture, so the blur is skipped.
    const QImage picture = m_color.alpha() == 0 ? QImage() : cachedPicture(size(), look, [this](const QSize &pixels) {
        return render(pixels, m_color, m_radius, m_blur);
    });
    return updatePictureNode(*this, old, picture, look, m_textureKey);
}

void SoftGlow::setColor(const QColor &color) {
    if (color == m_color)
        return;
    m_color = color;
    Q_EMIT lookChanged();
}

void SoftGlow::setRadius(qreal radius) {
    if (qFuzzyCompare(radius, m_radius))
        return;
    m_radius = radius;
    Q_EMIT lookChanged();
}

void SoftGlow::setBlur(qreal blur) {
    if (qFuzzyCompare(blur, m_blur))
        return;
    m_blur = blur;
    Q_EMIT lookChanged();
}

QImage SoftGlow::render(const QSize &size, const QColor &color, qreal radius, qreal blur) {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    if (size.isEmpty())
        return image;
    {
        // The block ends the painter before boxBlur() writes to the pixels directly.
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        const QRectF shape = QRectF(QPointF(0, 0), QSizeF(size)).adjusted(blur, blur, -blur, -blur);
        // An item no larger than twice the blur leaves no shape: 30 wide with blur 16 gives -2,
        // and the picture stays transparent.
        if (shape.isValid())
            p.drawRoundedRect(shape, radius, radius);
    }
    // Three box passes come close to a Gaussian whose reach is `blur`.
    const int half = std::max(0, static_cast<int>(std::lround(blur / 3)));
    // Each pass spreads the shape by `half` pixels: blur 16 gives 5, so three passes reach 15 and
    // stay within the inset of 16. Rows and then columns together make a square box.
    for (int pass = 0; pass < 3; ++pass) {
        boxBlur(image, half, true);
        boxBlur(image, half, false);
    }
    return image;
}

} // namespace kivo::ui
