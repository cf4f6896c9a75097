// Sign-in, restore and sign-out against the real demo service over HTTPS
// (through the pin check), with the platform stores faked.

#include "account/AccountProviders.h"
#include "account/ServiceProviders.h"
#include "account/StorageKeys.h"
#include "support/Await.h"
#include "support/DemoService.h"
#include "support/FakePlatform.h"

#include <QTemporaryDir>
#include <QTest>

using namespace kivo;
using account::AuthStatus;

namespace {

// One launch of the app's account side: a fresh scope over the same stores.
struct Launch {
    Launch(test::FakePlatform &fakes, const QString &baseUrl,
           std::chrono::milliseconds timeout = std::chrono::seconds(25))
        : scope(fakes.platform()) {
        // Registered before sessionProvider is read below, so the session is built over a client
        // that talks to the test's service. Only the address and the time-out differ from the
        // build's settings. The lambda copies both values, since it may run after the
        // constructor's arguments are gone.
        scope.overrideWith<std::shared_ptr<net::ApiClient>>(
            account::apiClientProvider, [baseUrl, timeout](core::Ref &ref) {
                auto settings = net::ApiSettings::fromBuild();
                settings.baseUrl = baseUrl;
                net::ApiOptions options;
                options.timeout = timeout;
                return std::make_shared<net::ApiClient>(ref.watch(account::secureStoreProvider), settings, options);
            });
        session = scope.read(account::sessionProvider);
    }
    // Tests call this before login(), so that the restore at start is over first. The 30 s outlast
    // the client's default time-out of 25 s. If they run out, it only warns and returns the state
    // as it is, and the caller's own check then fails.
    std::shared_ptr<const account::SessionState> settled() {
        if (!QTest::qWaitFor([this] { return !session->isLoading(); }, 30000))
            qWarning("the session did not settle in 30 s");
        return session->state();
    }
    // Declared before `session`, which is read from it. Members are destroyed in reverse order, so
    // this handle on the controller is dropped before the scope goes.
    test::TestScope scope;
    std::shared_ptr<account::SessionController> session;
};

} // namespace

// The tests share one service but each brings its own FakePlatform, so a session stored by one is
// not restored in another.
class SessionServiceTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void signInRestoreSignOut();
    void rememberMeOffForgetsEverything();
    void failureMessages();
    void failedSignInLeavesNoSession();

private:
    // Has to stay above m_service: the service is then destroyed first, while its data directory
    // still exists.
    QTemporaryDir m_dir;
    std::unique_ptr<test::DemoService> m_service;
};

// The fault delays a single login (times=1) by 3000 ms. The slots run in order, so
// signInRestoreSignOut uses it up; if another test is run alone, its first login meets the delay
// instead, still well within 25 s.
void SessionServiceTest::initTestCase() {
    m_service = std::make_unique<test::DemoService>(
        m_dir.filePath("data"), m_dir.filePath("media"),
        QStringList{QStringLiteral("--fault"), QStringLiteral("/api/v1/auth/login=slow:3000,times=1")});
    QVERIFY(m_service->start());
}

// Plays three starts of the app over the same stores. The inner blocks destroy one Launch before
// the next is built, so only stored entries can carry the session over.
void SessionServiceTest::signInRestoreSignOut() {
    test::FakePlatform fakes;
    {
        Launch first(fakes, m_service->baseUrl());
        QCOMPARE(first.settled()->status, AuthStatus::Unauthenticated);
        // The first sign-in meets the slow fault; 25 s is plenty.
        test::await(first.session->login(test::premiumEmail, test::premiumPassword, true));
        const auto state = first.session->state();
        QCOMPARE(state->status, AuthStatus::Authenticated);
        QVERIFY(state->session->user.isPremium());
        QVERIFY(!state->session->token.isEmpty());
        // Remembering splits the credentials: the password goes to the secure storage, the e-mail
        // to the preferences.
        QCOMPARE(fakes.secure->entries.value(account::keys::lastPassword), test::premiumPassword);
        QCOMPARE(fakes.prefs->entries.value(account::keys::lastEmail).toString(), test::premiumEmail);
    }
    {
        // Next start: restored without asking the service.
        Launch second(fakes, m_service->baseUrl());
        const auto state = second.settled();
        QCOMPARE(state->status, AuthStatus::Authenticated);
        QCOMPARE(state->session->user.email, test::premiumEmail);
        // Awaited so that the stored session is gone before the third launch reads the same
        // stores.
        test::await(second.session->logoutAsync());
        QCOMPARE(second.session->state()->status, AuthStatus::Unauthenticated);
    }
    Launch third(fakes, m_service->baseUrl());
    QCOMPARE(third.settled()->status, AuthStatus::Unauthenticated);
    // Sign-out kept the remembered credentials.
    QCOMPARE(fakes.secure->entries.value(account::keys::lastPassword), test::premiumPassword);
}

