/*
 * Brings the display lock to the latest wanted state with a single running loop, whose state is
 * shared so that it can outlast the keeper.
 */
#include "playback/WakeLockKeeper.h"
#include "core/Log.h"

#include "core/AsyncValue.h"
#include "playback/Log.h"
namespace kivo::playback {

WakeLockKeeper::WakeLockKeeper(std::shared_ptr<platform::WakeLock> lock) : m_state(std::make_shared<State>()) {
    m_state->lock = std::move(lock);
}

WakeLockKeeper::~WakeLockKeeper() { want(false); }

void WakeLockKeeper::want(bool held) {
    // While a request runs, only the wish changes. If release is wanted during an acquire, the
    // loop sees the difference afterwards and releases.
    m_state->wanted = held;
    if (m_state->lock && !m_state->running && m_state->applied != held)
        apply(m_state); // runs detached and catches everything
}

QCoro::Task<> WakeLockKeeper::apply(std::shared_ptr<State> state) {
    state->running = true;
    while (state->applied != state->wanted) {
        const bool target = state->wanted;
        try {
            if (target)
                co_await state->lock->acquire();
            else
                co_await state->lock->release();
        } catch (...) {
            qCWarning(lcPlayback) << "Screen-saver inhibit unavailable:" << core::loggable(std::current_exception());
            // A desktop without the inhibit service: nothing to keep awake.
        }
        // Set after a failure too; otherwise the loop would retry without end.
        state->applied = target;
    }
    state->running = false;
}

} // namespace kivo::playback
