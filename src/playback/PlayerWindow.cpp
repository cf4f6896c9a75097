/*
 * Switches the window's full screen and catches whatever that throws, so a caller that never
 * awaits the task leaves no failure unhandled.
 */
#include "playback/PlayerWindow.h"
#include "core/Log.h"

#include "core/AsyncValue.h"
#include "platform/WindowManager.h"
#include "playback/Log.h"

namespace kivo::playback {

QCoro::Task<> setFullScreenQuietly(std::shared_ptr<platform::WindowManager> window, bool on) {
    try {
        co_await window->setFullScreen(on);
    } catch (...) {
        qCWarning(lcPlayback) << "Full screen could not be changed:" << core::loggable(std::current_exception());
    }
}

} // namespace kivo::playback
