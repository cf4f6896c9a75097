/*
 * Provides one-shot alarms and steady time from Qt, and tells single taps from double taps with
 * such an alarm. The sorter's only state is its alarm: a pending shot means one tap has been seen.
 * Letting the shot fire reports a single tap, while a second tap before that stops it and reports
 * a double.
 */
#include "playback/PlayerClock.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QStyleHints>
#include <QTimer>

namespace kivo::playback {
namespace {

class TimerAlarm final : public Alarm {
public:
    TimerAlarm() {
        m_timer.setSingleShot(true);
        m_timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            // The shot may start this alarm again or delete its owner.
            const auto shot = std::move(m_shot);
            // A moved-from function has an unspecified value, so it is emptied explicitly. This
            // must come before the call, or it would wipe a shot the call has just set.
            m_shot = nullptr;
            if (shot)
                shot();
        });
    }
    void start(int ms, std::function<void()> shot) override {
        m_shot = std::move(shot);
        m_timer.start(ms);
    }
    void stop() override {
        m_timer.stop();
        m_shot = nullptr;
    }
    bool isActive() const override { return m_timer.isActive(); }

private:
    QTimer m_timer;
    std::function<void()> m_shot;
};

class SystemClock final : public PlayerClock {
public:
    SystemClock() { m_elapsed.start(); }
    qint64 nowMs() const override { return m_elapsed.elapsed(); }
    std::unique_ptr<Alarm> alarm() override { return std::make_unique<TimerAlarm>(); }

private:
    QElapsedTimer m_elapsed;
};

} // namespace

std::shared_ptr<PlayerClock> systemPlayerClock() {
    static const auto clock = std::make_shared<SystemClock>();
    return clock;
}

TapSorter::TapSorter(std::shared_ptr<PlayerClock> clock, std::function<void()> single, std::function<void()> twice)
    : m_pending(clock->alarm()), m_single(std::move(single)), m_twice(std::move(twice)) {}

void TapSorter::tap() {
    if (m_pending->isActive()) {
        // Stopping first drops the single tap and resets the sorter, so a third quick tap starts a
        // new sequence.
        m_pending->stop();
        m_twice();
        return;
    }
    // The alarm is this sorter's: its shot never outlives it.
    m_pending->start(doubleTapMs(), [this] { m_single(); });
}

void TapSorter::cancel() { m_pending->stop(); }

int TapSorter::doubleTapMs() { return QGuiApplication::styleHints()->mouseDoubleClickInterval(); }

} // namespace kivo::playback
