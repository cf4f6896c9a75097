/*
 * Works out how many window pixels one layout unit takes and keeps a canvas item in step with it.
 * The free functions do the arithmetic; the canvas runs relayout() when its parent, the parent's
 * size, the window or the window's screen changes. A new scale goes out as scaleChanged, which the
 * watch and the attached object pass on after finding their canvas by walking up the parents. A
 * new pixel ratio also redraws the pictures beneath the canvas.
 */
#include "ui/UiScale.h"

#include <QQuickWindow>

#include <algorithm>
#include <cmath>

namespace kivo::ui {

namespace {

void redrawPictures(QQuickItem *item) {
    const auto children = item->childItems();
    for (QQuickItem *child : children) {
        if (child->flags() & QQuickItem::ItemHasContents)
            child->update();
        redrawPictures(child);
    }
}

} // namespace

UiScale uiScaleFor(const QSizeF &window, qreal devicePixelRatio) {
    const qreal ratio = devicePixelRatio > 0 ? devicePixelRatio : 1;
    if (window.width() <= 0 || window.height() <= 0)
        return {1, window.expandedTo(QSizeF(0, 0)), ratio};
    // The smaller factor wins, so both limits hold. A 600 x 600 window gives min(0.833, 0.625) =
    // 0.625 and a canvas of 960 x 960; at 1600 x 720 the height decides, with factor 1 and a
    // canvas of 1600 x 720.
    const qreal factor = std::min(window.height() / designHeight, window.width() / narrowestWidth);
    return {factor, window / factor, factor * ratio};
}

QSize picturePixels(const QSizeF &size, qreal pixelRatio) {
    // A hair under a whole pixel is that pixel: 100 units at 1.5 are 150
    // pixels, not 151 for a rounding error.
    const auto pixels = [pixelRatio](qreal units) {
        return static_cast<int>(std::ceil(std::max<qreal>(0, units * pixelRatio) - 1e-6));
    };
    return {pixels(size.width()), pixels(size.height())};
}

QSize startWindowSize(const QSize &available) {
    const QSize designed(1280, 720);
    const QSize smallest(800, 600);
    if (available.isEmpty())
        return designed;
    // A 1200 x 1920 portrait area gives min(1280, 450) = 450 and a share of 800 x 450. That is
    // narrower than the designed size, which does not fit into 1200 across either, so the smallest
    // size is returned.
    const int height = std::min(available.height() * 2 / 3, available.width() * 2 / 3 * 9 / 16);
    const QSize share(height * 16 / 9, height);
    if (share.width() >= designed.width())
        return share;
    if (available.width() >= designed.width() && available.height() >= designed.height())
        return designed;
    return smallest;
}

UiCanvas::UiCanvas(QQuickItem *parent) : QQuickItem(parent) {
    // Scaling about the top left corner makes the logical size times the factor cover the parent
    // from its origin; an item's default origin is its centre.
    setTransformOrigin(TopLeft);
    relayout();
}

UiCanvas *UiCanvas::around(const QQuickItem *item) {
    for (QQuickItem *p = item ? item->parentItem() : nullptr; p; p = p->parentItem()) {
        if (auto *canvas = qobject_cast<UiCanvas *>(p))
            return canvas;
    }
    return nullptr;
}

qreal UiCanvas::pixelRatioAt(const QQuickItem *item) {
    if (const UiCanvas *canvas = around(item))
        return canvas->pixelRatio();
    return item && item->window() ? item->window()->effectiveDevicePixelRatio() : 1;
}

UiCanvasAttached *UiCanvas::qmlAttachedProperties(QObject *object) { return new UiCanvasAttached(object); }

void UiCanvas::itemChange(ItemChange change, const ItemChangeData &value) {
    QQuickItem::itemChange(change, value);
    if (change == ItemParentHasChanged) {
        // Links to the former parent must go, or its resizing would still call relayout().
        for (const auto &link : std::as_const(m_parentLinks))
            disconnect(link);
        m_parentLinks.clear();
        m_followed = value.item;
        if (value.item) {
            m_parentLinks << connect(value.item, &QQuickItem::widthChanged, this, &UiCanvas::relayout)
                          << connect(value.item, &QQuickItem::heightChanged, this, &UiCanvas::relayout);
        }
        relayout();
    } else if (change == ItemSceneChange) {
        disconnect(m_screenLink);
        // A window moved to a screen of another pixel ratio draws at that.
        if (value.window)
            m_screenLink = connect(value.window, &QWindow::screenChanged, this, &UiCanvas::relayout);
        relayout();
    }
}

void UiCanvas::relayout() {
    const QSizeF outer = m_followed ? m_followed->size() : QSizeF();
    const UiScale next = uiScaleFor(outer, window() ? window()->effectiveDevicePixelRatio() : 1);
    setScale(next.factor);
    setSize(next.logicalSize);
    if (next == m_scale)
        return;
    // Widening a window from 1280 x 720 to 1600 x 720 changes the canvas size but not the ratio:
    // listeners are told, and no picture is redrawn.
    const bool redraw = !qFuzzyCompare(next.pixelRatio, m_scale.pixelRatio);
    m_scale = next;
    Q_EMIT scaleChanged();
    // The pictures drawn at the old ratio (the focus look, rings) again.
    if (redraw)
        redrawPictures(this);
}

void UiCanvasWatch::follow(QQuickItem *item, const std::function<void()> &changed) {
    // Following again first drops the link to the former canvas. The item is the new connection's
    // context, so the link ends when the item is destroyed.
    QObject::disconnect(m_link);
    if (UiCanvas *canvas = UiCanvas::around(item))
        m_link = QObject::connect(canvas, &UiCanvas::scaleChanged, item, changed);
}

UiCanvasAttached::UiCanvasAttached(QObject *parent) : QObject(parent), m_item(qobject_cast<QQuickItem *>(parent)) {
    if (!m_item)
        return;
    connect(m_item, &QQuickItem::windowChanged, this, &UiCanvasAttached::find);
    connect(m_item, &QQuickItem::parentChanged, this, &UiCanvasAttached::find);
    find();
}

void UiCanvasAttached::find() {
    UiCanvas *canvas = UiCanvas::around(m_item);
    // A move within the same canvas changes neither value, so nothing is signalled.
    if (static_cast<QObject *>(canvas) == m_canvas.data())
        return;
    disconnect(m_link);
    m_canvas = canvas;
    if (canvas)
        m_link = connect(canvas, &UiCanvas::scaleChanged, this, &UiCanvasAttached::changed);
    Q_EMIT changed();
}

qreal UiCanvasAttached::factor() const {
    const auto *canvas = qobject_cast<const UiCanvas *>(m_canvas.data());
    return canvas ? canvas->factor() : 1;
}

qreal UiCanvasAttached::pixelRatio() const { return UiCanvas::pixelRatioAt(m_item); }

} // namespace kivo::ui
