#pragma once

#include <QCoro/QCoroTask>
#include <QSize>

namespace kivo::platform {

// Management of the one main window. Each step is asynchronous so that a
// host can answer over its own channel; the Qt host answers at once.
class WindowManager {
public:
    virtual ~WindowManager() = default;
    virtual QCoro::Task<> ensureInitialized() = 0;
    // Keeps the window hidden until show() is called.
    virtual QCoro::Task<> holdUntilReady() = 0;
    virtual QCoro::Task<> setTitleBarNormal() = 0;
    virtual QCoro::Task<bool> isFullScreen() = 0;
    virtual QCoro::Task<> setFullScreen(bool on) = 0;
    virtual QCoro::Task<bool> isMaximized() = 0;
    virtual QCoro::Task<> unmaximize() = 0;
    virtual QCoro::Task<bool> isMinimized() = 0;
    virtual QCoro::Task<> restore() = 0;
    // Centres the window, keeping its size, in the available area of the
    // display under the pointer (the primary display when none holds it).
    virtual QCoro::Task<> centerOnPointerDisplay() = 0;
    virtual QCoro::Task<> setMinimumSize(QSize size) = 0;
    // Shows the window (as a normal, active window).
    virtual QCoro::Task<> show() = 0;
    virtual QCoro::Task<> focus() = 0;
    // Puts the shown window above the others, its size and state kept.
    virtual QCoro::Task<> raise() = 0;
};

} // namespace kivo::platform
