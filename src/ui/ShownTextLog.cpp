/*
 * Polls the window on a timer and logs message texts once they hold still. Each look walks the
 * visible item tree, builds the log line of every message shown and compares it with the line the
 * previous look stored for that item. Because finished lines are compared, a change of text, size
 * or screen position counts as movement.
 */
#include "ui/ShownTextLog.h"

#include "ui/Log.h"

#include <QRegularExpression>

namespace kivo::ui {
namespace {

constexpr int kLookMs = 200;

double number(const QObject *item, const char *name) { return item->property(name).toDouble(); }

// Shown: visible and not faded out anywhere up the tree.
bool shown(const QQuickItem *item) {
    if (!item->isVisible())
        return false;
    // Opacities multiply down the tree: an item at 0.8 inside a parent at 0.6 is drawn at 0.48 and
    // counts as not shown.
    double opacity = 1;
    for (const QQuickItem *p = item; p; p = p->parentItem())
        opacity *= p->opacity();
    return opacity >= 0.5;
}

} // namespace

ShownTextLog::ShownTextLog(QQuickWindow *window) : QObject(window), m_window(window) {
    m_timer.setInterval(kLookMs);
    connect(&m_timer, &QTimer::timeout, this, [this] { look(); });
    m_timer.start();
}

bool ShownTextLog::isMessage(const QString &objectName) {
    static const QStringList names{
        QStringLiteral("errorText"),     QStringLiteral("retryMessage"),    QStringLiteral("snackBarText"),
        QStringLiteral("loginError"),    QStringLiteral("liveRetryNotice"), QStringLiteral("liveMessage"),
        QStringLiteral("playerError"),   QStringLiteral("accountError"),    QStringLiteral("headerError"),
        QStringLiteral("loadMoreError"), QStringLiteral("detailNotFound"),  QStringLiteral("liveEmptyText"),
    };
    return names.contains(objectName);
}

QRectF ShownTextLog::drawnRect(const QQuickItem *item) {
    const double left = number(item, "leftPadding"), right = number(item, "rightPadding");
    const double top = number(item, "topPadding");
    const double width = std::min(number(item, "contentWidth"), item->width() - left - right);
    const double height = number(item, "contentHeight");
    // The space left beside the text. An item 200 wide with paddings of 10 and content 100 wide
    // has 80 to spare, so the text starts at 10, 50 or 90 for left, centre or right.
    const double room = item->width() - left - right - width;
    const int alignment = item->property("effectiveHorizontalAlignment").toInt();
    double x = left;
    if (alignment & Qt::AlignHCenter)
        x += room / 2;
    else if (alignment & Qt::AlignRight)
        x += room;
    return item->mapRectToScene(QRectF(x, top, width, height));
}

// The pattern cuts from a question mark to the next white space, so "a?b=1 c" becomes "a?… c", and
// a plain question mark gains the ellipsis too. The text is filled in last, so a "%1" inside it is
// not taken for a placeholder.
QString ShownTextLog::logLine(const QString &name, const QRect &rect, const QString &text) {
    static const QRegularExpression query(QStringLiteral("\\?\\S*"));
    QString flat = text;
    flat.replace(u'\n', u' ');
    flat.replace(query, QStringLiteral("?…"));
    return QStringLiteral("text shown: %1 %2 %3 %4 %5 %6")
        .arg(name)
        .arg(rect.x())
        .arg(rect.y())
        .arg(rect.width())
        .arg(rect.height())
        .arg(flat);
}

void ShownTextLog::look() {
    if (!m_window || !m_window->isVisible())
        return;
    QHash<const QQuickItem *, Seen> now;
    lookAt(m_window->contentItem(), now);
    m_seen = std::move(now); // what no longer shows is logged again when it does
}

void ShownTextLog::lookAt(QQuickItem *item, QHash<const QQuickItem *, Seen> &now) {
    if (!item->isVisible())
        return;
    if (isMessage(item->objectName())) {
        const QString text = item->property("text").toString();
        if (!text.isEmpty() && shown(item)) {
            const QPoint origin = m_window->mapToGlobal(QPoint(0, 0));
            const QRect rect = drawnRect(item).toAlignedRect().translated(origin);
            // A line is stored as unlogged at first sight, logged on the second equal look, and
            // carried on as logged after that without being repeated.
            Seen seen{logLine(item->objectName(), rect, text), false};
            const auto before = m_seen.constFind(item);
            if (before != m_seen.constEnd() && before->line == seen.line) {
                // Stood still since the last look: settled.
                seen.logged = true;
                if (!before->logged)
                    qCDebug(lcUi).noquote() << seen.line;
            }
            now.insert(item, seen);
        }
    }
    const auto children = item->childItems();
    for (QQuickItem *child : children)
        lookAt(child, now);
}

} // namespace kivo::ui
