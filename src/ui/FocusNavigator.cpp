#include "ui/FocusNavigator.h"

#include "ui/KeyAnswerLog.h"
#include "ui/Log.h"
#include "ui/ShownTextLog.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QQuickWindow>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <optional>

namespace kivo::ui {
namespace {

constexpr double epsilon = 0.5;

// A rectangle seen along the direction of travel: `along` grows in that
// direction, `across` is the other axis.
struct Span {
    double alongStart, alongEnd, acrossStart, acrossEnd;
    double alongCentre() const { return (alongStart + alongEnd) / 2; }
    double acrossCentre() const { return (acrossStart + acrossEnd) / 2; }
};

Span spanOf(const QRectF &r, TravelDirection d) {
    switch (d) {
    case TravelDirection::Right:
        return {r.left(), r.right(), r.top(), r.bottom()};
    case TravelDirection::Left:
        return {-r.right(), -r.left(), r.top(), r.bottom()};
    case TravelDirection::Down:
        return {r.top(), r.bottom(), r.left(), r.right()};
    case TravelDirection::Up:
        return {-r.bottom(), -r.top(), r.left(), r.right()};
    }
    return {};
}

// Lives as long as the navigator's window; traps register here when they
// switch on so the newest visible one can be found without a tree walk.
QList<QPointer<TraversalAttached>> &traps() {
    static QList<QPointer<TraversalAttached>> list;
    return list;
}
quint64 g_trapCounter = 0;

TraversalAttached *traversalOf(const QQuickItem *item) {
    return qobject_cast<TraversalAttached *>(qmlAttachedPropertiesObject<Traversal>(item, false));
}

bool isGroup(const QQuickItem *item) {
    const auto *attached = traversalOf(item);
    return attached && (attached->group() || attached->trap());
}

bool contains(const QQuickItem *outer, const QQuickItem *inner) { return outer == inner || outer->isAncestorOf(inner); }

QRectF sceneRect(const QQuickItem *item) { return item->mapRectToScene(QRectF(0, 0, item->width(), item->height())); }

void collectStops(QQuickItem *item, QList<QQuickItem *> &out) {
    if (!item->isVisible() || !item->isEnabled())
        return;
    if (FocusNavigator::isFocusStop(item))
        out.append(item);
    // A stack of pages offers the stops of its top page only: the page it
    // covers (or the one leaving) may still show while they cross-fade.
    if (item->inherits("QQuickStackView")) {
        if (auto *top = item->property("currentItem").value<QQuickItem *>())
            collectStops(top, out);
        return;
    }
    const auto children = item->childItems();
    for (QQuickItem *child : children)
        collectStops(child, out);
}

// The first stop of a region: the leftmost, then topmost (the first entry
// of a sidebar, the first control of a page, the first card of a grid).
QQuickItem *firstOf(const QList<QQuickItem *> &stops) {
    const auto first = std::min_element(stops.cbegin(), stops.cend(), [](const QQuickItem *a, const QQuickItem *b) {
        const QRectF ra = sceneRect(a), rb = sceneRect(b);
        return std::pair(std::round(ra.left()), ra.top()) < std::pair(std::round(rb.left()), rb.top());
    });
    return first == stops.cend() ? nullptr : *first;
}

// The stop whose centre lies nearest to the rectangle's centre.
QQuickItem *nearestTo(const QList<QQuickItem *> &stops, const QRectF &rect) {
    const auto distance = [&rect](const QQuickItem *item) {
        const QPointF d = sceneRect(item).center() - rect.center();
        return d.x() * d.x() + d.y() * d.y();
    };
    const auto nearest = std::min_element(stops.cbegin(), stops.cend(), [&](const QQuickItem *a, const QQuickItem *b) {
        return distance(a) < distance(b);
    });
    return nearest == stops.cend() ? nullptr : *nearest;
}

// How long focus waits in the empty place of a lost stop for something to
// take its place (a list that loads after "Retry"), before it goes to the
// nearest stop around.
constexpr int kParkLimitMs = 8000;
// How long a lost stop waits for the next frame (its layout settled) before
// its stand-in is chosen anyway.
constexpr int kLostSettleMs = 100;

// Another list is entered at an item it shows, not at one it keeps
// created out of sight.
bool enterable(const QQuickItem *stop, const QRectF &rect, const QQuickItem *current) {
    for (const QQuickItem *p = stop->parentItem(); p; p = p->parentItem()) {
        if (p->inherits("QQuickFlickable")) {
            if (p->isAncestorOf(current))
                return true;
            return sceneRect(p).intersected(rect).width() > epsilon &&
                   sceneRect(p).intersected(rect).height() > epsilon;
        }
    }
    return true;
}

QString describe(const QQuickItem *item) {
    if (!item)
        return QStringLiteral("nothing");
    if (!item->objectName().isEmpty())
        return item->objectName();
    return QString::fromLatin1(item->metaObject()->className());
}

} // namespace

int pickInDirection(const QRectF &from, std::span<const QRectF> candidates, TravelDirection direction) {
    constexpr double kSameGap = 12;
    const Span f = spanOf(from, direction);
    struct Scored {
        int index;
        bool inBeam;
        double along;    // gap from the current far edge to the near edge
        double farAlong; // distance from the current far edge to the far edge
        double across;
    };
    std::optional<Scored> best;
    // A candidate in the beam (overlapping across the direction of travel)
    // beats one outside it, unless that one lies wholly nearer; otherwise
    // the nearer along the direction wins, then the nearer across it.
    const auto better = [](const Scored &a, const Scored &b) {
        if (a.inBeam != b.inBeam) {
            const Scored &beam = a.inBeam ? a : b;
            const Scored &other = a.inBeam ? b : a;
            const bool beamWins = beam.along < other.farAlong;
            return a.inBeam ? beamWins : !beamWins;
        }
        // Gaps a few pixels apart are the same distance to the eye (a page
        // scrolled so a button ends just below the back chip): then the
        // nearer across decides.
        if (std::abs(a.along - b.along) > kSameGap)
            return a.along < b.along;
        return std::pair(a.across, a.along) < std::pair(b.across, b.along);
    };
    for (int i = 0; i < int(candidates.size()); ++i) {
        const Span c = spanOf(candidates[size_t(i)], direction);
        // Ahead means beyond the current far edge: a stop beside the current
        // one that shares its near edge (a heading above a wider button) is
        // not ahead.
        if (c.alongCentre() < f.alongEnd - epsilon || c.alongStart <= f.alongStart + epsilon)
            continue;
        const double overlap = std::min(c.acrossEnd, f.acrossEnd) - std::max(c.acrossStart, f.acrossStart);
        const bool inBeam = overlap > epsilon;
        const Scored scored{i, inBeam, std::max(0.0, c.alongStart - f.alongEnd), std::max(0.0, c.alongEnd - f.alongEnd),
                            inBeam ? std::abs(c.acrossCentre() - f.acrossCentre())
                                   : std::max({0.0, c.acrossStart - f.acrossEnd, f.acrossStart - c.acrossEnd})};
        if (!best || better(scored, *best))
            best = scored;
    }
    return best ? best->index : -1;
}

TraversalAttached::TraversalAttached(QObject *parent) : QObject(parent) {
    if (auto *item = qobject_cast<QQuickItem *>(parent)) {
        // A trap that shows again becomes the newest one.
        connect(item, &QQuickItem::visibleChanged, this, [this, item] {
            if (m_trap && item->isVisible())
                m_trapOrder = ++g_trapCounter;
        });
    }
}

void TraversalAttached::setGroup(bool group) {
    if (group == m_group)
        return;
    m_group = group;
    Q_EMIT changed();
}

void TraversalAttached::setTrap(bool trap) {
    if (trap == m_trap)
        return;
    m_trap = trap;
    auto &list = traps();
    list.removeAll(nullptr);
    list.removeAll(this);
    if (trap) {
        m_trapOrder = ++g_trapCounter;
        list.append(this);
    }
    Q_EMIT changed();
}

FocusNavigator::FocusNavigator(QQuickWindow *window) : QObject(window), m_window(window) {
    window->contentItem()->installEventFilter(this);
    connect(window, &QQuickWindow::activeFocusItemChanged, this, &FocusNavigator::onFocusChanged);
    if (lcUi().isDebugEnabled()) {
        new KeyAnswerLog(window);
        new ShownTextLog(window);
    }
}

FocusNavigator::~FocusNavigator() = default;

FocusNavigator *FocusNavigator::install(QQuickWindow *window) {
    if (!window)
        return nullptr;
    if (auto *existing = window->findChild<FocusNavigator *>(QString(), Qt::FindDirectChildrenOnly))
        return existing;
    return new FocusNavigator(window);
}

bool FocusNavigator::isFocusStop(const QQuickItem *item) {
    return item && item->activeFocusOnTab() && item->isVisible() && item->isEnabled() && item->width() > 0 &&
           item->height() > 0;
}

QQuickItem *FocusNavigator::activeRoot() const {
    QQuickItem *root = m_window->contentItem();
    quint64 newest = 0;
    for (const auto &trap : std::as_const(traps())) {
        auto *item = trap ? qobject_cast<QQuickItem *>(trap->parent()) : nullptr;
        if (item && trap->trap() && item->window() == m_window && item->isVisible() && trap->trapOrder() > newest) {
            newest = trap->trapOrder();
            root = item;
        }
    }
    return root;
}

QQuickItem *FocusNavigator::focusStopOf(QQuickItem *item) const {
    for (; item; item = item->parentItem()) {
        if (isFocusStop(item))
            return item;
    }
    return nullptr;
}

void FocusNavigator::focusItem(QQuickItem *item, const char *how) {
    qCDebug(lcUi, "focus %s", how);
    item->forceActiveFocus(Qt::TabFocusReason);
}

bool FocusNavigator::move(TravelDirection direction) {
    QQuickItem *root = activeRoot();
    QQuickItem *current = focusStopOf(m_window->activeFocusItem());
    // Focus that waits where a lost stop was moves on from there.
    const bool fromLost = !current && m_lost && m_lost->parkedAt && m_window->activeFocusItem() == m_lost->parkedAt &&
                          contains(root, m_lost->parkedAt);
    if (!fromLost && (!current || !contains(root, current)))
        return ensureFocus();

    // The groups around the focus, innermost first, then the whole root.
    QList<QQuickItem *> scopes;
    for (QQuickItem *p = fromLost ? m_lost->parkedAt.data() : current->parentItem(); p && p != root;
         p = p->parentItem()) {
        if (isGroup(p))
            scopes.append(p);
    }
    scopes.append(root);

    const QRectF from = fromLost ? m_lost->rect : sceneRect(current);
    // Focus leaves a group only through its edge: once a group had nothing
    // that way, the wider search takes only what lies beyond it (the end of
    // a row does not jump to the row above).
    std::optional<Span> leftGroup;
    for (QQuickItem *scope : std::as_const(scopes)) {
        QList<QQuickItem *> stops;
        collectStops(scope, stops);
        stops.removeAll(current);
        QList<QRectF> rects;
        rects.reserve(stops.size());
        for (auto it = stops.begin(); it != stops.end();) {
            const QRectF rect = sceneRect(*it);
            if ((leftGroup && spanOf(rect, direction).alongStart < leftGroup->alongEnd - epsilon) ||
                !enterable(*it, rect, current)) {
                it = stops.erase(it);
                continue;
            }
            rects.append(rect);
            ++it;
        }
        const int picked = pickInDirection(from, rects, direction);
        if (picked < 0) {
            leftGroup = spanOf(sceneRect(scope), direction);
            continue;
        }
        QQuickItem *target = stops.at(picked);
        // Entering a group that was left before returns to where focus was
        // in it (the sidebar entry that was left, the card of a row).
        QList<QQuickItem *> entered;
        for (QQuickItem *p = target->parentItem(); p && p != scope; p = p->parentItem()) {
            if (isGroup(p) && !contains(p, current))
                entered.prepend(p);
        }
        for (QQuickItem *group : std::as_const(entered)) {
            QQuickItem *remembered = traversalOf(group)->lastFocused();
            if (remembered && remembered != current && isFocusStop(remembered) && contains(group, remembered)) {
                target = remembered;
                break;
            }
        }
        focusItem(target, "moved");
        return true;
    }
    qCDebug(lcUi, "focus stays: nothing that way from %s",
            qPrintable(describe(current ? current : m_window->activeFocusItem())));
    return false;
}

void FocusNavigator::logSettledRect(QQuickItem *stop) {
    // Where the focused stop is drawn on the screen once it has scrolled
    // into view and grown: the journeys look at those pixels.
    QTimer::singleShot(kRectSettleMs, this, [this, stop = QPointer<QQuickItem>(stop)] {
        if (!stop || stop != m_lastStop || !stop->window())
            return;
        // In the screen's own pixels, also where the display scales the
        // window (a device pixel ratio of 2).
        const qreal ratio = stop->window()->devicePixelRatio();
        const QPointF topLeft = stop->mapToGlobal(QPointF(0, 0)) * ratio;
        const QPointF bottomRight = stop->mapToGlobal(QPointF(stop->width(), stop->height())) * ratio;
        const QRect rect = QRectF(topLeft, bottomRight).normalized().toRect();
        qCDebug(lcUi, "focus rect: %s %d %d %d %d", qPrintable(describe(stop)), rect.x(), rect.y(), rect.width(),
                rect.height());
    });
}

bool FocusNavigator::ensureFocus() { return focusInside(activeRoot()); }

bool FocusNavigator::focusInside(QQuickItem *root) {
    QQuickItem *current = focusStopOf(m_window->activeFocusItem());
    if (current && contains(root, current))
        return true;
    if (auto *attached = traversalOf(root); attached && attached->lastFocused()) {
        QQuickItem *remembered = attached->lastFocused();
        if (isFocusStop(remembered) && contains(root, remembered)) {
            focusItem(remembered, "restored");
            return true;
        }
    }
    QList<QQuickItem *> stops;
    collectStops(root, stops);
    if (stops.isEmpty())
        return false;
    focusItem(firstOf(stops), "first");
    return true;
}

QRectF FocusNavigator::sceneRect(const QQuickItem *item) { return kivo::ui::sceneRect(item); }

QList<QPointer<QQuickItem>> FocusNavigator::placesOf(QQuickItem *stop) const {
    QList<QPointer<QQuickItem>> places;
    QQuickItem *root = activeRoot();
    for (QQuickItem *p = stop ? stop->parentItem() : nullptr; p && p != root; p = p->parentItem())
        places.append(p);
    return places;
}

bool FocusNavigator::focusNear(const QList<QPointer<QQuickItem>> &places, const QRectF &rect) {
    QQuickItem *root = activeRoot();
    // Within the gone stop's own group the nearest stands in for it; a
    // wider place is entered at its first stop.
    bool inGroup = true;
    for (const QPointer<QQuickItem> &place : places) {
        if (!place || !place->isVisible() || !contains(root, place)) {
            inGroup = inGroup && !(place && isGroup(place));
            continue;
        }
        QList<QQuickItem *> stops;
        collectStops(place, stops);
        if (!stops.isEmpty()) {
            focusItem(inGroup ? nearestTo(stops, rect) : firstOf(stops), inGroup ? "nearest" : "first in place");
            return true;
        }
        inGroup = inGroup && !isGroup(place);
    }
    return false;
}

void FocusNavigator::onFocusChanged() {
    QQuickItem *focus = m_window->activeFocusItem();
    QQuickItem *stop = focusStopOf(focus);
    if (stop != m_lastStop) {
        // Focus fell from a stop that is no more one (disabled, or taken
        // out of the window on its way to destruction).
        const QPointer<QQuickItem> previous = m_lastStop;
        if (!stop && previous && (!isFocusStop(previous) || previous->window() != m_window))
            onStopLost();
        for (const auto &connection : std::as_const(m_stopWatch))
            disconnect(connection);
        m_stopWatch.clear();
        m_lastStop = stop;
        if (stop) {
            endRecovery();
            m_lastStopRect = sceneRect(stop);
            m_lastPlaces = placesOf(stop);
            m_stopWatch << connect(stop, &QQuickItem::visibleChanged, this, &FocusNavigator::onStopLost)
                        << connect(stop, &QQuickItem::enabledChanged, this, &FocusNavigator::onStopLost)
                        << connect(stop, &QObject::destroyed, this, &FocusNavigator::onStopLost);
        }
        qCDebug(lcUi, "focus: %s", qPrintable(describe(stop ? stop : focus)));
        if (stop && lcUi().isDebugEnabled())
            logSettledRect(stop);
    }
    if (stop) {
        for (QQuickItem *p = stop->parentItem(); p; p = p->parentItem()) {
            if (auto *attached = traversalOf(p))
                attached->setLastFocused(stop);
        }
    }
    QQuickItem *root = activeRoot();
    if (root == m_window->contentItem() || m_correcting || (focus && contains(root, focus)))
        return;
    // Focus left a visible trap (a screen behind a dialog took it): bring
    // it back once the focus change that moved it has finished.
    m_correcting = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_correcting = false;
            QQuickItem *trap = activeRoot();
            QQuickItem *now = m_window->activeFocusItem();
            if (trap == m_window->contentItem() || (now && contains(trap, now)))
                return;
            qCDebug(lcUi, "focus kept inside %s", qPrintable(describe(trap)));
            if (!ensureFocus())
                trap->forceActiveFocus(Qt::OtherFocusReason);
        },
        Qt::QueuedConnection);
}

