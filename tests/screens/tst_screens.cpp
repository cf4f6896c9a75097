// Qt Quick tests of the pages in Kivo.Screens (tst_*.qml in this folder).
// The setup puts a root scope of fakes on the QML engine: the players get
// fake engines, a resolution the test can hold or fail, and a resume store
// over the fake preference file; a `Backend` object arranges and reads them.
// The catalogue answers from an in-memory service whose paths the tests set.
// An `AccessibleProbe` reads what the accessibility layer tells.

#include "catalog/CatalogWorld.h"
#include "support/AccessibleProbe.h"
#include "support/FakeEngine.h"
#include "support/FakePlatform.h"
#include "support/FakePlayerClock.h"

#include "account/AccountProviders.h"
#include "account/PreferenceStore.h"
#include "account/StorageKeys.h"
#include "app/Application.h"
#include "catalog/CatalogProviders.h"
#include "catalog/model/ContentRecords.h"
#include "catalog/state/ContinueWatchingController.h"
#include "core/EngineScope.h"
#include "core/Json.h"
#include "net/ApiException.h"
#include "playback/LiveRequest.h"
#include "playback/MprisSession.h"
#include "playback/PlaybackProviders.h"
#include "playback/ServerChoice.h"
#include "screens/SearchPageController.h"
#include "ui/UiProviders.h"

#include <QCoro/QCoroSignal>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QProcess>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QTest>
#include <QtQuickTest>
#include <kivo/BuildConfig.h>

using namespace kivo;

class Backend : public QObject {
    Q_OBJECT
public:
    explicit Backend(QObject *parent = nullptr) : QObject(parent) {
        scope->overrideWith<playback::PlayerServices>(playback::playerServicesProvider,
                                                      [this](core::Ref &) { return services(); });
        scope->overrideWith<std::shared_ptr<playback::PlayerClock>>(screens::pageClockProvider, [this](core::Ref &) {
            return std::static_pointer_cast<playback::PlayerClock>(clock);
        });
    }

    // Fresh fakes: engines, preference file, resolution, the built-in engine.
    Q_INVOKABLE void reset() {
        engines.reset();
        fakes.prefs->entries.clear();
        fakes.window->calls.clear();
        fakes.window->fullScreen = false;
        holding = false;
        failure.clear();
        mpv = false;
        mediaSession = false;
        resume = std::make_shared<catalog::ContinueWatchingController>(
            std::make_shared<account::PreferenceStore>(fakes.prefs));
        clock = std::make_shared<test::FakePlayerClock>();
        scope->read(ui::snackBarProvider)->hide();
        scope->invalidate(playback::playerServicesProvider);
        if (scope->isCreated(screens::pageClockProvider))
            scope->invalidate(screens::pageClockProvider);
        if (scope->isCreated(playback::playerPreferenceProvider))
            scope->invalidate(playback::playerPreferenceProvider);
    }

    // A live event "ev1" with `feeds` feeds, for the live player.
    Q_INVOKABLE kivo::playback::LiveRequest liveRequest(int feeds) const {
        auto event = std::make_shared<catalog::LiveEvent>();
        event->id = QStringLiteral("ev1");
        event->title = QStringLiteral("Harbour City vs Northgate");
        event->leagueTitle = QStringLiteral("Coastal League");
        for (int i = 0; i < feeds; ++i)
            event->streamingLinks.push_back(catalog::StreamingLink{
                QStringLiteral("Feed %1").arg(i + 1), QStringLiteral("https://media.example/live/%1.m3u8").arg(i),
                QStringLiteral("hls"), std::nullopt, std::nullopt});
        return playback::LiveRequest(event, 0);
    }
    // The live player's timers run on this clock, moved on by the test.
    Q_INVOKABLE void advanceClock(double ms) {
        clock->advance(qint64(ms));
        QCoreApplication::processEvents();
    }
    Q_INVOKABLE int pendingAlarms() const { return clock->pending(); }
    // The engine in use reports a failure of its stream.
    Q_INVOKABLE void failEngine() {
        if (auto *e = engine())
            e->reportError(QStringLiteral("HTTP 503"));
        QCoreApplication::processEvents();
    }

    // A movie (or with kind "live", a live title) from a source of the
    // provider; a start position when startMs >= 0.
    Q_INVOKABLE kivo::playback::PlayerRequest request(const QString &provider, double startMs = -1,
                                                      const QString &contentId = QStringLiteral("m1"),
                                                      const QString &kind = QStringLiteral("movie")) const {
        catalog::PlayerArguments title;
        title.contentId = contentId;
        title.title = QStringLiteral("Glass Harbour");
        title.kind = catalog::parseMediaKind(kind);
        title.slug = QStringLiteral("glass-harbour");
        title.source = catalog::VideoSource{QStringLiteral("Main"), provider, QStringLiteral("1080p"),
                                            provider.toLower() == QLatin1String("direct")
                                                ? QStringLiteral("https://media.example/glass.m3u8")
                                                : QStringLiteral("6b6579"),
                                            false};
        return playback::PlayerRequest(title, startMs >= 0 ? std::optional<qint64>(qint64(startMs)) : std::nullopt);
    }

