// Memory does not grow when the same step runs many times: window
// preparation, ApiClient requests (answered, refused and timed out) over the
// in-memory transport and over loopback HTTPS, loading the login screen, and
// a live player's failure, retry and recovery, and an evening of episodes
// played on by Up next, over fake engines and a fake clock.
//
// Each case warms up, runs its step for one half of its rounds, reads the
// heap, runs the second half and reads it again. Whatever a step leaks, or
// keeps alive by mistake (a coroutine frame that is never resumed or never
// freed, a reply, an object nobody deletes), piles up once per round and shows
// in the second half; caches and pools fill during the warm-up and the first
// half. The heap figure is the allocator's count of bytes in use: the
// sanitizer allocator's in sanitizer builds, glibc's otherwise.

#include "account/AccountProviders.h"
#include "account/PreferenceStore.h"
#include "account/SecureStore.h"
#include "app/AppController.h"
#include "app/Application.h"
#include "catalog/state/ContinueWatchingController.h"
#include "core/Scope.h"
#include "net/ApiClient.h"
#include "net/support/MemoryTransport.h"
#include "net/support/TestCertificates.h"
#include "net/support/TestServers.h"
#include "playback/LivePlayer.h"
#include "playback/OnDemandPlayer.h"
#include "playback/ServerChoice.h"
#include "playback/UpNext.h"
#include "support/Await.h"
#include "support/FakeEngine.h"
#include "support/FakePlatform.h"
#include "support/FakePlayerClock.h"

#include <QLoggingCategory>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>

#if defined(__SANITIZE_ADDRESS__)
// From the sanitizer runtime (GCC ships no header for it).
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#else
#include <malloc.h>
#endif

using namespace kivo;
using namespace kivo::net;
using namespace std::chrono_literals;

namespace {

qint64 heapInUse() {
#if defined(__SANITIZE_ADDRESS__)
    return qint64(__sanitizer_get_current_allocated_bytes());
#else
    const struct mallinfo2 info = mallinfo2();
    return qint64(info.uordblks + info.hblkhd);
#endif
}

// Lets queued calls and deferred deletions run.
void settle() {
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
}

// Runs `step` for `rounds` rounds after a warm-up of a tenth of them and
// returns how many bytes the second half added to the heap.
template<typename Step>
qint64 secondHalfGrowth(const char *what, int rounds, Step step) {
    for (int i = 0; i < rounds / 10; ++i)
        step();
    settle();
    const qint64 start = heapInUse();
    for (int i = 0; i < rounds / 2; ++i)
        step();
    settle();
    const qint64 middle = heapInUse();
    for (int i = 0; i < rounds / 2; ++i)
        step();
    settle();
    const qint64 end = heapInUse();
    qInfo("%s, %d rounds: first half %+lld bytes, second half %+lld bytes", what, rounds,
          static_cast<long long>(middle - start), static_cast<long long>(end - middle));
    return end - middle;
}

// What the second half may add: far below one lost coroutine frame per round.
constexpr qint64 kBound = 16 * 1024;

ApiSettings testSettings(QString baseUrl) {
    ApiSettings settings = ApiSettings::fromBuild();
    settings.baseUrl = std::move(baseUrl);
    settings.clientSecret = QStringLiteral("growth-secret");
    return settings;
}

std::shared_ptr<PinSet> freshPins(QStringList certPins, std::chrono::microseconds now) {
    auto pins = std::make_shared<PinSet>();
    pins->replace(std::move(certPins), {}, now);
    return pins;
}

} // namespace

class MemoryGrowthTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { app::initializeToolkit(); }
    void windowPreparation();
    void memoryTransportRequests();
    void timedOutRequests();
    void loopbackHttpsRequests();
    void loginScreen();
    void liveRetries();
    void upNextEpisodes();
};

void MemoryGrowthTest::windowPreparation() {
    test::FakeWindowManager window;
    const qint64 growth = secondHalfGrowth("prepareWindow", 1000, [&] {
        window.calls.clear();
        window.fullScreen = window.maximized = window.minimized = true;
        test::await(app::prepareWindow(window));
    });
    QVERIFY2(growth < kBound, qPrintable(QStringLiteral("grew by %1 bytes").arg(growth)));
}

void MemoryGrowthTest::memoryTransportRequests() {
    test::FakePlatform fakes;
    test::FakeClock clock;
    auto transport = std::make_shared<test::MemoryTransport>();
    auto store =
        std::make_shared<account::SecureStore>(fakes.secure, std::make_shared<account::PreferenceStore>(fakes.prefs));
    ApiClient api(store, testSettings(QStringLiteral("https://api.kivo.test")),
                  ApiOptions{transport, freshPins({}, clock.now), clock.clock(), 25s});
    int round = 0;
    transport->respond = [&round](const HttpRequest &) {
        // Every third answer is a refusal, so the failure path runs too.
        if (round % 3 == 2)
            return HttpResponse{404, R"({"message":"No such page"})", "application/json"};
        return HttpResponse{200, R"({"items":[{"_id":"m1","title":"Stray Light"}],"page":1})", "application/json"};
    };
    const qint64 growth = secondHalfGrowth("ApiClient over the in-memory transport", 1000, [&] {
        transport->requests.clear();
        try {
            const ApiBody body =
                test::await(api.get(QStringLiteral("/api/v1/home"), false, QueryMap{{QStringLiteral("page"), 1}}));
            QVERIFY(body);
        } catch (const ApiException &error) {
            QCOMPARE(error.statusCode(), std::optional<int>(404));
        }
        ++round;
    });
    QVERIFY2(growth < kBound, qPrintable(QStringLiteral("grew by %1 bytes").arg(growth)));
}

