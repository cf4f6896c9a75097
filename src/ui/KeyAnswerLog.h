#pragma once

#include <QObject>
#include <QPointer>
#include <QQuickWindow>
#include <atomic>
#include <chrono>

namespace kivo::ui {

// With the kivo.ui debug log on, tells how soon a key press shows on screen:
// "key answered: <key> drawn N ms after the key (M ms waiting for the UI
// thread)". N runs from the moment the display server took the key to the
// swap of the first frame synchronised after the app handled it; M is the
// part before the app's event loop picked the key up (-1 when the server's
// clock is not this machine's monotonic clock). Installed with the window's
// focus navigator.
class KeyAnswerLog : public QObject {
public:
    explicit KeyAnswerLog(QQuickWindow *window);

    // Milliseconds from a display-server time stamp (32-bit milliseconds of
    // the monotonic clock, as X servers keep it) to `nowMs` of the same
    // clock, or -1 when the stamp cannot be on that clock.
    static qint64 sinceStamp(quint64 stampMs, qint64 nowMs);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    enum Stage { Idle, Handled, Synchronised, Swapped };
    void report(qint64 swappedMs);

    QPointer<QQuickWindow> m_window;
    QString m_key;
    quint64 m_stampMs = 0;
    qint64 m_handledMs = 0;
    std::atomic<int> m_stage{Idle};
};

} // namespace kivo::ui
