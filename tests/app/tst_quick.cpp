// Qt Quick tests of the screens. The setup gives QML a running root scope
// over fake platform adapters and a fake sign-in call, plus a `Backend`
// object the tests use to arrange stored state and look at what was sent,
// and an `AccessibleProbe` that reads what the accessibility layer tells.

#include "account/AccountProviders.h"
#include "account/ServiceProviders.h"
#include "account/StorageKeys.h"
#include "app/AppController.h"
#include "app/Application.h"
#include "catalog/CatalogProviders.h"
#include "catalog/CatalogWorld.h"
#include "core/Notifier.h"
#include "net/ApiException.h"
#include "screens/LibraryController.h"
#include "screens/WatchLaterPageController.h"
#include "support/AccessibleProbe.h"
#include "support/FakePlatform.h"

#include <QCoro/QCoroTimer>

#include <QQmlContext>
#include <QQmlEngine>
#include <QtQuickTest>

using namespace kivo;

class FakeAuth : public account::AuthService {
public:
    QStringList lastCall;
    QString failWith;
    QCoro::Task<account::StoredSession> login(QString deviceId, QString deviceName, QString email,
                                              QString password) override {
        lastCall = {deviceId, deviceName, email, password};
        if (!failWith.isEmpty())
            throw std::runtime_error(failWith.toStdString());
        account::UserProfile user;
        user.email = email;
        user.profile.displayName = QStringLiteral("Ada");
        co_return account::StoredSession{QStringLiteral("token"), QString(), user};
    }
};

// A library page answered from a list the test sets: "N" is a page of N
// titles, "fail:message" a failed page.
QCoro::Task<std::vector<catalog::ContentSummary>> fakeLibraryPage(QString answer, int page) {
    co_await QCoro::sleepFor(std::chrono::milliseconds(5));
    if (answer.startsWith(QLatin1String("fail:")))
        throw net::ApiException(answer.mid(5), 500);
    std::vector<catalog::ContentSummary> items;
    for (int i = 0; i < answer.toInt(); ++i) {
        catalog::ContentSummary s;
        s.id = QStringLiteral("%1-%2").arg(page).arg(i);
        s.title = QStringLiteral("Title ") + s.id;
        s.slug = s.id;
        s.kind = catalog::MediaKind::Movie;
        items.push_back(std::move(s));
    }
    co_return items;
}

// A watch-later page answered from a list the test sets: "N" is a page of
// N films, "adult:N" one of N adult films, "unlinked:N" one of N films
// without a detail page, "fail:message" a failed page.
net::HttpResponse fakeWatchLaterPage(const QString &answer, int page) {
    if (answer.startsWith(QLatin1String("fail:")))
        return test::jsonResponse(Json{{"message", answer.mid(5).toStdString()}}, 500);
    const QString kind = answer.contains(QLatin1Char(':')) ? answer.section(QLatin1Char(':'), 0, 0) : QString();
    const bool adult = kind == QLatin1String("adult");
    const std::string prefix = (adult ? "x" : "m") + std::to_string(page) + "-";
    Json entries = Json::array();
    for (Json item : test::titles(answer.section(QLatin1Char(':'), -1).toInt(), 1, prefix)) {
        item["isAdult"] = adult;
        if (kind == QLatin1String("unlinked"))
            item.erase("slug");
        entries.push_back(Json{{"onModel", adult ? "XMovie" : "Movie"}, {"item", item}});
    }
    return test::jsonResponse(entries);
}

class Backend : public QObject {
    Q_OBJECT
public:
    explicit Backend(QObject *parent = nullptr) : QObject(parent) {
        auth = std::make_shared<FakeAuth>();
        scope = std::make_unique<test::TestScope>(fakes.platform());
        auto fakeAuth = auth;
        scope->overrideWith<std::shared_ptr<account::AuthService>>(account::authServiceProvider,
                                                                   [fakeAuth](core::Ref &) { return fakeAuth; });
        // The bootstrap document is whatever the test announces.
        scope->overrideWith<core::AsyncValue<net::BootstrapConfig>>(
            account::bootstrapConfigProvider, [this](core::Ref &ref) {
                announceValue = ref.setter<core::AsyncValue<net::BootstrapConfig>>();
                return core::AsyncValue<net::BootstrapConfig>::loading();
            });
        for (const auto category : {catalog::MediaLibraryCategory::Movies, catalog::MediaLibraryCategory::Series,
                                    catalog::MediaLibraryCategory::XMovies})
            scope->overrideWith<std::shared_ptr<catalog::CatalogPager>>(
                catalog::pagerProviderFor(category), [this](core::Ref &ref) {
                    auto pager = core::notifying(ref, std::make_shared<catalog::CatalogPager>([this](int page, int) {
                                                     ++libraryRequestCount;
                                                     const QString answer = libraryAnswers.isEmpty()
                                                                                ? QStringLiteral("0")
                                                                                : libraryAnswers.takeFirst();
                                                     return fakeLibraryPage(answer, page);
                                                 }));
                    pager->load();
                    return pager;
                });
        // Watch later over an in-memory service, a new list for each page.
        watchLaterTransport->respond = [this](const net::HttpRequest &request) {
            const QString answer = watchLaterAnswers.isEmpty() ? QStringLiteral("0") : watchLaterAnswers.takeFirst();
            return fakeWatchLaterPage(answer, test::pageOf(request));
        };
        scope->overrideWith<std::shared_ptr<catalog::WatchLaterController>>(
            catalog::watchLaterProvider, [this](core::Ref &ref) {
                auto list = core::notifying(
                    ref, std::make_shared<catalog::WatchLaterController>(
                             std::make_shared<catalog::WatchLaterService>(test::clientOver(watchLaterTransport))));
                list->load();
                return list;
            });
        controller = std::make_unique<app::AppController>(scope.get());
        app::AppController::setInstance(controller.get());
    }
    ~Backend() override { app::AppController::setInstance(nullptr); }

