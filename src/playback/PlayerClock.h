#pragma once

// Time for the players' timers: the real event loop's, or a test's that moves
// only when told. An alarm holds at most one pending shot; starting it again
// replaces the shot.

#include <QtGlobal>

#include <functional>
#include <memory>

namespace kivo::playback {

class Alarm {
public:
    virtual ~Alarm() = default;
    // Fires `shot` once after `ms`, replacing a pending shot.
    virtual void start(int ms, std::function<void()> shot) = 0;
    virtual void stop() = 0;
    virtual bool isActive() const = 0;
};

class PlayerClock {
public:
    virtual ~PlayerClock() = default;
    // Milliseconds on a steady clock.
    virtual qint64 nowMs() const = 0;
    virtual std::unique_ptr<Alarm> alarm() = 0;
};

// The event loop's timers and a steady clock; shared by every player.
std::shared_ptr<PlayerClock> systemPlayerClock();

// Taps on the picture, told apart on this clock: a single tap acts only once
// the double-tap time has passed without a second one; a second tap within
// that time is a double tap and acts alone. (The toolkit reports the first
// tap of a double tap on its own, and its tap count is not to be relied on.)
class TapSorter {
public:
    TapSorter(std::shared_ptr<PlayerClock> clock, std::function<void()> single, std::function<void()> twice);

    void tap();
    void cancel();
    bool pending() const { return m_pending->isActive(); }

    // The platform's double-click interval.
    static int doubleTapMs();

private:
    std::unique_ptr<Alarm> m_pending;
    std::function<void()> m_single;
    std::function<void()> m_twice;
};

} // namespace kivo::playback
