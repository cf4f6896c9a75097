/*
 * Pairs each page pushed over the shell with a record of where focus stood; the number of records
 * is the depth. The pages themselves are not kept here: requests to add or remove them go out as
 * signals. Each change updates the records first, then announces the new depth, then sends the
 * request. A single or full pop puts focus back last, while clear() leaves focus alone.
 */
#include "ui/Routes.h"

#include "ui/FocusNavigator.h"
#include "ui/Log.h"

#include <QGuiApplication>
#include <QQmlComponent>
#include <QQuickWindow>

namespace kivo::ui {

void Routes::push(QQmlComponent *page, const QVariantMap &properties) {
    if (!page) {
        qCWarning(lcUi, "route push without a page ignored");
        return;
    }
    ReturnPoint point;
    point.item = qobject_cast<QQuickItem *>(QGuiApplication::focusObject());
    if (point.item && point.item->window()) {
        // Measured now, because the item may no longer exist when the page is popped;
        // restoreFocus() then has only this rectangle and the places to go by.
        point.rect = FocusNavigator::sceneRect(point.item);
        if (auto *navigator = FocusNavigator::install(point.item->window()))
            point.places = navigator->placesOf(point.item);
    }
    m_returnFocus.append(point);
    qCInfo(lcUi, "route pushed: %s (depth %d)", qPrintable(page->url().fileName()), depth());
    Q_EMIT depthChanged();
    Q_EMIT pushRequested(page, properties);
}

void Routes::pop() {
    if (m_returnFocus.isEmpty())
        return;
    const ReturnPoint back = m_returnFocus.takeLast();
    qCInfo(lcUi, "route popped (depth %d)", depth());
    Q_EMIT depthChanged();
    Q_EMIT popRequested(1);
    restoreFocus(back);
}

void Routes::clear() {
    if (m_returnFocus.isEmpty())
        return;
    const int count = depth();
    m_returnFocus.clear();
    Q_EMIT depthChanged();
    Q_EMIT popRequested(count);
}

void Routes::popAll() {
    if (m_returnFocus.isEmpty())
        return;
    const int count = depth();
    // With three pages open, this is the record taken before the first of them; the two later ones
    // were taken with pages already showing.
    const ReturnPoint back = m_returnFocus.first();
    m_returnFocus.clear();
    qCInfo(lcUi, "routes: all %d popped", count);
    Q_EMIT depthChanged();
    Q_EMIT popRequested(count);
    restoreFocus(back);
}

void Routes::restoreFocus(const ReturnPoint &point) {
    QQuickItem *item = point.item;
    if (item && item->window() && FocusNavigator::isFocusStop(item)) {
        qCDebug(lcUi, "focus restored after pop");
        item->forceActiveFocus(Qt::OtherFocusReason);
        return;
    }
    auto *window = qobject_cast<QQuickWindow *>(QGuiApplication::focusWindow());
    auto *navigator = window ? FocusNavigator::install(window) : nullptr;
    if (!navigator)
        return;
    qCDebug(lcUi, "focus after pop: the item that had it is gone");
    if (!navigator->focusNear(point.places, point.rect))
        navigator->ensureFocus();
}

} // namespace kivo::ui
