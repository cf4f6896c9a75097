// kivo-tv: the host runner. Starts the application, creates the main window,
// hands the platform adapters to the app library, runs its entry point once
// and quits when the main window closes, or on SIGTERM or SIGINT.
//
// `kivo-tv [kivo://...]`: a link on the command line opens once the viewer
// is signed in. One start runs per session: a later one hands its link to
// the running start over the session bus, which raises its window, and
// exits (platform/qt/SingleInstance.h).

#include "app/Application.h"
#include "platform/qt/DesktopBrowserLauncher.h"
#include "platform/qt/KeychainStorage.h"
#include "platform/qt/QtWindowManager.h"
#include "platform/qt/ScreenSaverWakeLock.h"
#include "platform/qt/SettingsPreferences.h"
#include "platform/qt/SingleInstance.h"
#include "platform/qt/SystemDeviceInfo.h"
#include "runner/QuitOnSignal.h"
#include "ui/UiScale.h"

#include <QCommandLineParser>
#include <QCoro/QCoroTask>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickView>
#include <QScreen>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>

namespace {

// Start-up benchmark hook (KIVO_BENCH_USABLE_FRAME, off unless set): prints
// the wall-clock time of the first frame that shows a usable screen, and
// which, then quits. Usable: the login screen with the focus in it (it takes
// keys), or Home with its first row of cards drawn.
QQuickItem *findItem(QQuickItem *item, const QString &name) {
    if (item->objectName() == name)
        return item;
    for (QQuickItem *child : item->childItems())
        if (QQuickItem *hit = findItem(child, name))
            return hit;
    return nullptr;
}

bool drawn(const QQuickItem *item) {
    for (; item; item = item->parentItem())
        if (!item->isVisible() || item->opacity() <= 0)
            return false;
    return true;
}

const char *usableScreen(QQuickWindow *window) {
    QQuickItem *login = findItem(window->contentItem(), QStringLiteral("loginScreen"));
    if (login && drawn(login))
        for (QQuickItem *item = window->activeFocusItem(); item; item = item->parentItem())
            if (item == login)
                return "login";
    QQuickItem *home = findItem(window->contentItem(), QStringLiteral("homeScreen"));
    QQuickItem *card = home ? findItem(home, QStringLiteral("homeCard0_0")) : nullptr;
    return card && drawn(card) ? "home" : nullptr;
}

void reportUsableFrame(QQuickView *window) {
    // Looked at while the scene goes to the renderer (the UI thread waits
    // then), reported once that frame is on screen.
    struct Watch : QObject {
        using QObject::QObject;
        std::atomic<const char *> shown = nullptr;
        bool reported = false;
    };
    auto *watch = new Watch(window);
    QObject::connect(
        window, &QQuickWindow::beforeSynchronizing, watch,
        [window, watch] {
            if (!watch->shown)
                watch->shown = usableScreen(window);
        },
        Qt::DirectConnection);
    QObject::connect(
        window, &QQuickWindow::frameSwapped, watch,
        [watch] {
            const char *screen = watch->shown;
            if (!screen || watch->reported)
                return;
            watch->reported = true;
            const auto now = std::chrono::system_clock::now().time_since_epoch();
            std::printf("usable-frame %lld %s\n",
                        static_cast<long long>(std::chrono::duration_cast<std::chrono::nanoseconds>(now).count()),
                        screen);
            std::fflush(stdout);
            QTimer::singleShot(0, qApp, &QCoreApplication::quit);
        },
        Qt::DirectConnection);
}

// The running app, and the links that later starts handed over before it
// was up.
struct Running {
    std::unique_ptr<kivo::app::Application> app;
    QStringList early;
};

QCoro::Task<> launch(QQuickView *window, Running *running, QStringList links) {
    kivo::platform::Platform platform;
    platform.secureStorage = std::make_shared<kivo::platform::KeychainStorage>();
    platform.preferences = std::make_shared<kivo::platform::SettingsPreferences>();
    platform.window = std::make_shared<kivo::platform::QtWindowManager>(window);
    platform.device = std::make_shared<kivo::platform::SystemDeviceInfo>();
    platform.browser = std::make_shared<kivo::platform::DesktopBrowserLauncher>();
    platform.wakeLock = std::make_shared<kivo::platform::ScreenSaverWakeLock>();
    try {
        running->app = co_await kivo::app::Application::start(std::move(platform), window);
        if (qEnvironmentVariableIsSet("KIVO_BENCH_USABLE_FRAME"))
            reportUsableFrame(window);
        links += running->early;
        running->early.clear();
        for (const QString &link : std::as_const(links))
            running->app->openLink(link);
    } catch (const std::exception &error) {
        std::fprintf(stderr, "Kivo TV could not start: %s\n", error.what());
        QCoreApplication::exit(1);
    }
}

// Claims the single instance first: a start whose links went to the running
// one exits with 0, any other runs.
QCoro::Task<> begin(kivo::platform::SingleInstance *instance, QQuickView *window, Running *running, QStringList links) {
    const QPointer<QQuickView> view(window);
    const auto role = co_await instance->claim(links);
    if (role == kivo::platform::SingleInstance::Role::HandedOver) {
        QCoreApplication::exit(0);
        co_return;
    }
    if (view)
        co_await launch(view, running, std::move(links));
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

    QCommandLineParser arguments;
    arguments.setApplicationDescription(
        QCoreApplication::translate("Runner", "Kivo TV: movies, series and live sports."));
    arguments.addHelpOption();
    arguments.addPositionalArgument(
        QStringLiteral("link"),
        QCoreApplication::translate("Runner", "A page to open: kivo://title/<kind>/<slug> or kivo://live/<id>."),
        QStringLiteral("[link]"));
    arguments.process(app);

    // Later starts' links: to the app once it is up, and its window raised.
    kivo::platform::SingleInstance instance;
    Running running;
    QObject::connect(&instance, &kivo::platform::SingleInstance::activated, &app, [&running](const QStringList &links) {
        if (!running.app) {
            running.early += links;
            return;
        }
        for (const QString &link : links)
            running.app->openLink(link);
        running.app->raiseWindow();
    });

    int code = 0;
    {
        // The main window at a share of the screen; the app library keeps
        // it hidden until it is ready.
        QQuickView window;
        const QScreen *screen = QGuiApplication::primaryScreen();
        window.resize(kivo::ui::startWindowSize(screen ? screen->availableSize() : QSize()));
        QTimer::singleShot(0, &app, [&] { begin(&instance, &window, &running, arguments.positionalArguments()); });
        code = app.exec();
        running.app.reset();
    }
    return code;
}
