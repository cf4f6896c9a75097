#pragma once

// A player clock that moves only when the test says: advance(ms) fires the
// alarms that fall due, in order of their due time, each at its own moment.

#include "playback/PlayerClock.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <set>

namespace kivo::test {

class FakePlayerClock : public playback::PlayerClock {
public:
    qint64 nowMs() const override { return m_now; }
    std::unique_ptr<playback::Alarm> alarm() override { return std::make_unique<FakeAlarm>(this); }

    // Moves time on by ms, firing what falls due on the way.
    void advance(qint64 ms) {
        const qint64 target = m_now + ms;
        while (true) {
            FakeAlarm *next = nullptr;
            for (FakeAlarm *alarm : m_alarms)
                if (alarm->active && alarm->due <= target && (!next || alarm->due < next->due))
                    next = alarm;
            if (!next)
                break;
            m_now = next->due;
            next->fire();
        }
        m_now = target;
    }
    // Alarms waiting, and the delay of each from now.
    int pending() const {
        return int(std::count_if(m_alarms.begin(), m_alarms.end(), [](FakeAlarm *a) { return a->active; }));
    }

private:
    struct FakeAlarm final : playback::Alarm {
        explicit FakeAlarm(FakePlayerClock *owner) : clock(owner) { clock->m_alarms.insert(this); }
        ~FakeAlarm() override { clock->m_alarms.erase(this); }
        void start(int ms, std::function<void()> what) override {
            shot = std::move(what);
            due = clock->m_now + ms;
            active = true;
        }
        void stop() override {
            active = false;
            shot = nullptr;
        }
        bool isActive() const override { return active; }
        void fire() {
            active = false;
            const auto what = std::move(shot);
            shot = nullptr;
            if (what)
                what();
        }
        FakePlayerClock *clock;
        std::function<void()> shot;
        qint64 due = 0;
        bool active = false;
    };

    qint64 m_now = 0;
    std::set<FakeAlarm *> m_alarms;
};

} // namespace kivo::test