void MemoryGrowthTest::timedOutRequests() {
    test::FakeClock clock;
    auto transport = std::make_shared<test::MemoryTransport>();
    transport->held.insert(QStringLiteral("/api/v1/home"));
    ApiClient api(nullptr, testSettings(QStringLiteral("https://api.kivo.test")),
                  ApiOptions{transport, freshPins({}, clock.now), clock.clock(), 1ms});
    const qint64 growth = secondHalfGrowth("timed-out ApiClient requests", 300, [&] {
        transport->requests.clear();
        try {
            test::await(api.get(QStringLiteral("/api/v1/home")));
            QFAIL("expected a time-out");
        } catch (const ApiException &error) {
            QCOMPARE(error.message(), QStringLiteral("Request timed out"));
        }
    });
    QCOMPARE(transport->inFlight, 0);
    QVERIFY2(growth < kBound, qPrintable(QStringLiteral("grew by %1 bytes").arg(growth)));
}

void MemoryGrowthTest::loopbackHttpsRequests() {
    const auto identity = test::makeIdentity({QStringLiteral("localhost"), {QStringLiteral("localhost")}});
    test::TlsTestServer server(identity);
    const quint16 port = server.start();
    QVERIFY(port);
    server.handler = [](const test::ServerRequest &) { return test::ServerReply{}; };
    ApiClient api(nullptr, testSettings(QStringLiteral("https://127.0.0.1:%1").arg(port)),
                  ApiOptions{nullptr, freshPins({certificateDigest(identity.der)}, systemNow()), {}, 25s});
    const qint64 growth = secondHalfGrowth("ApiClient over loopback HTTPS", 400, [&] {
        server.requests.clear();
        const ApiBody body = test::await(api.get(QStringLiteral("/api/v1/home")));
        QVERIFY(body && body->is_object());
    });
    QVERIFY2(growth < kBound, qPrintable(QStringLiteral("grew by %1 bytes").arg(growth)));
}

void MemoryGrowthTest::loginScreen() {
    test::FakePlatform fakes;
    test::TestScope scope(fakes.platform());
    app::AppController controller(&scope);
    app::AppController::setInstance(&controller);
    const auto resetInstance = qScopeGuard([] { app::AppController::setInstance(nullptr); });

    QQuickWindow window;
    window.resize(1280, 720);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    QQmlComponent component(&engine);
    component.setData(
        "import Kivo.Screens\nimport Kivo.App\nLoginScreen { width: 1280; height: 720; form: App.newLoginForm() }",
        QUrl());
    QVERIFY2(component.isReady(), qPrintable(component.errorString()));

    const qint64 growth = secondHalfGrowth("login screen", 200, [&] {
        std::unique_ptr<QObject> screen(component.create());
        QVERIFY(screen);
        auto *item = qobject_cast<QQuickItem *>(screen.get());
        QVERIFY(item && item->property("form").value<QObject *>());
        // Shown: one frame drawn with it, its prefill and focus step done.
        QSignalSpy frames(&window, &QQuickWindow::frameSwapped);
        item->setParentItem(window.contentItem());
        QTRY_VERIFY(frames.count() > 0);
        settle();
        screen.reset();
        engine.collectGarbage();
    });
    QVERIFY2(growth < 4 * kBound, qPrintable(QStringLiteral("grew by %1 bytes").arg(growth)));
}

