/*
 * Carries out each window step directly on the QWindow, so these coroutines finish without
 * suspending. Each step reaches the window through window(), which turns a destroyed window into a
 * PlatformError for the awaiting caller. State changes start from the current states and alter a
 * single bit, leaving the others as they were.
 */
#include "platform/qt/QtWindowManager.h"

#include "platform/PlatformError.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>

namespace kivo::platform {

QtWindowManager::QtWindowManager(QWindow *window) : m_window(window) {}

QWindow &QtWindowManager::window() {
    // The QPointer turns null by itself when the window is destroyed elsewhere; this object does
    // not own it.
    if (!m_window)
        throw PlatformError(QStringLiteral("The main window is gone"));
    return *m_window;
}

QCoro::Task<> QtWindowManager::ensureInitialized() {
    window();
    co_return;
}

QCoro::Task<> QtWindowManager::holdUntilReady() {
    window().setVisible(false);
    co_return;
}

QCoro::Task<> QtWindowManager::setTitleBarNormal() {
    auto &w = window();
    w.setFlags((w.flags() & ~(Qt::FramelessWindowHint | Qt::CustomizeWindowHint)) | Qt::Window | Qt::WindowTitleHint |
               Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint);
    co_return;
}

QCoro::Task<bool> QtWindowManager::isFullScreen() { co_return window().windowStates().testFlag(Qt::WindowFullScreen); }

QCoro::Task<> QtWindowManager::setFullScreen(bool on) {
    auto &w = window();
    auto states = w.windowStates();
    // A window that was maximised keeps that bit while full screen, so it is still marked
    // maximised after full screen is turned off.
    states.setFlag(Qt::WindowFullScreen, on);
    w.setWindowStates(states);
    co_return;
}

QCoro::Task<bool> QtWindowManager::isMaximized() { co_return window().windowStates().testFlag(Qt::WindowMaximized); }

QCoro::Task<> QtWindowManager::unmaximize() {
    auto &w = window();
    w.setWindowStates(w.windowStates() & ~Qt::WindowMaximized);
    co_return;
}

QCoro::Task<bool> QtWindowManager::isMinimized() { co_return window().windowStates().testFlag(Qt::WindowMinimized); }

QCoro::Task<> QtWindowManager::restore() {
    auto &w = window();
    w.setWindowStates(w.windowStates() & ~Qt::WindowMinimized);
    co_return;
}

// In an area of 1920x1080 at (0, 0), a size of 800x600 lands at (560, 240). A size of 800x1200
// would start at y = -60, so its top is moved to 0 and the excess hangs over the bottom edge.
QRect QtWindowManager::centeredIn(const QRect &available, const QSize &size) {
    QRect frame(QPoint(0, 0), size);
    frame.moveCenter(available.center());
    // Never place the title bar above the visible area.
    if (frame.top() < available.top())
        frame.moveTop(available.top());
    if (frame.left() < available.left())
        frame.moveLeft(available.left());
    return frame;
}

QCoro::Task<> QtWindowManager::centerOnPointerDisplay() {
    auto &w = window();
    QScreen *screen = QGuiApplication::screenAt(QCursor::pos());
    // No screen holds the pointer when, for example, it lies in a gap between displays.
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (screen) {
        if (w.screen() != screen)
            w.setScreen(screen);
        w.setGeometry(centeredIn(screen->availableGeometry(), w.size()));
    }
    co_return;
}

QCoro::Task<> QtWindowManager::setMinimumSize(QSize size) {
    auto &w = window();
    w.setMinimumSize(size);
    if (w.width() < size.width() || w.height() < size.height()) {
        // Grow around the current centre, so a centred window stays centred.
        QRect frame = w.geometry();
        // Taken before setSize, which keeps the top left corner and so shifts the centre.
        const QPoint centre = frame.center();
        // Each dimension grows on its own: 800x600 with a minimum of 1024x500 becomes 1024x600.
        frame.setSize(frame.size().expandedTo(size));
        frame.moveCenter(centre);
        w.setGeometry(frame);
    }
    co_return;
}

QCoro::Task<> QtWindowManager::show() {
    window().showNormal();
    co_return;
}

QCoro::Task<> QtWindowManager::focus() {
    auto &w = window();
    // This is only a request; the window system may decline to move the focus.
    w.requestActivate();
    co_return;
}

QCoro::Task<> QtWindowManager::raise() {
    window().raise();
    co_return;
}

} // namespace kivo::platform
