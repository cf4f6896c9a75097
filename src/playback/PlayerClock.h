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

// Taps on the picture, told apart: a single tap acts only once the
// double-tap time has passed without a second one; a double tap acts alone.
// (The toolkit reports the first tap of a double tap on its own.)
class TapSorter {
public:
    TapSorter(std::shared_ptr<PlayerClock> clock, std::function<void()> single, std::function<void()> twice);

    // A tap, as the n-th of a series (the toolkit's tap count): odd counts
    // wait for a second tap, even ones are that second tap.
    void tap(int count);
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