    // An episode with `count` servers, for the server chooser.
    Q_INVOKABLE kivo::playback::EpisodeServers episode(int count, bool premium) const {
        auto series = std::make_shared<catalog::ContentDetail>();
        series->id = QStringLiteral("s1");
        series->title = QStringLiteral("Night Shift");
        series->kind = catalog::MediaKind::Series;
        series->slug = QStringLiteral("night-shift");
        catalog::Episode e;
        e.id = QStringLiteral("e2");
        e.title = QStringLiteral("The Call");
        e.episodeNumber = 2;
        for (int i = 0; i < count; ++i)
            e.videoSources.push_back(catalog::VideoSource{
                QStringLiteral("Server %1").arg(i + 1), i == 0 ? QStringLiteral("direct") : QStringLiteral("kivo-cdn"),
                i == 1 ? QString() : QStringLiteral("720p"), QStringLiteral("https://media.example/e2-%1.m3u8").arg(i),
                false});
        return playback::EpisodeServers(series, e, premium);
    }

    // Episode 1 of a series of one season of five, as the detail page
    // opens it (for Up next).
    Q_INVOKABLE kivo::playback::PlayerRequest seriesEpisode() const {
        auto series = std::make_shared<catalog::ContentDetail>();
        series->title = QStringLiteral("Night Shift");
        series->kind = catalog::MediaKind::Series;
        catalog::Season season{QStringLiteral("s1"), 1, {}};
        for (int n = 1; n <= 5; ++n) {
            catalog::Episode e;
            e.id = QStringLiteral("e%1").arg(n);
            e.title = QStringLiteral("Chapter %1").arg(n);
            e.episodeNumber = n;
            e.videoSources.push_back(
                catalog::VideoSource{QStringLiteral("Main"), QStringLiteral("direct"), QStringLiteral("720p"),
                                     QStringLiteral("https://media.example/e%1.m3u8").arg(n), false});
            season.episodes.push_back(e);
        }
        series->seasons.push_back(season);
        const catalog::Episode &first = series->seasons.front().episodes.front();
        return playback::PlayerRequest(playback::episodePlayerArguments(*series, first, first.videoSources.front()),
                                       std::nullopt, playback::EpisodeContext{series, 0, true});
    }
    // The URL the last engine was opened with.
    Q_INVOKABLE QString openedUrl() const { return engines.opened.isEmpty() ? QString() : engines.opened.last().url; }

    // Resolution waits until released, or fails with the service's message.
    Q_INVOKABLE void holdResolution() { holding = true; }
    Q_INVOKABLE void releaseResolution() {
        holding = false;
        Q_EMIT released();
    }
    Q_INVOKABLE void failResolution(const QString &message) { failure = message; }
    Q_INVOKABLE void preferMpv(bool on) { mpv = on; }
    // Players publish themselves on the session bus (off by default).
    Q_INVOKABLE void publishOnBus(bool on) {
        mediaSession = on;
        scope->invalidate(playback::playerServicesProvider);
    }
    // Runs dbus-send against this process's media player name; returns what
    // it printed. The event loop runs meanwhile, so the player can answer.
    Q_INVOKABLE QString dbusSend(const QStringList &args) const {
        QProcess process;
        process.start(
            QStringLiteral("dbus-send"),
            QStringList{QStringLiteral("--session"), QStringLiteral("--print-reply"),
                        QStringLiteral("--dest=") + playback::mprisServiceName(QCoreApplication::applicationPid()),
                        QStringLiteral("/org/mpris/MediaPlayer2")} +
                args);
        if (!QTest::qWaitFor([&] { return process.state() == QProcess::NotRunning; }, 10000))
            process.kill();
        return QString::fromUtf8(process.readAllStandardOutput() + process.readAllStandardError());
    }
    // Whether this process's media player name is on the bus yet: a player
    // publishes once the session bus is open, which is done off the UI thread.
    Q_INVOKABLE bool playerOnBus() const {
        QProcess process;
        process.start(
            QStringLiteral("dbus-send"),
            QStringList{QStringLiteral("--session"), QStringLiteral("--print-reply"),
                        QStringLiteral("--dest=org.freedesktop.DBus"), QStringLiteral("/"),
                        QStringLiteral("org.freedesktop.DBus.NameHasOwner"),
                        QStringLiteral("string:") + playback::mprisServiceName(QCoreApplication::applicationPid())});
        if (!QTest::qWaitFor([&] { return process.state() == QProcess::NotRunning; }, 10000))
            process.kill();
        return process.readAllStandardOutput().contains("boolean true");
    }
    Q_INVOKABLE void setDuration(double ms) { engines.durationMs = qint64(ms); }

