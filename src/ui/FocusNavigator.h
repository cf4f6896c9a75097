#pragma once

#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QRectF>
#include <QtQml/qqmlregistration.h>
#include <optional>
#include <span>

#include <QQuickWindow>

namespace kivo::ui {

enum class TravelDirection { Left, Right, Up, Down };

// The candidate that focus moves to from `from` when travelling in
// `direction`, as an index into `candidates`, or -1 when nothing lies that
// way. A candidate qualifies when it lies ahead: its centre beyond the
// current far edge (left of the current left edge when travelling left, and
// so on) and its near edge past the current near edge; a stop that shares
// an edge with the current one and lies beside it is not ahead. Candidates
// whose extent overlaps the current one across the direction of travel win
// over those that do not, unless one that does not lies wholly nearer (so
// a row with a gap under the focus is not skipped); then the nearest along
// the direction, then the nearest across it, then the earlier in the list.
int pickInDirection(const QRectF &from, std::span<const QRectF> candidates, TravelDirection direction);

// Attached to any item as `Traversal`: `group` marks a row, a grid or a
// region (sidebar, page area) that arrow keys search first before widening
// to the enclosing group; `trap` marks a modal surface (dialog, sheet,
// pushed page) that focus never leaves while it is visible.
class TraversalAttached : public QObject {
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(bool group READ group WRITE setGroup NOTIFY changed)
    Q_PROPERTY(bool trap READ trap WRITE setTrap NOTIFY changed)
public:
    explicit TraversalAttached(QObject *parent);

    bool group() const { return m_group; }
    void setGroup(bool group);
    bool trap() const { return m_trap; }
    void setTrap(bool trap);

    // The focus stop inside this group or trap that last held focus.
    QQuickItem *lastFocused() const { return m_lastFocused; }
    void setLastFocused(QQuickItem *item) { m_lastFocused = item; }
    // Order in which traps were switched on; the newest visible one rules.
    quint64 trapOrder() const { return m_trapOrder; }

Q_SIGNALS:
    void changed();

private:
    bool m_group = false;
    bool m_trap = false;
    quint64 m_trapOrder = 0;
    QPointer<QQuickItem> m_lastFocused;
};

class Traversal : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Attached only")
    QML_ATTACHED(kivo::ui::TraversalAttached)
public:
    static TraversalAttached *qmlAttachedProperties(QObject *object) { return new TraversalAttached(object); }
};

// Directional focus traversal for a window: arrow keys that no focused item
// accepts move focus to the nearest focus stop (a visible, enabled item with
// activeFocusOnTab) in that direction, within the innermost group first,
// never outside the active trap and never outside the window. Of a stack of
// pages only the top one offers stops, even while the pages cross-fade.
// While a trap is visible, focus that lands outside it is brought back
// inside. A focused stop that is hidden, disabled or destroyed hands focus
// to what replaces it: the nearest stop beside it (same parent), else the
// first stop of the innermost place around it that still shows; when that
// place is empty for now (a retry loading), the first stop that appears
// there (after 8 s without one, the nearest stop around it).
//
// Widening out of a group takes only what lies beyond it, so the end of a
// row stays put; another list is entered only at an item it shows; a group
// entered again gets the focus at the stop last focused in it (Left from a
// page returns to the same sidebar entry). Every focus change is logged at
// debug level in kivo.ui ("focus: <object name>"), which the keyboard
// journeys read.
class FocusNavigator : public QObject {
    Q_OBJECT
public:
    explicit FocusNavigator(QQuickWindow *window);
    ~FocusNavigator() override;

    // Installs a navigator on the window once (later calls return it).
    static FocusNavigator *install(QQuickWindow *window);

    // Moves focus from the window's focus item; false when it stayed.
    bool move(TravelDirection direction);
    // Gives focus to the first stop (top-left) of the active trap or the
    // window when the focus item is no stop; false when there is none.
    bool ensureFocus();
    // Keeps focus that is inside `root` already; otherwise gives it to the
    // stop last focused in `root`, or its first stop (leftmost, then
    // topmost); false when `root` has none.
    bool focusInside(QQuickItem *root);

    // Focus to the stop that stands in for one that is gone: within the
    // first of `places` (the gone stop's surroundings, innermost first) that
    // still shows stops, the one nearest to `rect` (scene coordinates) when
    // that place is a group of the gone stop, its first stop otherwise.
    // False when no place shows a stop.
    bool focusNear(const QList<QPointer<QQuickItem>> &places, const QRectF &rect);
    // The surroundings of a stop that `focusNear` searches: its ancestors
    // within the active root, innermost first.
    QList<QPointer<QQuickItem>> placesOf(QQuickItem *stop) const;

    static bool isFocusStop(const QQuickItem *item);
    // The item of the newest visible trap, or the window's content item.
    QQuickItem *activeRoot() const;
    static QRectF sceneRect(const QQuickItem *item);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void onFocusChanged();
    QQuickItem *focusStopOf(QQuickItem *item) const;
    void focusItem(QQuickItem *item, const char *how);
    // Logs "focus rect: <name> x y w h" (screen pixels) once the stop has
    // settled, when it still has the focus.
    void logSettledRect(QQuickItem *stop);

    // Longer than the centring scroll (150 ms) and the growth (120 ms).
    static constexpr int kRectSettleMs = 400;
    // The focused stop stopped being one (hidden, disabled, destroyed).
    void onStopLost();
    void recover();
    void checkParked();
    void endRecovery();

    QQuickWindow *m_window;
    QPointer<QQuickItem> m_lastStop;
    QRectF m_lastStopRect;
    QList<QPointer<QQuickItem>> m_lastPlaces;
    QList<QMetaObject::Connection> m_stopWatch;
    bool m_correcting = false;

    // A stop that was lost: where it was, its surroundings, and the place
    // that holds focus until something to focus shows there.
    struct Lost {
        QPointer<QQuickItem> stop;
        QRectF rect;
        QList<QPointer<QQuickItem>> places;
        QPointer<QQuickItem> parkedAt;
    };
    std::optional<Lost> m_lost;
    QMetaObject::Connection m_frames;
};

// QML side: `FocusTraversal.install(Window.window)` for windows that the
// app did not open itself (tests), and a way to focus the first stop.
class FocusTraversal : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using QObject::QObject;
    Q_INVOKABLE void install(QQuickWindow *window);
    Q_INVOKABLE bool ensureFocus(QQuickWindow *window);
    // Focus into a page that was just shown; the page itself takes focus
    // when it has no stop yet.
    Q_INVOKABLE void focusInside(QQuickItem *page);
};

} // namespace kivo::ui
