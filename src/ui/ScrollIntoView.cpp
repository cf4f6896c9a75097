/*
 * Centres an item in the flickables around it, walking up its parents from the innermost outwards.
 * For each one, revealNow() measures the item and the scrollable extent in content coordinates,
 * centredContentPosition() turns them into a target, and animateTo() moves the axes that flickable
 * scrolls. The animations have only begun when the next flickable is measured, so the distance
 * still to go is carried along.
 */
#include "ui/ScrollIntoView.h"

#include <QEasingCurve>
#include <QPropertyAnimation>
#include <QQuickItem>
#include <QTimer>

#include <algorithm>

namespace kivo::ui {
namespace {

qreal centredAlong(qreal viewport, qreal contentStart, qreal contentLength, qreal itemStart, qreal itemLength) {
    // With a viewport of 100 over content from 0 to 1000, an item at 480 of length 40 wants 450;
    // one at 0 wants -30 and gets 0. The lower bound is applied last, so content of length 60,
    // whose last position would be -40, still gives 0.
    const qreal wanted = itemStart + itemLength / 2 - viewport / 2;
    const qreal last = contentStart + contentLength - viewport;
    return std::max(contentStart, std::min(wanted, last));
}

// Flickable.flickableDirection values.
enum FlickDirection { AutoFlick = 0, HorizontalFlick = 1, VerticalFlick = 2, BothFlick = 3 };

qreal number(const QObject *object, const char *name) { return object->property(name).toReal(); }

// The animation of one content axis of a flickable, made on first use and
// kept as the flickable's child.
void animateTo(QObject *flickable, const char *property, qreal target) {
    // The name holds the property, so contentX and contentY have an animation each.
    const QString name = QStringLiteral("kivoReveal_") + QLatin1String(property);
    auto *animation = flickable->findChild<QPropertyAnimation *>(name, Qt::FindDirectChildrenOnly);
    const qreal current = number(flickable, property);
    if (!animation) {
        if (qFuzzyCompare(current + 1, target + 1))
            return;
        animation = new QPropertyAnimation(flickable, property, flickable);
        animation->setObjectName(name);
        animation->setDuration(ScrollIntoView::durationMs);
        animation->setEasingCurve(QEasingCurve::OutCubic);
    }
    // Stopped even when the content already stands at the target, since a running animation would
    // carry it on to its old one.
    animation->stop();
    if (qFuzzyCompare(current + 1, target + 1))
        return;
    animation->setStartValue(current);
    animation->setEndValue(target);
    animation->start();
}

} // namespace

QPointF centredContentPosition(const QSizeF &viewport, const QRectF &content, const QRectF &item) {
    return {centredAlong(viewport.width(), content.x(), content.width(), item.x(), item.width()),
            centredAlong(viewport.height(), content.y(), content.height(), item.y(), item.height())};
}

void ScrollIntoView::reveal(QQuickItem *item) {
    if (!item)
        return;
    // With the item as context, the call is dropped if the item is deleted first.
    QTimer::singleShot(0, item, [item] {
        if (item->hasActiveFocus())
            revealNow(item);
    });
}

void ScrollIntoView::revealNow(QQuickItem *item) {
    if (!item)
        return;
    // How far the item will still move once the inner flickables reach their
    // targets; the outer ones centre it where it will be.
    QPointF pending;
    for (QQuickItem *scroller = item->parentItem(); scroller; scroller = scroller->parentItem()) {
        // Flickable's C++ class is private to Qt, so it is matched by name and driven through its
        // properties; ListView and GridView inherit from it.
        if (!scroller->inherits("QQuickFlickable"))
            continue;
        auto *content = scroller->property("contentItem").value<QQuickItem *>();
        if (!content)
            continue;
        // Maps from where the content stands now, in mid-animation too, so the move below is also
        // counted from the current position.
        const QRectF rect =
            item->mapRectToItem(content, QRectF(0, 0, item->width(), item->height())).translated(pending);
        const qreal left = number(scroller, "leftMargin"), right = number(scroller, "rightMargin");
        const qreal top = number(scroller, "topMargin"), bottom = number(scroller, "bottomMargin");
        const qreal contentWidth = number(scroller, "contentWidth"), contentHeight = number(scroller, "contentHeight");
        // Margins widen the range on both sides: origin 0, width 500 and margins of 20 give -20 to
        // 520, so a viewport of 200 can stand from -20 to 320.
        const QRectF extent(number(scroller, "originX") - left, number(scroller, "originY") - top,
                            contentWidth + left + right, contentHeight + top + bottom);
        const QPointF target = centredContentPosition(scroller->size(), extent, rect);

        int direction = scroller->property("flickableDirection").toInt();
        // The directions are bits, so a value of 3 passes both tests below. Automatic means an
        // axis scrolls when its content differs in size from the flickable.
        if (direction == AutoFlick)
            direction = (contentWidth != scroller->width() ? HorizontalFlick : 0) |
                        (contentHeight != scroller->height() ? VerticalFlick : 0);
        const QPointF current(number(scroller, "contentX"), number(scroller, "contentY"));
        QPointF moved;
        if (direction & HorizontalFlick) {
            animateTo(scroller, "contentX", target.x());
            moved.setX(target.x() - current.x());
        }
        if (direction & VerticalFlick) {
            animateTo(scroller, "contentY", target.y());
            moved.setY(target.y() - current.y());
        }
        // Content that scrolls on by 300 carries the item 300 back, so the outer flickables must
        // expect it at -300 from where it is now.
        pending -= moved;
    }
}

} // namespace kivo::ui
