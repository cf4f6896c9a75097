/*
 * Checks the start of the app, from preparing the window to the screen its gates show. The gate
 * decisions are tested on hand-made states, the controller over fake storage, and the last tests
 * start the whole application in a real QQuickView. Stored entries must be in the fakes before the
 * scope or application is created, because the session restore begins from there. Holding the fake
 * preference file stops that restore half way, so a test can look at the preparing screen before
 * release() lets it go on.
 */
#include "account/AccountProviders.h"
#include "account/StorageKeys.h"
#include "app/AppController.h"
#include "app/AppProviders.h"
#include "app/Application.h"
#include "platform/qt/QtWindowManager.h"
#include "support/FakePlatform.h"
#include "support/LoadedLibraries.h"

#include "support/Await.h"
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickView>
#include <QScopeGuard>
#include <QScreen>
#include <QTest>

using namespace kivo;
using kivo::app::GateScreens;

namespace {

// Stored under the user key beside a token, this makes up a session that can be restored. The name
// "Ada" is what authGateFollowsSession() expects to read back.
QString storedUserJson() {
    return QStringLiteral(
        R"({"_id":"u1","email":"ada@kivo.tv","displayName":"Ada","subscription":{"status":"premium"}})");
}

// Searches depth first through the visual children, not the QObject children, and returns the
// first hit. Null means "not shown", which covers both an item that was never made and one that is
// hidden.
QQuickItem *findNamed(QQuickItem *root, const QString &name) {
    // A view whose scene has not loaded has no root object, so a polling check may pass null here.
    if (!root)
        return nullptr;
    // isVisible() is also false when an ancestor is hidden, so a screen inside a hidden parent
    // does not count as found.
    if (root->objectName() == name && root->isVisible())
        return root;
    for (auto *child : root->childItems())
        if (auto *hit = findNamed(child, name))
            return hit;
    return nullptr;
}

} // namespace

class StartupTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { app::initializeToolkit(); }
    void windowStepsInOrder();
    void gateDecisions();
    void authGateFollowsSession_data();
    void authGateFollowsSession();
    void catalogueProvidersNotCreatedOnLogin();
    void realWindowLeavesMaximisedAndFullScreen_data();
    void realWindowLeavesMaximisedAndFullScreen();
    void mountsRootViewWithGates();
    void restoreDoneBeforeRootShowsShellOnce();
};

// The fake records each call as text, so comparing the lists fixes the order and the arguments
// together. Showing comes after the state, position and minimum size are set, so the window does
// not appear in its old state.
void StartupTest::windowStepsInOrder() {
    test::FakeWindowManager window;
    window.fullScreen = true;
    window.maximized = true;
    window.minimized = true;
    test::await(app::prepareWindow(window));
    QCOMPARE(window.calls,
             (QStringList{"ensureInitialized", "holdUntilReady", "setTitleBarNormal", "setFullScreen(0)", "unmaximize",
                          "restore", "center", "setMinimumSize(800x600)", "show", "focus"}));

    // With none of the three flags set, the calls that leave full screen, maximised and minimised
    // drop out: seven calls instead of ten.
    test::FakeWindowManager normal;
    test::await(app::prepareWindow(normal));
    QCOMPARE(normal.calls, (QStringList{"ensureInitialized", "holdUntilReady", "setTitleBarNormal", "center",
                                        "setMinimumSize(800x600)", "show", "focus"}));
}

void StartupTest::gateDecisions() {
    using core::AsyncValue;
    QCOMPARE(app::deviceGateScreen(AsyncValue<bool>::loading()), GateScreens::Device::Pending);
    QCOMPARE(app::deviceGateScreen(AsyncValue<bool>::data(true)), GateScreens::Device::Supported);
    QCOMPARE(app::deviceGateScreen(AsyncValue<bool>::data(false)), GateScreens::Device::Unsupported);
    // A failed device check closes the gate just as a plain "no" does.
    QCOMPARE(app::deviceGateScreen(AsyncValue<bool>::error("x")), GateScreens::Device::Unsupported);

    using account::AuthStatus;
    // A default state, before anything is known about the session, must not show the login screen.
    account::SessionState s;
    QCOMPARE(app::authGateScreen(s), GateScreens::Auth::Preparing);
    s = {AuthStatus::Unauthenticated, std::nullopt, true, std::nullopt};
    QCOMPARE(app::authGateScreen(s), GateScreens::Auth::Preparing); // sign-in under way
    // Only the loading flag differs from the state above, so it alone decides between Preparing
    // and Login.
    s.isLoading = false;
    QCOMPARE(app::authGateScreen(s), GateScreens::Auth::Login);
    s.status = AuthStatus::Authenticated;
    QCOMPARE(app::authGateScreen(s), GateScreens::Auth::Shell);
    // An unknown status keeps the preparing screen even when nothing is loading.
    s.status = AuthStatus::Unknown;
    s.isLoading = false;
    QCOMPARE(app::authGateScreen(s), GateScreens::Auth::Preparing);
}