    // The engine in use: reports and what it was asked.
    Q_INVOKABLE void reportPosition(double ms) {
        if (auto *e = engine())
            e->setPosition(qint64(ms));
    }
    Q_INVOKABLE void reportDuration(double ms) {
        if (auto *e = engine())
            e->setDuration(qint64(ms));
    }
    Q_INVOKABLE bool enginePlaying() const { return engine() && engine()->isPlaying(); }
    Q_INVOKABLE int engineCount() const { return int(engines.engines.size()); }
    // The engine last made was released (or there is none).
    Q_INVOKABLE bool engineReleased() const { return !engine() || engine()->isReleased(); }
    // The viewer's engine preference, as the account page sets it.
    Q_INVOKABLE void choosePlayer(bool useMpv) {
        mpv = useMpv;
        scope->read(playback::playerPreferenceProvider)->choose(useMpv);
        QCoreApplication::processEvents();
    }
    // The live listing refreshed (every event's lookup loads afresh).
    Q_INVOKABLE void refreshLive() {
        catalog::refreshLive(*scope);
        QCoreApplication::processEvents();
    }
    Q_INVOKABLE QVariantList seeks() const {
        QVariantList list;
        for (qint64 ms : engines.seeks)
            list << double(ms);
        return list;
    }
    // The start position the last engine was opened with; -1 for none.
    Q_INVOKABLE double openedStart() const {
        if (engines.opened.isEmpty() || !engines.opened.last().startPositionMs)
            return -1;
        return double(*engines.opened.last().startPositionMs);
    }
    // Presses and releases a key in the test's window (made active first:
    // a window of another test may have taken the display's focus). QtTest's
    // own key clicks know no media keys.
    Q_INVOKABLE void pressKey(QQuickWindow *window, int key, const QString &text = QString()) const {
        if (!window)
            return;
        if (!window->isActive()) {
            window->requestActivate();
            if (!QTest::qWaitForWindowActive(window, 2000))
                qWarning() << "The test window could not be made active";
        }
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
        QGuiApplication::sendEvent(window, &press);
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
        QGuiApplication::sendEvent(window, &release);
    }
    // Types the text into the test's window, one key with its text at a
    // time.
    Q_INVOKABLE void typeText(QQuickWindow *window, const QString &text) const {
        for (const QChar c : text) {
            const int key = c.isLetter() ? c.toUpper().unicode() : c.unicode();
            pressKey(window, key, QString(c));
        }
    }
    Q_INVOKABLE QStringList windowCalls() const { return fakes.window->calls; }
    Q_INVOKABLE QString snackText() const {
        auto bar = scope->read(ui::snackBarProvider);
        return bar->visible() ? bar->text() : QString();
    }

    // The resume entry as stored: its JSON text, empty when there is none.
    Q_INVOKABLE QString storedEntry() const {
        return fakes.prefs->entries.value(account::keys::lastWatched).toString();
    }
    Q_INVOKABLE double storedPosition() const {
        const QString text = storedEntry();
        return text.isEmpty() ? -1 : double(Json::parse(text.toStdString())["positionMs"].get<qint64>());
    }
    Q_INVOKABLE double storedDuration() const {
        const QString text = storedEntry();
        return text.isEmpty() ? -1 : double(Json::parse(text.toStdString())["durationMs"].get<qint64>());
    }
    Q_INVOKABLE QString storedContentId() const {
        const QString text = storedEntry();
        return text.isEmpty() ? QString()
                              : QString::fromStdString(Json::parse(text.toStdString())["contentId"].get<std::string>());
    }
    // Stores an entry of another (or the same) title, half watched.
    Q_INVOKABLE void storeEntry(const QString &contentId) {
        catalog::WatchProgress entry;
        entry.contentId = contentId;
        entry.title = QStringLiteral("Stored");
        entry.contentKind = QStringLiteral("movie");
        entry.positionMs = 600000;
        entry.durationMs = 1200000;
        fakes.prefs->entries.insert(account::keys::lastWatched,
                                    QString::fromStdString(catalog::writeWatchProgress(entry).dump()));
    }

    // The account's stored settings afresh (an empty preference file, read
    // again), and signed in on the given plan.
    Q_INVOKABLE void resetAccount(bool premium) {
        fakes.prefs->entries.clear();
        fakes.prefs->failWritesOf.clear();
        scope->invalidate(account::preferenceStoreProvider);
        world.signIn(premium);
    }
    Q_INVOKABLE QString adultPin() const { return QString::fromUtf8(build::adultPin); }
    Q_INVOKABLE QString storedPreference(const QString &key) const {
        return fakes.prefs->entries.value(key).toString();
    }
    Q_INVOKABLE void failPreferenceWrites(const QString &key) { fakes.prefs->failWritesOf << key; }