void MemoryGrowthTest::liveRetries() {
    test::FakePlatform fakes;
    test::FakeEngineScript engines;
    auto clock = std::make_shared<test::FakePlayerClock>();
    playback::PlayerServices services;
    services.window = fakes.window;
    services.engines = engines.factory();
    services.wakeLock = fakes.wakeLock;
    services.mediaSession = false;
    services.clock = clock;
    playback::LivePlayer player(services);
    auto event = std::make_shared<catalog::LiveEvent>();
    event->id = QStringLiteral("ev1");
    event->title = QStringLiteral("Kivo Sports 24/7");
    playback::LivePlayerArguments arguments;
    arguments.event = event;
    arguments.source =
        playback::PlaybackSource{QStringLiteral("https://media.example/live/1/index.m3u8"), {}, {}, true};
    player.setArguments(arguments);
    settle();
    QVERIFY(player.pictureShown());

    // The player logs each step; quiet, the growth line stays readable.
    QLoggingCategory::setFilterRules(QStringLiteral("kivo.playback.info=false"));
    const auto loud = qScopeGuard([] { QLoggingCategory::setFilterRules(QString()); });
    int round = 0;
    const qint64 growth = secondHalfGrowth("live player failure, retry and recovery", 2000, [&] {
        // The stream fails: reported by the engine, or seen stalled by the
        // watchdog; every third time the first retry cannot start either.
        auto *engine = qobject_cast<test::FakeEngine *>(engines.current());
        QVERIFY(engine);
        if (round % 2 == 0)
            engine->reportError(QStringLiteral("HTTP 503"));
        else
            player.engineHost()->streamStalled();
        QVERIFY(player.retrying());
        engines.failBuiltIn = round % 3 == 2;
        clock->advance(1000);
        settle();
        if (engines.failBuiltIn) {
            engines.failBuiltIn = false;
            clock->advance(2000);
            settle();
        }
        QVERIFY(player.pictureShown());
        // A minute of steady play gives the retries back.
        clock->advance(60000);
        QCOMPARE(player.retryCount(), 0);
        // The script keeps only the engine in use.
        const QPointer<playback::PlaybackEngine> current = engines.engines.last();
        engines.engines = {current};
        engines.opened.clear();
        ++round;
    });
    player.close();
    QCOMPARE(clock->pending(), 0);
    QVERIFY2(growth < kBound, qPrintable(QStringLiteral("grew by %1 bytes").arg(growth)));
}

void MemoryGrowthTest::upNextEpisodes() {
    // One long season (the rounds and their warm-up take 220 episodes):
    // every round plays an episode to its last 20 s, where
    // the card shows, and Select plays the next one on a new engine.
    constexpr int kEpisodes = 260;
    auto series = std::make_shared<catalog::ContentDetail>();
    series->id = QStringLiteral("s");
    series->title = QStringLiteral("Night Ferry");
    series->kind = catalog::MediaKind::Series;
    series->slug = QStringLiteral("night-ferry");
    catalog::Season season{QStringLiteral("s1"), 1, {}};
    for (int i = 1; i <= kEpisodes; ++i) {
        catalog::Episode e;
        e.id = QStringLiteral("e%1").arg(i);
        e.title = QStringLiteral("Chapter %1").arg(i);
        e.episodeNumber = i;
        e.videoSources.push_back(
            catalog::VideoSource{QStringLiteral("Main"), QStringLiteral("direct"), QStringLiteral("1080p"),
                                 QStringLiteral("https://media.example/%1.m3u8").arg(e.id), false});
        season.episodes.push_back(std::move(e));
    }
    series->seasons = {std::move(season)};
    const catalog::Episode &first = series->seasons.front().episodes.front();

    test::FakePlatform fakes;
    test::FakeEngineScript engines;
    engines.durationMs = 180000;
    auto clock = std::make_shared<test::FakePlayerClock>();
    playback::PlayerServices services;
    services.resolve = [](catalog::VideoSource source, bool,
                          catalog::MediaKind) -> QCoro::Task<playback::PlaybackSource> {
        co_return playback::PlaybackSource{source.urlOrKey, {}, {}, false};
    };
    services.preference = []() -> QCoro::Task<playback::PlayerPreference> {
        co_return playback::PlayerPreference::BuiltInEngine;
    };
    services.resume =
        std::make_shared<catalog::ContinueWatchingController>(std::make_shared<account::PreferenceStore>(fakes.prefs));
    services.window = fakes.window;
    services.engines = engines.factory();
    services.wakeLock = fakes.wakeLock;
    services.mediaSession = false;
    services.clock = clock;
    playback::OnDemandPlayer player(
        std::move(services),
        playback::PlayerRequest(playback::episodePlayerArguments(*series, first, first.videoSources.front()),
                                std::nullopt, playback::EpisodeContext{series, 0, true}));
    test::await(player.startAsync());
    playback::UpNext *upNext = player.upNext();

    QLoggingCategory::setFilterRules(QStringLiteral("kivo.playback.info=false"));
    const auto loud = qScopeGuard([] { QLoggingCategory::setFilterRules(QString()); });
    int played = 1;
    const qint64 growth = secondHalfGrowth("up next, an episode after another", 200, [&] {
        auto *engine = qobject_cast<test::FakeEngine *>(engines.current());
        QVERIFY(engine);
        // Half way the next episode is looked up; near the end its card shows.
        engine->setPosition(90000);
        settle();
        engine->setPosition(165000);
        QTRY_VERIFY(upNext->cardShown());
        upNext->playNow();
        ++played;
        QTRY_COMPARE(engines.opened.last().url, QStringLiteral("https://media.example/e%1.m3u8").arg(played));
        clock->advance(1000);
        settle();
        // The script keeps only the engine in use.
        const QPointer<playback::PlaybackEngine> current = engines.engines.last();
        engines.engines = {current};
        engines.opened = {engines.opened.last()};
    });
    player.close();
    QCOMPARE(played, 221);
    QVERIFY2(growth < kBound, qPrintable(QStringLiteral("grew by %1 bytes").arg(growth)));
}

QTEST_MAIN(MemoryGrowthTest)
#include "tst_memory_growth.moc"