    // As at a fresh launch: stored flag and credentials as given, nothing
    // signed in. Every store and state holder is created anew.
    Q_INVOKABLE void reset(const QVariant &rememberMe = QVariant(), const QString &email = {},
                           const QString &password = {}) {
        fakes.prefs->entries.clear();
        fakes.secure->entries.clear();
        auth->lastCall.clear();
        auth->failWith.clear();
        if (rememberMe.isValid())
            fakes.prefs->entries.insert(account::keys::rememberMe, rememberMe.toBool());
        if (!email.isEmpty())
            fakes.prefs->entries.insert(account::keys::lastEmail, email);
        if (!password.isEmpty())
            fakes.secure->entries.insert(account::keys::lastPassword, password);
        scope->invalidate(account::preferenceStoreProvider);
    }
    Q_INVOKABLE QObject *app() const { return controller.get(); }
    // Publishes a bootstrap document: type "none", "optional" or "forced".
    Q_INVOKABLE void announce(const QString &type, const QString &name, int code) {
        net::BootstrapConfig config;
        config.updateType = type == QLatin1String("forced")     ? net::AppUpdateType::Forced
                            : type == QLatin1String("optional") ? net::AppUpdateType::Optional
                                                                : net::AppUpdateType::None;
        config.latestVersionCode = code;
        if (!name.isEmpty())
            config.latestVersionName = name;
        announceValue(core::AsyncValue<net::BootstrapConfig>::data(config));
    }
    Q_INVOKABLE QStringList openedUrls() const {
        QStringList urls;
        for (const auto &u : fakes.browser->opened)
            urls << u.toString();
        return urls;
    }
    Q_INVOKABLE void browserFails(bool fails) { fakes.browser->succeed = !fails; }
    Q_INVOKABLE QStringList lastLogin() const { return auth->lastCall; }
    // The remember-me flag the last sign-in stored; undefined when none.
    Q_INVOKABLE QVariant storedRememberMe() const { return fakes.prefs->entries.value(account::keys::rememberMe); }
    Q_INVOKABLE void failNextLogin(const QString &message) { auth->failWith = message; }
    // The answers of the next library page requests, in order.
    Q_INVOKABLE void answerLibrary(const QStringList &answers) {
        libraryAnswers = answers;
        libraryRequestCount = 0;
    }
    // The library page requests since the answers were set.
    Q_INVOKABLE int libraryRequests() const { return libraryRequestCount; }
    // A library page's controller over those answers (0 movies, 1 series,
    // 2 adult movies), owned by the page.
    Q_INVOKABLE QObject *newLibrary(int category, QObject *page) {
        return new screens::LibraryController(scope.get(), catalog::MediaLibraryCategory(category), page);
    }

    // The answers of the next watch-later page requests, in order; held ones
    // wait for releaseWatchLater().
    Q_INVOKABLE void answerWatchLater(const QStringList &answers, bool held = false) {
        watchLaterAnswers = answers;
        watchLaterTransport->held.clear();
        if (held)
            watchLaterTransport->held.insert(QStringLiteral("/api/v1/user/watch-later"));
    }
    Q_INVOKABLE void releaseWatchLater() { watchLaterTransport->release(); }
    Q_INVOKABLE int watchLaterRequests() const {
        return int(watchLaterTransport->requestsTo(QStringLiteral("/api/v1/user/watch-later")).size());
    }
    // A watch-later page's controller over a new list, owned by the page.
    Q_INVOKABLE QObject *newWatchLater(QObject *page) {
        scope->invalidate(catalog::watchLaterProvider);
        watchLaterTransport->requests.clear();
        return new screens::WatchLaterPageController(scope.get(), page);
    }
    // A snack bar with an action, counting how often the action is taken.
    Q_INVOKABLE void showActionSnack(const QString &text, const QString &label) {
        controller->snackBar()->show(text, 10000, label, [this] { ++actionsTaken; });
    }
    Q_INVOKABLE int snackActionsTaken() const { return actionsTaken; }
    Q_INVOKABLE QString snackText() const {
        return controller->snackBar()->visible() ? controller->snackBar()->text() : QString();
    }

    test::FakePlatform fakes;
    int actionsTaken = 0;
    std::shared_ptr<test::MemoryTransport> watchLaterTransport = std::make_shared<test::MemoryTransport>();
    QStringList watchLaterAnswers;
    std::shared_ptr<FakeAuth> auth;
    std::function<void(core::AsyncValue<net::BootstrapConfig>)> announceValue;
    QStringList libraryAnswers;
    int libraryRequestCount = 0;
    std::unique_ptr<core::Scope> scope;
    std::unique_ptr<app::AppController> controller;
};

class Setup : public QObject {
    Q_OBJECT
public slots:
    void applicationAvailable() { app::initializeToolkit(); }
    void qmlEngineAvailable(QQmlEngine *engine) {
        engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
        m_backend = new Backend(engine);
        engine->rootContext()->setContextProperty(QStringLiteral("Backend"), m_backend);
        engine->rootContext()->setContextProperty(QStringLiteral("AccessibleProbe"), new test::AccessibleProbe(engine));
    }

private:
    Backend *m_backend = nullptr;
};

QUICK_TEST_MAIN_WITH_SETUP(kivo_quick, Setup)
#include "tst_quick.moc"
