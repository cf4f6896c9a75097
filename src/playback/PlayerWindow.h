#pragma once

#include <QCoro/QCoroTask>

#include <memory>

namespace kivo::platform {
class WindowManager;
}

namespace kivo::playback {

// Full screen on or off for a player that does not wait: a failure is
// logged and dropped.
QCoro::Task<> setFullScreenQuietly(std::shared_ptr<platform::WindowManager> window, bool on);

} // namespace kivo::playback
