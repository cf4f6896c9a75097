#pragma once

#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QRectF>
#include <QtQml/qqmlregistration.h>
#include <span>

#include <QQuickWindow>

namespace kivo::ui {

enum class TravelDirection { Left, Right, Up, Down };

// The candidate that focus moves to from `from` when travelling in
// `direction`, as an index into `candidates`, or -1 when nothing lies that
// way. A candidate qualifies when it lies ahead (its centre beyond the
// current centre and its near edge past the current near edge). Candidates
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
// never outside the active trap and never outside the window. While a trap
// is visible, focus that lands outside it is brought back inside.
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

    static bool isFocusStop(const QQuickItem *item);
    // The item of the newest visible trap, or the window's content item.
    QQuickItem *activeRoot() const;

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
    static constexpr int kSettleMs = 400;

    QQuickWindow *m_window;
    QPointer<QQuickItem> m_lastStop;
    bool m_correcting = false;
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