void FocusNavigator::onStopLost() {
    QQuickItem *stop = m_lastStop;
    if (stop && isFocusStop(stop) && stop->window() == m_window)
        return; // shown or enabled again
    if (m_lost && m_lost->stop == stop && stop)
        return;
    Lost lost;
    lost.stop = stop;
    lost.rect = stop && stop->window() == m_window ? sceneRect(stop) : m_lastStopRect;
    lost.places = stop && stop->window() == m_window ? placesOf(stop) : m_lastPlaces;
    qCDebug(lcUi, "focus lost its stop: %s", qPrintable(describe(stop)));
    endRecovery();
    m_lost = std::move(lost);
    // Once the change that hid it has reached every binding and layout: in
    // the next frame, or soon when no frame comes.
    m_frames = connect(m_window, &QQuickWindow::afterAnimating, this, &FocusNavigator::recover);
    QTimer::singleShot(kLostSettleMs, this, &FocusNavigator::recover);
}

void FocusNavigator::recover() {
    if (!m_lost || m_lost->parkedAt)
        return;
    disconnect(m_frames);
    QQuickItem *root = activeRoot();
    QQuickItem *now = m_window->activeFocusItem();
    // The lost stop's place: its innermost surrounding still shown (and
    // not a page on its way out).
    QQuickItem *place = nullptr;
    for (const auto &p : std::as_const(m_lost->places)) {
        if (p && p->isVisible() && p->isEnabled()) {
            place = p;
            break;
        }
    }
    // Someone gave focus elsewhere meanwhile: theirs is the say.
    const bool ours =
        !now || now == m_lost->stop || (m_lost->stop && contains(now, m_lost->stop)) || (place && contains(now, place));
    if (focusStopOf(now) || !ours) {
        endRecovery();
        return;
    }
    if (!place || place == root || !contains(root, place)) {
        const Lost lost = *m_lost;
        endRecovery();
        if (!focusNear(lost.places, lost.rect))
            ensureFocus();
        return;
    }
    QList<QQuickItem *> stops;
    collectStops(place, stops);
    stops.removeAll(m_lost->stop.data());
    if (!stops.isEmpty()) {
        // Beside it (a stop hidden in its row, one destroyed in its grid):
        // the nearest; in a wider place, what shows there instead of it (the
        // list that replaced a "Retry"): the first.
        const bool beside = !m_lost->stop || place == m_lost->places.value(0);
        const QRectF rect = m_lost->rect;
        endRecovery();
        if (beside)
            focusItem(nearestTo(stops, rect), "nearest");
        else
            focusItem(firstOf(stops), "replaced");
        return;
    }
    // Nothing to focus there yet: focus waits in that place, off the hidden
    // stop, for the first stop that shows there.
    qCDebug(lcUi, "focus waits in %s", qPrintable(describe(place)));
    m_lost->parkedAt = place;
    place->forceActiveFocus(Qt::OtherFocusReason);
    m_frames = connect(m_window, &QQuickWindow::afterAnimating, this, &FocusNavigator::checkParked);
    QTimer::singleShot(kParkLimitMs, this, [this, parked = QPointer<QQuickItem>(place)] {
        if (!m_lost || m_lost->parkedAt != parked || m_window->activeFocusItem() != parked)
            return;
        // Too long: the nearest stop around the place instead.
        auto places = m_lost->places;
        const QRectF rect = m_lost->rect;
        endRecovery();
        while (!places.isEmpty() && places.takeFirst() != parked) {
        }
        if (!focusNear(places, rect))
            ensureFocus();
    });
}

