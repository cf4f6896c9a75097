#pragma once

#include "platform/WakeLock.h"

#include <memory>

namespace kivo::playback {

// Holds the display wake lock while wanted. Requests are applied one after
// the other; the keeper may go away while one is still running.
class WakeLockKeeper {
public:
    explicit WakeLockKeeper(std::shared_ptr<platform::WakeLock> lock);
    ~WakeLockKeeper();
    WakeLockKeeper(const WakeLockKeeper &) = delete;
    WakeLockKeeper &operator=(const WakeLockKeeper &) = delete;

    void want(bool held);

private:
    struct State {
        std::shared_ptr<platform::WakeLock> lock;
        bool wanted = false;
        bool applied = false;
        bool running = false;
    };
    static QCoro::Task<> apply(std::shared_ptr<State> state);
    std::shared_ptr<State> m_state;
};

} // namespace kivo::playback