// With rememberMe = false the sign-in works for the running app but must not outlive it.
void SessionServiceTest::rememberMeOffForgetsEverything() {
    test::FakePlatform fakes;
    {
        Launch first(fakes, m_service->baseUrl());
        first.settled();
        test::await(first.session->login(test::freeEmail, test::freePassword, false));
        QCOMPARE(first.session->state()->status, AuthStatus::Authenticated);
        QVERIFY(!first.session->state()->session->user.isPremium());
        // No mirror and no remembered credentials.
        QVERIFY(!fakes.prefs->entries.contains(account::keys::token));
        QVERIFY(!fakes.secure->entries.contains(account::keys::lastPassword));
    }
    Launch next(fakes, m_service->baseUrl());
    QCOMPARE(next.settled()->status, AuthStatus::Unauthenticated);
    // Looked at only once the next start has settled. By then the secure storage must be empty
    // altogether, not just lack a token.
    QVERIFY(fakes.secure->entries.isEmpty());
    QVERIFY(!fakes.prefs->entries.contains(account::keys::lastEmail));
}

// Three ways to fail, each with its own message: the service refuses, nobody answers, the answer
// is too late. The launches can share one set of stores because no sign-in here is expected to
// succeed and leave a session behind.
void SessionServiceTest::failureMessages() {
    test::FakePlatform fakes;
    Launch app(fakes, m_service->baseUrl());
    app.settled();

    test::await(app.session->login(test::premiumEmail, QStringLiteral("wrong-password"), true));
    auto state = app.session->state();
    QCOMPARE(state->status, AuthStatus::Unauthenticated);
    // Comes first because the next checks dereference the optional. They leave the wording open
    // and only rule out the general prefixes, so a wrong password does not read like a technical
    // fault.
    QVERIFY(state->errorMessage);
    QVERIFY2(!state->errorMessage->startsWith(QLatin1String("Unexpected error")), qPrintable(*state->errorMessage));
    QVERIFY(!state->errorMessage->startsWith(QLatin1String("Request failed")));
    QVERIFY(!fakes.secure->entries.contains(account::keys::token));

    // Nothing listens on this port: a network error.
    const quint16 closed = test::freePorts().first;
    Launch offline(fakes, QStringLiteral("https://localhost:%1").arg(closed));
    offline.settled();
    test::await(offline.session->login(test::premiumEmail, test::premiumPassword, true));
    QVERIFY(offline.session->errorMessage().startsWith(QLatin1String("Network error: ")));

    // A service slower than the time-out.
    test::DemoService slow(m_dir.filePath("data2"), m_dir.filePath("media"),
                           {QStringLiteral("--fault"), QStringLiteral("/api/v1/auth/login=slow:3000")});
    QVERIFY(slow.start());
    // The client gives up after 800 ms, long before the 3000 ms delay ends. This fault has no
    // times= limit, so it also slows the second attempt below.
    Launch impatient(fakes, slow.baseUrl(), std::chrono::milliseconds(800));
    impatient.settled();
    test::await(impatient.session->login(test::premiumEmail, test::premiumPassword, true));
    QCOMPARE(impatient.session->errorMessage(), QStringLiteral("Request timed out"));
    // A new attempt clears the old message when it starts.
    auto attempt = impatient.session->login(test::premiumEmail, test::premiumPassword, true);
    // Checked before anything is awaited: login() has already run up to its first suspension when
    // the call returns, so the old message is gone and loading is set by then.
    QCOMPARE(impatient.session->errorMessage(), QString());
    QVERIFY(impatient.session->isLoading());
    // Lets the request finish while the launch and the slow service still exist; both are
    // destroyed at the end of this function.
    test::await(std::move(attempt));
}

// Sign-in is all or nothing. When the last write fails, login() has to take back the token,
// refresh token and user it has already saved; otherwise the app would report a failure now and
// start signed in next time.
void SessionServiceTest::failedSignInLeavesNoSession() {
    test::FakePlatform fakes;
    // The session is saved, then remembering the password fails.
    fakes.secure->failWritesOf << account::keys::lastPassword;
    {
        Launch app(fakes, m_service->baseUrl());
        app.settled();
        test::await(app.session->login(test::premiumEmail, test::premiumPassword, true));
        const auto state = app.session->state();
        QCOMPARE(state->status, AuthStatus::Unauthenticated);
        QCOMPARE(state->errorMessage.value_or(QString()), QStringLiteral("Unexpected error: keychain locked"));
        // Asks the same scope for its store, so this covers the copy in memory; the loop below
        // covers the secure storage and the mirror.
        QVERIFY(!app.scope.read(account::secureStoreProvider)->heldSession());
        for (const QString &key : {account::keys::token, account::keys::refreshToken, account::keys::user}) {
            QVERIFY2(!fakes.secure->entries.contains(key), qPrintable(key));
            QVERIFY2(!fakes.prefs->entries.contains(key), qPrintable(key));
        }
    }
    // With writes working again, the next launch is signed out because nothing was stored, not
    // because the fake still refuses.
    fakes.secure->failWritesOf.clear();
    Launch next(fakes, m_service->baseUrl());
    QCOMPARE(next.settled()->status, AuthStatus::Unauthenticated);
}

QTEST_GUILESS_MAIN(SessionServiceTest)
#include "tst_session_service.moc"
