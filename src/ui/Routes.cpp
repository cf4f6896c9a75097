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
    m_returnFocus.append(qobject_cast<QQuickItem *>(QGuiApplication::focusObject()));
    qCInfo(lcUi, "route pushed: %s (depth %d)", qPrintable(page->url().fileName()), depth());
    Q_EMIT depthChanged();
    Q_EMIT pushRequested(page, properties);
}

void Routes::pop() {
    if (m_returnFocus.isEmpty())
        return;
    const QPointer<QQuickItem> back = m_returnFocus.takeLast();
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

void Routes::restoreFocus(QQuickItem *item) {
    if (item && FocusNavigator::isFocusStop(item)) {
        qCDebug(lcUi, "focus restored after pop");
        item->forceActiveFocus(Qt::OtherFocusReason);
        return;
    }
    auto *window = qobject_cast<QQuickWindow *>(QGuiApplication::focusWindow());
    if (auto *navigator = window ? FocusNavigator::install(window) : nullptr)
        navigator->ensureFocus();
}

} // namespace kivo::ui
