#pragma once

#include "platform/WakeLock.h"

#include <optional>

namespace kivo::platform {

// Display wake lock over the desktop's org.freedesktop.ScreenSaver inhibit
// interface on the session bus. Without a session bus it does nothing.
class ScreenSaverWakeLock final : public WakeLock {
public:
    ~ScreenSaverWakeLock() override;
    QCoro::Task<> acquire() override;
    QCoro::Task<> release() override;
    bool isHeld() const override { return m_cookie.has_value(); }

private:
    std::optional<uint> m_cookie;
    bool m_busy = false;
};

} // namespace kivo::platform
