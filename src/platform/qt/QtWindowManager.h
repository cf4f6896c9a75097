#pragma once

#include "platform/WindowManager.h"

#include <QPointer>
#include <QWindow>

namespace kivo::platform {

// WindowManager over one QWindow (the main window the runner created).
class QtWindowManager final : public WindowManager {
public:
    explicit QtWindowManager(QWindow *window);

    QCoro::Task<> ensureInitialized() override;
    QCoro::Task<> holdUntilReady() override;
    QCoro::Task<> setTitleBarNormal() override;
    QCoro::Task<bool> isFullScreen() override;
    QCoro::Task<> setFullScreen(bool on) override;
    QCoro::Task<bool> isMaximized() override;
    QCoro::Task<> unmaximize() override;
    QCoro::Task<bool> isMinimized() override;
    QCoro::Task<> restore() override;
    QCoro::Task<> centerOnPointerDisplay() override;
    QCoro::Task<> setMinimumSize(QSize size) override;
    QCoro::Task<> show() override;
    QCoro::Task<> focus() override;
    QCoro::Task<> raise() override;

    // Geometry of the centred window for a given screen area; exposed for tests.
    static QRect centeredIn(const QRect &available, const QSize &size);

private:
    QWindow &window();
    QPointer<QWindow> m_window;
};

} // namespace kivo::platform