// Each row changes one thing from the stored session that opens the shell. Only the failed
// keychain read leaves an error text; having nothing stored or remember-me off leads to Login
// silently.
void StartupTest::authGateFollowsSession_data() {
    QTest::addColumn<bool>("stored");
    QTest::addColumn<bool>("remember");
    QTest::addColumn<bool>("keychainFails");
    QTest::addColumn<int>("screen");
    QTest::addColumn<QString>("error");
    // clang-format off
    QTest::newRow("stored session") << true << true << false << int(GateScreens::Auth::Shell) << "";
    QTest::newRow("nothing stored") << false << true << false << int(GateScreens::Auth::Login) << "";
    QTest::newRow("remember-me off") << true << false << false << int(GateScreens::Auth::Login) << "";
    QTest::newRow("keychain fails") << true << true << true << int(GateScreens::Auth::Login) << "Unable to restore session.";
    // clang-format on
}

void StartupTest::authGateFollowsSession() {
    QFETCH(bool, stored);
    QFETCH(bool, remember);
    QFETCH(bool, keychainFails);
    test::FakePlatform fakes;
    if (stored) {
        fakes.secure->entries.insert(account::keys::token, QStringLiteral("t"));
        fakes.secure->entries.insert(account::keys::user, storedUserJson());
        fakes.secure->entries.insert(account::keys::lastPassword, QStringLiteral("pw"));
        fakes.prefs->entries.insert(account::keys::lastEmail, QStringLiteral("ada@kivo.tv"));
    }
    fakes.prefs->entries.insert(account::keys::rememberMe, remember);
    // Set before the scope exists, so that the restore already meets the failing reads.
    fakes.secure->failReads = keychainFails;
    fakes.prefs->holdOpening = true;

    // Declared before the controller, which keeps a pointer to it, and so destroyed after it.
    test::TestScope scope(fakes.platform());
    app::AppController controller(&scope);
    QCOMPARE(controller.deviceScreen(), GateScreens::Device::Supported);
    // The restore waits on the preference file: the preparing screen shows.
    QCOMPARE(controller.authScreen(), GateScreens::Auth::Preparing);
    fakes.prefs->release();
    QFETCH(int, screen);
    // The restore goes on through the event loop after release(), so the screen is polled until it
    // settles.
    QTRY_COMPARE(int(controller.authScreen()), screen);
    QTEST(controller.session()->errorMessage(), "error");
    // True just for the "remember-me off" row.
    if (stored && !remember) {
        // Forgetting at start erases the session and the remembered credentials.
        QVERIFY(fakes.secure->entries.isEmpty());
        QVERIFY(!fakes.prefs->entries.contains(account::keys::lastEmail));
    }
    // True just for the "stored session" row, the one that ends in the shell and so can sign out.
    if (stored && remember && !keychainFails) {
        QCOMPARE(controller.session()->displayName(), QStringLiteral("Ada"));
        // Sign-out swaps the shell for the login screen and keeps credentials.
        controller.session()->logout();
        QTRY_COMPARE(controller.authScreen(), GateScreens::Auth::Login);
        // Signing out removes the token but not the password, unlike the start with remember-me
        // off, which erases both.
        QVERIFY(fakes.secure->entries.contains(account::keys::lastPassword));
        QVERIFY(!fakes.secure->entries.contains(account::keys::token));
    }
}

void StartupTest::catalogueProvidersNotCreatedOnLogin() {
    test::FakePlatform fakes;
    test::TestScope scope(fakes.platform());
    app::AppController controller(&scope);
    QTRY_COMPARE(controller.authScreen(), GateScreens::Auth::Login);
    // isCreated() asks without creating the provider. The session being there shows that the scope
    // has been used, so the missing analytics provider below means something.
    QVERIFY(scope.isCreated(account::sessionProvider));
    QVERIFY(!scope.isCreated(app::analyticsProvider));
}

void StartupTest::realWindowLeavesMaximisedAndFullScreen_data() {
    QTest::addColumn<int>("state");
    // clang-format off
    QTest::newRow("maximised") << int(Qt::WindowMaximized);
    QTest::newRow("full screen") << int(Qt::WindowFullScreen);
    QTest::newRow("minimised") << int(Qt::WindowMinimized);
    // No special state, but smaller than the allowed minimum: it starts at 300x200 and has to end
    // at 800x600 or more.
    QTest::newRow("tiny") << int(Qt::WindowNoState);
    // clang-format on
}

