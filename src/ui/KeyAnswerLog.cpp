/*
 * Times one key press at a time by moving a stage forward. The event filter notes the key on the
 * UI thread, two handlers on the render thread advance the stage at the sync and at the swap, and
 * a queued call returns to the UI thread, which logs the result and goes back to Idle. Keys
 * pressed meanwhile are not measured.
 */
#include "ui/KeyAnswerLog.h"

#include "ui/Log.h"

#include <QKeyEvent>
#include <QKeySequence>

namespace kivo::ui {
namespace {

qint64 monotonicMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

KeyAnswerLog::KeyAnswerLog(QQuickWindow *window) : QObject(window), m_window(window) {
    window->installEventFilter(this);
    // Both run on the render thread (the UI thread waits during the sync).
    connect(
        window, &QQuickWindow::afterSynchronizing, this,
        [this] {
            int handled = Handled;
            m_stage.compare_exchange_strong(handled, Synchronised);
        },
        Qt::DirectConnection);
    connect(
        window, &QQuickWindow::frameSwapped, this,
        [this] {
            // A swap counts only once a sync has followed the key, so a frame already under way
            // when the key came ends nothing.
            int synchronised = Synchronised;
            if (!m_stage.compare_exchange_strong(synchronised, Swapped))
                return;
            const qint64 swapped = monotonicMs();
            QMetaObject::invokeMethod(
                this, [this, swapped] { report(swapped); }, Qt::QueuedConnection);
        },
        Qt::DirectConnection);
}

// The unsigned 32-bit subtraction bridges the wrap: stamp 4294967290 with the clock at 4294967306
// gives 16. A stamp slightly ahead of the clock becomes a huge number, hence -1.
qint64 KeyAnswerLog::sinceStamp(quint64 stampMs, qint64 nowMs) {
    // The server's stamp wraps at 32 bits; a real wait is short.
    const auto elapsed = qint64(quint32(quint64(nowMs) - stampMs));
    return elapsed < 60 * 1000 ? elapsed : -1;
}

bool KeyAnswerLog::eventFilter(QObject *watched, QEvent *event) {
    if (watched != m_window || event->type() != QEvent::KeyPress)
        return QObject::eventFilter(watched, event);
    auto *key = static_cast<QKeyEvent *>(event);
    if (key->isAutoRepeat() || m_stage.load() != Idle)
        return false;
    m_key = QKeySequence(key->keyCombination()).toString();
    m_stampMs = key->timestamp();
    m_handledMs = monotonicMs();
    // The window delivers the key after this filter, before the next sync.
    m_stage.store(Handled);
    // Asks for a frame even when the key changes nothing, or the stage could stay at Handled.
    m_window->update();
    return false;
}

void KeyAnswerLog::report(qint64 swappedMs) {
    m_stage.store(Idle);
    const qint64 waited = sinceStamp(m_stampMs, m_handledMs);
    // With 12 ms waited, handling at 1000 and the swap at 1030, this gives 42; without a usable
    // stamp it counts from the handling and gives 30.
    const qint64 drawn = waited >= 0 ? waited + (swappedMs - m_handledMs) : swappedMs - m_handledMs;
    qCDebug(lcUi, "key answered: %s drawn %lld ms after the key (%lld ms waiting for the UI thread)", qPrintable(m_key),
            static_cast<long long>(drawn), static_cast<long long>(waited));
}

} // namespace kivo::ui
