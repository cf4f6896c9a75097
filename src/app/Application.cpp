#include "app/Application.h"

#include "app/AppController.h"
#include "core/EngineScope.h"
#include "core/LiveGuard.h"
#include "core/Scope.h"
#include "platform/PlatformProvider.h"
#include "ui/FocusNavigator.h"
#include "ui/ImageCache.h"

#include <QCoro/QCoroSignal>
#include <QLocale>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickStyle>
#include <QQuickView>
#include <QQuickWindow>
#include <QSGRendererInterface>

namespace kivo::app {

void initializeToolkit() {
    QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
    // A style takes effect only if it is chosen before QML that imports Qt Quick Controls is
    // loaded.
    QQuickStyle::setStyle(QStringLiteral("Basic"));
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
}

// Each answer is awaited into a local before it is tested: GCC 12 never
// frees the frame of a coroutine with a co_await inside an if condition.
QCoro::Task<> prepareWindow(platform::WindowManager &window) {
    co_await window.ensureInitialized();
    co_await window.holdUntilReady();
    co_await window.setTitleBarNormal();
    const bool fullScreen = co_await window.isFullScreen();
    if (fullScreen)
        co_await window.setFullScreen(false);
    // Asked only after full screen has been left, since that can uncover a maximised window;
    // centring then works on a window of normal size.
    const bool maximized = co_await window.isMaximized();
    if (maximized)
        co_await window.unmaximize();
    const bool minimized = co_await window.isMinimized();
    if (minimized)
        co_await window.restore();
    co_await window.centerOnPointerDisplay();
    co_await window.setMinimumSize(QSize(800, 600));
    // Ready: restore if minimised meanwhile, show, focus.
    const bool minimizedMeanwhile = co_await window.isMinimized();
    if (minimizedMeanwhile)
        co_await window.restore();
    co_await window.show();
    co_await window.focus();
}

// Unregisters first, while the members still exist, so QML cannot obtain a controller that is
// being destroyed.
Application::~Application() { AppController::setInstance(nullptr); }

void Application::openLink(const QString &link) { m_controller->links()->open(link); }

QCoro::Task<> Application::raiseWindow() {
    const core::LiveGuard alive(this);
    const auto window = m_scope->read(platform::platformProvider).window;
    if (!window)
        co_return;
    const bool minimized = co_await window->isMinimized();
    if (!alive)
        co_return;
    if (minimized)
        co_await window->restore();
    co_await window->raise();
    co_await window->focus();
}

QCoro::Task<std::unique_ptr<Application>> Application::start(platform::Platform platform, QQuickView *window) {
    initializeToolkit();
    QPointer<QQuickView> view(window);
    auto windowManager = platform.window;
    if (windowManager)
        co_await prepareWindow(*windowManager);

    // The playback engines are not brought up here: each loads with its
    // module when a player first asks for it (playback/EngineModule.h), so
    // the gates' first frame waits for neither.

    if (!view)
        throw std::runtime_error("The main window closed during start-up");

    std::unique_ptr<Application> app(new Application());
    app->m_scope = std::make_unique<core::Scope>();
    kivo::platform::provide(*app->m_scope, std::move(platform));
    app->m_controller = std::make_unique<AppController>(app->m_scope.get());
    AppController::setInstance(app->m_controller.get());

    QQmlEngine *engine = view->engine();
    core::setEngineScope(engine, app->m_scope.get());
    engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
    ui::installImageCache(*engine);
    view->setResizeMode(QQuickView::SizeRootObjectToView);
    view->setColor(QColor(0x04, 0x06, 0x0F));
    view->setTitle(app->m_controller->title());
    // Arrow keys move focus between the screens' focus stops.
    ui::FocusNavigator::install(view);
    // The root view's QML is loaded on the QML engine's loader thread while
    // the UI thread goes on: the session restore, started with the
    // controller, reads the keychain through the UI thread's event loop
    // meanwhile, so a restore that is done by then shows its screen in the
    // first frame.
    const QUrl root(QStringLiteral("qrc:/qt/qml/Kivo/App/RootApp.qml"));
    QPointer<QQmlComponent> component = new QQmlComponent(engine, root, QQmlComponent::Asynchronous, view);
    if (component->isLoading())
        co_await qCoro(component.data(), &QQmlComponent::statusChanged);
    if (!view || !component)
        throw std::runtime_error("The main window closed during start-up");
    QObject *content = component->isReady() ? component->create() : nullptr;
    if (!content) {
        QStringList messages;
        for (const auto &e : component->errors())
            messages << e.toString();
        throw std::runtime_error(messages.join(QLatin1Char('\n')).toStdString());
    }
    view->setContent(root, component, content);
    co_return app;
}

} // namespace kivo::app
