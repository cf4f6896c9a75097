#pragma once

#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

class QQmlComponent;

namespace kivo::ui {

// The stack of pages pushed over the shell (detail, players, actor,
// seasons). A page is pushed with its component and properties; `RouteHost`
// shows the top page. Popping returns focus to the item that had it when
// the page was pushed; when that item is gone (a card removed meanwhile),
// to the nearest stop that remains in its group, or the first stop of the
// page around it.
class Routes : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(int depth READ depth NOTIFY depthChanged)
public:
    using QObject::QObject;

    int depth() const { return int(m_returnFocus.size()); }

    Q_INVOKABLE void push(QQmlComponent *page, const QVariantMap &properties = {});
    Q_INVOKABLE void pop();
    // Drops every page at once (sign-out).
    Q_INVOKABLE void clear();
    // Drops every page at once and returns focus to where it was before the
    // first was pushed (a link opening its page over the shell).
    Q_INVOKABLE void popAll();

Q_SIGNALS:
    void depthChanged();
    // For the host: show a new top page, or remove the top `count` pages.
    void pushRequested(QQmlComponent *page, const QVariantMap &properties);
    void popRequested(int count);

private:
    // Where focus was when a page was pushed over it.
    struct ReturnPoint {
        QPointer<QQuickItem> item;
        QRectF rect; // in the scene
        QList<QPointer<QQuickItem>> places;
    };
    void restoreFocus(const ReturnPoint &point);

    QList<ReturnPoint> m_returnFocus;
};

} // namespace kivo::ui
