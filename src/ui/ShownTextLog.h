#pragma once

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>

namespace kivo::ui {

// With the kivo.ui debug log on, tells where the window draws its messages
// (errors, notices, the snack bar: the text items named in `isMessage`):
// "text shown: NAME x y w h TEXT", screen pixels of the drawn lines, once a
// message has stood still for two looks (a look every 200 ms), and again
// when it changes, moves or shows anew. The journeys look at those pixels.
// URL queries in the text are left out of the log. Installed with the
// window's focus navigator.
class ShownTextLog : public QObject {
public:
    explicit ShownTextLog(QQuickWindow *window);

    static bool isMessage(const QString &objectName);
    // The drawn lines of a text item in scene coordinates: its content size
    // placed by its padding and horizontal alignment.
    static QRectF drawnRect(const QQuickItem *item);
    // The line as logged, with URL queries left out.
    static QString logLine(const QString &name, const QRect &rect, const QString &text);

private:
    struct Seen {
        QString line; // as it looked last time
        bool logged = false;
    };
    void look();
    void lookAt(QQuickItem *item, QHash<const QQuickItem *, Seen> &now);

    QPointer<QQuickWindow> m_window;
    QTimer m_timer;
    QHash<const QQuickItem *, Seen> m_seen;
};

} // namespace kivo::ui
