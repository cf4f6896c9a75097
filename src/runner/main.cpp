// kivo-tv: the host runner. Starts the application, creates the main window,
// hands the platform adapters to the app library, runs its entry point once
// and quits when the main window closes, or on SIGTERM or SIGINT.

#include "app/Application.h"
#include "platform/qt/DesktopBrowserLauncher.h"
#include "platform/qt/KeychainStorage.h"
#include "platform/qt/QtWindowManager.h"
#include "platform/qt/ScreenSaverWakeLock.h"
#include "platform/qt/SettingsPreferences.h"
#include "platform/qt/SystemDeviceInfo.h"
#include "runner/QuitOnSignal.h"
#include "ui/UiScale.h"

#include <QCoro/QCoroTask>
#include <QGuiApplication>
#include <QQuickView>
#include <QScreen>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <memory>

namespace {

// Start-up benchmark hook: prints the wall-clock time of the first frame of
// the gate screens, then quits.
void reportFirstFrame(QQuickView *window) {
    QObject::connect(
        window, &QQuickWindow::frameSwapped, window,
        [] {
            const auto now = std::chrono::system_clock::now().time_since_epoch();
            std::printf("first-frame %lld\n",
                        static_cast<long long>(std::chrono::duration_cast<std::chrono::nanoseconds>(now).count()));
            std::fflush(stdout);
            QTimer::singleShot(0, qApp, &QCoreApplication::quit);
        },
        Qt::SingleShotConnection);
}

QCoro::Task<> launch(QQuickView *window, std::unique_ptr<kivo::app::Application> *slot) {
    kivo::platform::Platform platform;
    platform.secureStorage = std::make_shared<kivo::platform::KeychainStorage>();
    platform.preferences = std::make_shared<kivo::platform::SettingsPreferences>();
    platform.window = std::make_shared<kivo::platform::QtWindowManager>(window);
    platform.device = std::make_shared<kivo::platform::SystemDeviceInfo>();
    platform.browser = std::make_shared<kivo::platform::DesktopBrowserLauncher>();
    platform.wakeLock = std::make_shared<kivo::platform::ScreenSaverWakeLock>();
    try {
        *slot = co_await kivo::app::Application::start(std::move(platform), window);
        if (qEnvironmentVariableIsSet("KIVO_BENCH_FIRST_FRAME"))
            reportFirstFrame(window);
    } catch (const std::exception &error) {
        std::fprintf(stderr, "Kivo TV could not start: %s\n", error.what());
        QCoreApplication::exit(1);
    }
}

} // namespace

int main(int argc, char *argv[]) {
    QGuiApplication::setApplicationName(QStringLiteral("kivo-tv"));
    QGuiApplication::setOrganizationName(QStringLiteral("Kivo"));
    QGuiApplication::setApplicationDisplayName(QStringLiteral("Kivo TV"));
    QGuiApplication::setDesktopFileName(QStringLiteral("tv.kivo.KivoTV"));
    kivo::app::initializeToolkit();
    QGuiApplication app(argc, argv);
    kivo::runner::quitOnSignals(app);

    std::unique_ptr<kivo::app::Application> running;
    int code = 0;
    {
        // The main window at a share of the screen; the app library keeps
        // it hidden until it is ready.
        QQuickView window;
        const QScreen *screen = QGuiApplication::primaryScreen();
        window.resize(kivo::ui::startWindowSize(screen ? screen->availableSize() : QSize()));
        QTimer::singleShot(0, &app, [&] { launch(&window, &running); });
        code = app.exec();
        running.reset();
    }
    return code;
}