void FocusNavigator::checkParked() {
    if (!m_lost || !m_lost->parkedAt)
        return endRecovery();
    QQuickItem *parked = m_lost->parkedAt;
    if (m_window->activeFocusItem() != parked) {
        endRecovery();
        return;
    }
    if (!parked->isVisible()) {
        // The place itself went: around it, from the start.
        m_lost->parkedAt = nullptr;
        disconnect(m_frames);
        recover();
        return;
    }
    QList<QQuickItem *> stops;
    collectStops(parked, stops);
    if (stops.isEmpty())
        return;
    endRecovery();
    focusItem(firstOf(stops), "replaced");
}

void FocusNavigator::endRecovery() {
    disconnect(m_frames);
    m_lost.reset();
}

bool FocusNavigator::eventFilter(QObject *watched, QEvent *event) {
    if (event->type() != QEvent::KeyPress || watched != m_window->contentItem())
        return QObject::eventFilter(watched, event);
    auto *key = static_cast<QKeyEvent *>(event);
    if ((key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
        return false;
    TravelDirection direction;
    switch (key->key()) {
    case Qt::Key_Left:
        direction = TravelDirection::Left;
        break;
    case Qt::Key_Right:
        direction = TravelDirection::Right;
        break;
    case Qt::Key_Up:
        direction = TravelDirection::Up;
        break;
    case Qt::Key_Down:
        direction = TravelDirection::Down;
        break;
    default:
        return false;
    }
    // Arrow keys that reach the top are always ours: focus never leaves
    // the window, whether or not it moved.
    move(direction);
    key->accept();
    return true;
}

void FocusTraversal::install(QQuickWindow *window) { FocusNavigator::install(window); }

void FocusTraversal::focusInside(QQuickItem *page) {
    auto *navigator = page ? FocusNavigator::install(page->window()) : nullptr;
    if (navigator && !navigator->focusInside(page))
        page->forceActiveFocus(Qt::OtherFocusReason);
}

bool FocusTraversal::ensureFocus(QQuickWindow *window) {
    auto *navigator = FocusNavigator::install(window);
    return navigator && navigator->ensureFocus();
}

} // namespace kivo::ui
