#pragma once

// One scale for the whole layout: every page is laid out in layout units on
// a canvas 720 units high (the height the screens are designed for), whose
// width follows the window's shape, and the canvas is scaled to the window.
// So 1280 x 720, 1920 x 1080 and 3840 x 2160 show the same layout, 1, 1.5
// and 3 times as large. What is drawn into a picture of its own (card
// faces, posters, the focus look) asks the canvas for its pixel ratio, so
// the picture has as many pixels as the screen shows of it.

#include <QMetaObject>
#include <QPointer>
#include <QQuickItem>
#include <QSizeF>
#include <QtQml/qqmlregistration.h>

#include <functional>

namespace kivo::ui {

struct UiScale {
    // Window pixels (device-independent) per layout unit.
    qreal factor = 1;
    // The canvas in layout units.
    QSizeF logicalSize;
    // Device pixels per layout unit: the factor times the window's device
    // pixel ratio.
    qreal pixelRatio = 1;
    bool operator==(const UiScale &) const = default;
};

// The height of the canvas the screens are designed for.
inline constexpr qreal designHeight = 720;
// The narrowest canvas the screens hold (the 800 x 600 minimum window's
// width at the design height): a window narrower than that for its height
// keeps this width and gets a taller canvas instead.
inline constexpr qreal narrowestWidth = 960;

// The scale of a window `window` pixels large (device-independent) at
// `devicePixelRatio`: the design height fills the window's height unless
// that would leave less than the narrowest width. An empty window is not
// scaled.
UiScale uiScaleFor(const QSizeF &window, qreal devicePixelRatio);

// The pixels of a picture `size` layout units large at `pixelRatio`,
// rounded up.
QSize picturePixels(const QSizeF &size, qreal pixelRatio);

// The main window's first size on a screen whose free area is `available`:
// two thirds of its height at 16:9 (1280 x 720 on a 1920 x 1080 screen,
// 2560 x 1440 on a 3840 x 2160 one), narrowed to two thirds of its width,
// never smaller than 1280 x 720 where that fits, nor than 800 x 600.
QSize startWindowSize(const QSize &available);

class UiCanvasAttached;

// The scaled canvas: sized and scaled from its parent's size (the window's
// root) and the window's device pixel ratio; its children lay out in layout
// units. Attached to any item as `UiCanvas`, `factor` and `pixelRatio` are
// those of the canvas the item is on (1 and the window's ratio off any).
class UiCanvas : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    QML_ATTACHED(kivo::ui::UiCanvasAttached)
    Q_PROPERTY(qreal factor READ factor NOTIFY scaleChanged)
    Q_PROPERTY(qreal pixelRatio READ pixelRatio NOTIFY scaleChanged)
public:
    explicit UiCanvas(QQuickItem *parent = nullptr);

    qreal factor() const { return m_scale.factor; }
    qreal pixelRatio() const { return m_scale.pixelRatio; }

    // The canvas `item` is drawn on, or null.
    static UiCanvas *around(const QQuickItem *item);
    // Device pixels per layout unit where `item` is drawn.
    static qreal pixelRatioAt(const QQuickItem *item);

    static UiCanvasAttached *qmlAttachedProperties(QObject *object);

Q_SIGNALS:
    void scaleChanged();

protected:
    void itemChange(ItemChange change, const ItemChangeData &value) override;

private:
    void relayout();

    UiScale m_scale;
    QPointer<QQuickItem> m_followed;
    QMetaObject::Connection m_screenLink;
    QList<QMetaObject::Connection> m_parentLinks;
};

// Keeps an item told when the pixel ratio of the canvas it is drawn on
// changes. `follow` from the item's itemChange on ItemSceneChange.
class UiCanvasWatch {
public:
    void follow(QQuickItem *item, const std::function<void()> &changed);

private:
    QMetaObject::Connection m_link;
};

class UiCanvasAttached : public QObject {
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(qreal factor READ factor NOTIFY changed)
    Q_PROPERTY(qreal pixelRatio READ pixelRatio NOTIFY changed)
public:
    explicit UiCanvasAttached(QObject *parent);

    qreal factor() const;
    qreal pixelRatio() const;

Q_SIGNALS:
    void changed();

private:
    void find();

    QQuickItem *m_item = nullptr;
    // (As a QObject: the canvas may be half destroyed when its children
    // learn of it, and is then no UiCanvas any more.)
    QPointer<QObject> m_canvas;
    QMetaObject::Connection m_link;
};

} // namespace kivo::ui