void StartupTest::realWindowLeavesMaximisedAndFullScreen() {
    QFETCH(int, state);
    QQuickView view;
    view.resize(state == Qt::WindowNoState ? QSize(300, 200) : QSize(1024, 700));
    view.show();
    view.setWindowStates(Qt::WindowStates(state));
    // A minimised window may never be exposed, so a wait that runs out is accepted for that row
    // alone.
    QVERIFY(QTest::qWaitForWindowExposed(&view) || state == Qt::WindowMinimized);

    // The same prepareWindow() as in windowStepsInOrder(), here over a real window, to show that
    // the steps have their effect and not just their order.
    platform::QtWindowManager manager(&view);
    test::await(app::prepareWindow(manager));
    QTRY_VERIFY(view.isVisible());
    // Masked to the three states that matter, because a focused window also carries the active
    // flag.
    QCOMPARE(view.windowStates() & (Qt::WindowFullScreen | Qt::WindowMaximized | Qt::WindowMinimized),
             Qt::WindowStates());
    QCOMPARE(view.minimumSize(), QSize(800, 600));
    QVERIFY(view.width() >= 800 && view.height() >= 600);
    // Centred in the available area of its screen.
    const QRect area = view.screen()->availableGeometry();
    // Window systems may move a window late, hence the polling. Centres are whole pixels, so
    // rounding can put them one apart.
    QTRY_VERIFY(qAbs(view.geometry().center().x() - area.center().x()) <= 1);
    QTRY_VERIFY(qAbs(view.geometry().center().y() - area.center().y()) <= 1);
}

void StartupTest::mountsRootViewWithGates() {
    test::FakePlatform fakes;
    fakes.prefs->holdOpening = true;
    QQuickView view;
    view.resize(1280, 720);
    auto platform = fakes.platform();
    // Replaces the fake window manager, so that start() prepares and shows this very view.
    platform.window = std::make_shared<platform::QtWindowManager>(&view);
    // start() returns although the preference file is still held, so mounting the root view does
    // not wait for the session restore.
    auto application = test::await(app::Application::start(platform, &view));
    QVERIFY(application);
    QCOMPARE(view.title(), QStringLiteral("Kivo TV"));
    QVERIFY(view.isVisible());
    QVERIFY(view.rootObject());
    // Restore pending: "Preparing Kivo TV...".
    QTRY_VERIFY(findNamed(view.rootObject(), QStringLiteral("preparingScreen")));
    // Nothing but the hold was set up in the fakes, so the restore finds no session and ends at
    // the login screen.
    fakes.prefs->release();
    QTRY_VERIFY(findNamed(view.rootObject(), QStringLiteral("loginScreen")));
    QVERIFY(!findNamed(view.rootObject(), QStringLiteral("preparingScreen")));
    // The login screen came up without the playback engines: neither their
    // modules nor the libraries they bring are in the process.
    for (const char *library : {"kivoengine-", "libmpv", "libgstreamer", "libavcodec"})
        QVERIFY2(!test::libraryLoaded(QString::fromLatin1(library)), library);
}

// The root view loads off the UI thread, so a quick restore is done before
// the gates exist: the shell they show then is made once, not made and
// made again.
void StartupTest::restoreDoneBeforeRootShowsShellOnce() {
    test::FakePlatform fakes;
    fakes.secure->entries.insert(account::keys::token, QStringLiteral("t"));
    fakes.secure->entries.insert(account::keys::user, storedUserJson());
    fakes.prefs->entries.insert(account::keys::rememberMe, true);
    // Static because a message handler is a plain function pointer, so its lambda cannot capture a
    // local. It is set to zero separately since a static keeps its value between runs.
    static int shells = 0;
    shells = 0;
    const QtMessageHandler previous =
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &text) {
            // Counts shells by the log line that starts with this text, so changing that text in
            // the app breaks the count.
            if (text.startsWith(QStringLiteral("shell entries:")))
                ++shells;
        });
    // Puts the old handler back on every way out, including a failed check that returns early.
    const auto restore = qScopeGuard([previous] { qInstallMessageHandler(previous); });
    QQuickView view;
    view.resize(1280, 720);
    auto platform = fakes.platform();
    platform.window = std::make_shared<platform::QtWindowManager>(&view);
    auto application = test::await(app::Application::start(platform, &view));
    QVERIFY(application);
    // Compared without polling: the session must already be restored when start() returns, or the
    // gates could show another screen first.
    QCOMPARE(application->controller()->authScreen(), GateScreens::Auth::Shell);
    QTRY_VERIFY(findNamed(view.rootObject(), QStringLiteral("shellScreen")));
    QVERIFY(!findNamed(view.rootObject(), QStringLiteral("preparingScreen")));
    // Read after the shell screen has been found, so zero would mean a missing log line and two a
    // shell that was made again.
    QCOMPARE(shells, 1);
}

// Real windows need a GUI application, which a guiless main would not create.
QTEST_MAIN(StartupTest)
#include "tst_startup.moc"
