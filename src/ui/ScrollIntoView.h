#pragma once

#include <QObject>
#include <QPointF>
#include <QQuickItem>
#include <QRectF>
#include <QSizeF>
#include <QtQml/qqmlregistration.h>

namespace kivo::ui {

// The content position (contentX, contentY) that puts the centre of `item`
// (in content coordinates) at the centre of a viewport of size `viewport`,
// clamped so the viewport stays inside `content` (the scrollable extent in
// content coordinates: origin and margins included). When the content is
// shorter than the viewport along an axis, that axis rests at its start.
QPointF centredContentPosition(const QSizeF &viewport, const QRectF &content, const QRectF &item);

// Scrolls every flickable that holds an item (ListView, GridView, Flickable)
// so that the item ends up centred along the axes each one scrolls,
// animated over 150 ms with an ease-out-cubic curve. A new request for the
// same flickable replaces a running one from where it stands.
//
// reveal() acts on the next turn of the event loop, and only if the item
// still has the active focus then: a delegate that took focus while being
// created is centred where the view placed it, and of several focus moves in
// one turn only the last one scrolls.
class ScrollIntoView : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    static constexpr int durationMs = 150;

    explicit ScrollIntoView(QObject *parent = nullptr) : QObject(parent) {}

    Q_INVOKABLE static void reveal(QQuickItem *item);
    // At once, focused or not.
    static void revealNow(QQuickItem *item);
};

} // namespace kivo::ui
