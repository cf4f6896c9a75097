/*
 * Holds one message at a time: show() replaces the state, starts a single-shot timer and signals
 * the change, and the timer ends the message through the same hide() that callers use.
 */
#include "ui/SnackBar.h"

#include "ui/Log.h"

namespace kivo::ui {

SnackBar::SnackBar(QObject *parent) : QObject(parent) {
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &SnackBar::hide);
}

void SnackBar::show(const QString &text, int durationMs, const QString &actionLabel, std::function<void()> action) {
    if (m_visible)
        hide();
    m_text = text;
    m_actionLabel = actionLabel;
    m_action = std::move(action);
    m_visible = true;
    m_timer.start(durationMs > 0 ? durationMs : defaultDurationMs);
    // What the viewer is told (the journeys wait for it); never a secret.
    qCInfo(lcUi).noquote() << "snack bar:" << text;
    Q_EMIT changed();
}

void SnackBar::showMessage(const QString &text, int durationMs) { show(text, durationMs); }

void SnackBar::triggerAction() {
    // Taken out before hide() and the call, because both can lead to a new show(), which sets
    // m_action again.
    auto action = std::move(m_action);
    m_action = nullptr;
    hide();
    if (action)
        action();
}

void SnackBar::hide() {
    m_timer.stop();
    if (!m_visible)
        return;
    m_visible = false;
    Q_EMIT changed();
}

} // namespace kivo::ui
