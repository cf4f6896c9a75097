#pragma once

#include "platform/Platform.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <memory>

class QQuickView;

namespace kivo::core {
class Scope;
}

namespace kivo::app {

class AppController;

// Settings of the toolkit that must precede the first window: the graphics
// API (OpenGL, shared with the video engines), the controls style and the
// locale. Safe to call more than once.
void initializeToolkit();

// Prepares the main window through the platform's window manager, each step
// awaited before the next: hold hidden, normal title bar, leave full screen,
// maximised and minimised states, centre on the display under the pointer,
// minimum 800 x 600, then restore, show and focus.
QCoro::Task<> prepareWindow(platform::WindowManager &window);

// A running app library: the root scope and the root view mounted in the
// host's main window.
class Application : public QObject {
    Q_OBJECT
public:
    ~Application() override;

    // The entry point. Initialises the toolkit, prepares the window, creates
    // the root scope and mounts the root view, whose QML loads off the UI
    // thread meanwhile. Returns once the root view is mounted. The engines load when a player first needs one
    // (playback/EngineModule.h: a module that cannot load prints its
    // diagnostic between two rules of dashes, and the player shows its
    // playback error).
    static QCoro::Task<std::unique_ptr<Application>> start(platform::Platform platform, QQuickView *window);

    // A link into the app (app/AppLink.h) from the command line or a later
    // start: it opens once the viewer is signed in (app/LinkHandler.h).
    void openLink(const QString &link);
    // Brings the window to the front with the focus, for a later start that
    // handed its links over: restored when minimised, its size and full
    // screen kept.
    QCoro::Task<> raiseWindow();

    core::Scope *scope() const { return m_scope.get(); }
    AppController *controller() const { return m_controller.get(); }

private:
    Application() = default;
    std::unique_ptr<core::Scope> m_scope;
    std::unique_ptr<AppController> m_controller;
};

} // namespace kivo::app
