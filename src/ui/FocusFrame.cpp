/*
 * Draws a tile's focus ring: a blurred glow and an inner outline are painted into one picture,
 * uploaded as one texture and shown through a few image nodes that skip the clear middle. A setter
 * that changes the look, or a change of size, schedules updatePaintNode, which scales the look to
 * screen pixels, gets the picture through cachedPicture and cuts it up with strips(). render() and
 * strips() both build on reach() and ceilPixels(), so they must stay in step or the strips cut the
 * picture in the wrong places. Showing and hiding works on the item's opacity alone and leaves the
 * picture as it is.
 */
#include "ui/FocusFrame.h"

#include "ui/CachedPicture.h"
#include "ui/SoftGlow.h"
#include "ui/UiScale.h"

#include <QPainter>
#include <QPainterPath>
#include <QQuickWindow>
#include <QSGImageNode>
#include <QSGRendererInterface>

#include <cmath>

namespace kivo::ui {
namespace {

// Rounds up so a fractional reach still gets a whole pixel: 10.2 gives 11, and a negative value
// gives 0.
int ceilPixels(qreal value) { return static_cast<int>(std::ceil(std::max<qreal>(0, value))); }

// Identifies a picture in the cache and, with the tile size, the texture. Each value that render()
// reads from the look has to be in here, or two different looks would share one picture.
QString lookKey(const FocusFrame::Look &look) {
    return QStringLiteral("focus%7 %1 %2 %3 %4 %5 %6")
        .arg(look.glowColor.rgba(), 0, 16)
        .arg(look.glowBlur)
        .arg(look.glowOffset)
        .arg(look.outlineColor.rgba(), 0, 16)
        .arg(look.outlineWidth)
        .arg(look.radius)
        .arg(look.behind ? QStringLiteral(" behind") : QString());
}

// Sets one of the look's values; true when it changed.
template<typename T>
bool change(T &field, const T &value) {
    // qFuzzyCompare is relative, so next to 0 even a tiny difference counts as a change; adding 1
    // to both sides avoids that.
    if constexpr (std::is_floating_point_v<T>) {
        if (qFuzzyCompare(field + 1, value + 1))
            return false;
    } else if (field == value) {
        return false;
    }
    field = value;
    return true;
}

} // namespace

FocusFrame::Look FocusFrame::inPixels(Look look, qreal pixelRatio) {
    look.glowBlur *= pixelRatio;
    look.glowOffset *= pixelRatio;
    look.outlineWidth *= pixelRatio;
    look.radius *= pixelRatio;
    return look;
}

FocusFrame::FocusFrame(QQuickItem *parent) : QQuickItem(parent) {
    setFlag(ItemHasContents);
    setOpacity(0);
    setVisible(false);
    // Visibility follows opacity, so a frame that has faded to 0 is no longer drawn, and one whose
    // fade-in has begun is.
    connect(this, &QQuickItem::opacityChanged, this, [this] { setVisible(opacity() > 0); });
    connect(this, &FocusFrame::lookChanged, this, [this] { update(); });
    connect(this, &QQuickItem::widthChanged, this, [this] { update(); });
    connect(this, &QQuickItem::heightChanged, this, [this] { update(); });
}

// The offset adds room only at the bottom: blur 16 and offset 6 give 16 left, top and right, and
// 22 below.
QMarginsF FocusFrame::reach(const Look &look) {
    const qreal blur = std::max<qreal>(0, look.glowBlur);
    const qreal offset = std::max<qreal>(0, look.glowOffset);
    return {blur, blur, blur, blur + offset};
}

// With blur 16 and offset 6, a 200x100 tile gives a 232x138 picture with the tile at (16, 16). An
// empty tile gives a picture with nothing painted on it.
QImage FocusFrame::render(const QSize &tile, const Look &look) {
    const QMarginsF margins = reach(look);
    const QSize size(tile.width() + ceilPixels(margins.left()) + ceilPixels(margins.right()),
                     tile.height() + ceilPixels(margins.top()) + ceilPixels(margins.bottom()));
    const QPointF origin(ceilPixels(margins.left()), ceilPixels(margins.top()));
    const QRectF tileRect(origin, QSizeF(tile));
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    if (tile.isEmpty())
        return image;
    if (look.glowColor.alpha() > 0) {
        // The glow is the tile's shape blurred into a border of `glowBlur`
        // around it, moved down by the offset.
        const qreal blur = margins.left();
        const QImage glow =
            SoftGlow::render(QSize(tile.width() + 2 * ceilPixels(blur), tile.height() + 2 * ceilPixels(blur)),
                             look.glowColor, look.radius, ceilPixels(blur));
        // This painter must end with its block, as an image takes only one active painter at a
        // time.
        QPainter painter(&image);
        painter.drawImage(QPointF(0, ceilPixels(margins.top()) - ceilPixels(blur) + look.glowOffset), glow);
    }
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(tileRect, look.radius, look.radius);
    // Clear mode erases whatever the path covers; with the default mode, filling with a
    // transparent colour would change nothing.
    painter.setCompositionMode(QPainter::CompositionMode_Clear);
    if (look.behind) {
        // Only what lies within the tile's shape.
        QPainterPath outside;
        outside.addRect(QRectF(QPointF(0, 0), QSizeF(size)));
        painter.fillPath(outside.subtracted(shape), Qt::transparent);
        return image;
    }
    // The tile shows through: its own area is clear.
    painter.fillPath(shape, Qt::transparent);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    if (look.outlineColor.alpha() > 0 && look.outlineWidth > 0) {
        // Along the inside of the edge, as a border is.
        const qreal half = look.outlineWidth / 2;
        // A pen is centred on its path, so the path moves in by half the width to keep the stroke
        // within the tile. The corners shrink alike: radius 12 and width 2 give an inset of 1 and
        // a radius of 11.
        const qreal radius = std::max<qreal>(0, look.radius - half);
        painter.setPen(QPen(look.outlineColor, look.outlineWidth));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(tileRect.adjusted(half, half, -half, -half), radius, radius);
    }
    return image;
}

// The strips must not overlap, or the translucent glow would be blended twice there. For a 200x100
// tile with blur 16, offset 6, radius 12 and outline 2, upper is 28 and lower 104: the top strip
// is 232x28, the bottom one 232x34, and each side one 19x76.
QList<QRect> FocusFrame::strips(const QSize &tile, const Look &look) {
    const QMarginsF margins = reach(look);
    const int left = ceilPixels(margins.left()), top = ceilPixels(margins.top());
    const int width = tile.width() + left + ceilPixels(margins.right());
    const int height = tile.height() + top + ceilPixels(margins.bottom());
    if (look.behind)
        return {QRect(QPoint(left, top), tile)};
    // Above and below reach into the tile as far as its corners curve (or
    // the outline is wide); beside it, only as far as the outline.
    const int corner = std::min(ceilPixels(std::max(look.radius, look.outlineWidth)), tile.height() / 2);
    // Halving the tile's size here and for the corner keeps opposite strips from crossing on a
    // small tile; a side strip may then be empty.
    const int side = std::min(ceilPixels(look.outlineWidth) + 1, tile.width() / 2);
    const int upper = top + corner, lower = top + tile.height() - corner;
    return {QRect(0, 0, width, upper), QRect(0, lower, width, height - lower),
            QRect(0, upper, left + side, lower - upper),
            QRect(left + tile.width() - side, upper, width - (left + tile.width() - side), lower - upper)};
}

QSGNode *FocusFrame::updatePaintNode(QSGNode *old, UpdatePaintNodeData *) {
    // Drawn in the pixels the tile covers on screen (the canvas's scale
    // and the display's ratio), so the outline stays a sharp line.
    const qreal ratio = UiCanvas::pixelRatioAt(this);
    const Look look = inPixels(m_look, ratio);
    const QSize tile = picturePixels(size(), ratio);
    const QImage picture = tile.isEmpty() ? QImage()
                                          : cachedPicture(QSizeF(tile), lookKey(look),
                                                          [look](const QSize &pixels) { return render(pixels, look); });
    // Clearing the key along with the node makes the next picture build its strips afresh.
    if (picture.isNull()) {
        delete old;
        m_textureKey.clear();
        return nullptr;
    }
    // A plain node holding one image node per strip, all on one texture.
    QSGNode *root = old;
    // The old node can be gone while the key still matches; without clearing it, the new root
    // would stay empty.
    if (!root) {
        root = new QSGNode;
        m_textureKey.clear();
    }
    const QString key = QStringLiteral("%1x%2 %3").arg(tile.width()).arg(tile.height()).arg(lookKey(look));
    if (key != m_textureKey) {
        // Deleting a child also unlinks it from the root, so firstChild() moves on until none is
        // left.
        while (QSGNode *child = root->firstChild())
            delete child;
        // The first strip owns the texture the others share.
        QSGTexture *texture = window()->createTextureFromImage(picture, QQuickWindow::TextureHasAlphaChannel);
        const QMarginsF margins = reach(look);
        const QPointF origin(-ceilPixels(margins.left()), -ceilPixels(margins.top()));
        bool first = true;
        for (const QRect &strip : strips(tile, look)) {
            if (strip.isEmpty())
                continue;
            QSGImageNode *node = window()->createImageNode();
            node->setTexture(texture);
            node->setOwnsTexture(first);
            first = false;
            node->setSourceRect(strip);
            // The source rectangle stays in picture pixels, while this one is in item units: at
            // ratio 2 with a reach of 32 pixels, the top strip starts at (-16, -16).
            node->setRect(QRectF((origin + strip.topLeft()) / ratio, QSizeF(strip.size()) / ratio));
            root->appendChildNode(node);
        }
        // Every strip was empty, so no node took the texture over and it has to be freed here.
        if (first)
            delete texture;
        m_textureKey = key;
    }
    return root;
}

void FocusFrame::setShown(bool shown) {
    if (shown == m_shown)
        return;
    m_shown = shown;
    Q_EMIT shownChanged();
    const qreal target = shown ? 1 : 0;
    // Without a window the graphics API can't be asked, so the frame switches at once, as on the
    // software scene graph.
    const bool software = !window() || window()->rendererInterface()->graphicsApi() == QSGRendererInterface::Software;
    // A fade still running would overwrite the opacity set below.
    if (m_fade)
        m_fade->stop();
    if (software) {
        setOpacity(target);
        return;
    }
    if (!m_fade) {
        m_fade = new QPropertyAnimation(this, "opacity", this);
        m_fade->setDuration(fadeMs);
    }
    // Starting from the current opacity lets a fade reversed midway turn round without a jump; it
    // still takes the full fadeMs.
    m_fade->setStartValue(opacity());
    m_fade->setEndValue(target);
    m_fade->start();
}

void FocusFrame::setGlowColor(const QColor &color) {
    if (change(m_look.glowColor, color))
        Q_EMIT lookChanged();
}

void FocusFrame::setGlowBlur(qreal blur) {
    if (change(m_look.glowBlur, blur))
        Q_EMIT lookChanged();
}

void FocusFrame::setGlowOffset(qreal offset) {
    if (change(m_look.glowOffset, offset))
        Q_EMIT lookChanged();
}

void FocusFrame::setOutlineColor(const QColor &color) {
    if (change(m_look.outlineColor, color))
        Q_EMIT lookChanged();
}

void FocusFrame::setOutlineWidth(qreal width) {
    if (change(m_look.outlineWidth, width))
        Q_EMIT lookChanged();
}

void FocusFrame::setRadius(qreal radius) {
    if (change(m_look.radius, radius))
        Q_EMIT lookChanged();
}

// Changes which part of the picture is kept and how it is cut; as part of lookKey(), it also makes
// updatePaintNode replace the texture.
void FocusFrame::setBehind(bool behind) {
    if (change(m_look.behind, behind))
        Q_EMIT lookChanged();
}

} // namespace kivo::ui