    // The service's answer at a path: a JSON text, with a status.
    Q_INVOKABLE void route(const QString &path, const QString &json, int status = 200) {
        world.route(path, Json::parse(json.toStdString()), status);
    }
    // Signs in a free or premium viewer.
    Q_INVOKABLE void signIn(bool premium) { world.signIn(premium); }
    Q_INVOKABLE int requestsTo(const QString &path) const { return world.requestsTo(path); }
    // Drops every cached title, season and actor: each test starts afresh.
    Q_INVOKABLE void forgetCatalog() {
        for (const auto &key : catalog::contentDetailProvider.keys())
            scope->invalidate(catalog::contentDetailProvider(key));
        for (const auto &key : catalog::seasonEpisodesProvider.keys())
            scope->invalidate(catalog::seasonEpisodesProvider(key));
        world.routes.clear();
        world.transport->requests.clear();
        scope->invalidate(catalog::watchLaterProvider);
        for (const auto &key : catalog::liveEventProvider.keys())
            if (scope->isCreated(catalog::liveEventProvider(key)))
                scope->invalidate(catalog::liveEventProvider(key));
        if (scope->isCreated(catalog::liveEventsProvider))
            scope->invalidate(catalog::liveEventsProvider);
        if (scope->isCreated(catalog::searchProvider))
            scope->invalidate(catalog::searchProvider);
        if (scope->isCreated(catalog::homeSectionsProvider))
            scope->invalidate(catalog::homeSectionsProvider);
        if (scope->isCreated(catalog::continueWatchingProvider))
            scope->read(catalog::continueWatchingProvider)->clear();
    }
    // The home page's resume entry: a movie 45 % watched, with its page.
    Q_INVOKABLE void saveResumeEntry() {
        catalog::WatchProgress entry;
        entry.contentId = QStringLiteral("m1");
        entry.title = QStringLiteral("Glass Harbour");
        entry.contentKind = QStringLiteral("movie");
        entry.slug = QStringLiteral("glass-harbour");
        entry.positionMs = 45000;
        entry.durationMs = 100000;
        scope->read(catalog::continueWatchingProvider)->saveAsync(entry);
    }

    test::CatalogWorld world;
    test::FakePlatform &fakes = world.fakes;
    test::FakeEngineScript engines;
    std::unique_ptr<core::Scope> &scope = world.scope;
    std::shared_ptr<catalog::ContinueWatchingController> resume;
    std::shared_ptr<test::FakePlayerClock> clock = std::make_shared<test::FakePlayerClock>();
    bool holding = false;
    QString failure;
    bool mpv = false;
    bool mediaSession = false;

Q_SIGNALS:
    void released();

private:
    test::FakeEngine *engine() const { return qobject_cast<test::FakeEngine *>(engines.current()); }

    static QCoro::Task<playback::PlaybackSource> resolve(QPointer<Backend> backend, catalog::VideoSource source) {
        while (backend && backend->holding)
            co_await qCoro(backend.data(), &Backend::released);
        if (backend && !backend->failure.isEmpty())
            throw net::ApiException(backend->failure, 404);
        co_return playback::PlaybackSource{source.urlOrKey, {}, {}, false};
    }

    playback::PlayerServices services() {
        playback::PlayerServices s;
        s.resolve = [this](catalog::VideoSource source, bool, catalog::MediaKind) {
            return resolve(QPointer<Backend>(this), std::move(source));
        };
        s.preference = [this]() -> QCoro::Task<playback::PlayerPreference> {
            co_return mpv ? playback::PlayerPreference::MpvEngine : playback::PlayerPreference::BuiltInEngine;
        };
        s.resume = resume;
        s.window = fakes.window;
        s.engines = engines.factory();
        s.wakeLock = fakes.wakeLock;
        s.mediaSession = mediaSession;
        s.clock = clock;
        return s;
    }
};

class Setup : public QObject {
    Q_OBJECT
public Q_SLOTS:
    void applicationAvailable() { app::initializeToolkit(); }
    void qmlEngineAvailable(QQmlEngine *engine) {
        engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
        m_backend = new Backend(engine);
        m_backend->reset();
        core::setEngineScope(engine, m_backend->scope.get());
        engine->rootContext()->setContextProperty(QStringLiteral("Backend"), m_backend);
        engine->rootContext()->setContextProperty(QStringLiteral("AccessibleProbe"), new test::AccessibleProbe(engine));
    }

private:
    Backend *m_backend = nullptr;
};

QUICK_TEST_MAIN_WITH_SETUP(kivo_screens, Setup)
#include "tst_screens.moc"
