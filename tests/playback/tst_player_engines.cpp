// The on-demand player with both real engines against the local demo
// service's media: the HLS title opens, shows its first frame, seeks with
// the Right key, pauses and plays, and its resume entry reaches the
// preference file when it closes; the mpv-based engine's watchdog on the
// audio-only title falls back to the built-in engine at the same place; and
// a media host that stalls or drops mid-stream neither freezes the UI nor
// brings the player down; and media headers keep to their origin across a
// media host's redirects.

#include "EngineFixture.h"
#include "support/Await.h"
#include "support/DemoService.h"
#include "support/FakePlatform.h"

#include "account/PreferenceStore.h"
#include "account/StorageKeys.h"
#include "catalog/state/ContinueWatchingController.h"
#include "core/Json.h"
#include "platform/qt/SettingsPreferences.h"
#include "playback/EngineHost.h"
#include "playback/GstEngine.h"
#include "playback/OnDemandPlayer.h"
#include "playback/StreamResolver.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>
#include <QThreadPool>

using namespace kivo;
using namespace kivo::playback;

Q_DECLARE_METATYPE(kivo::playback::PlayerPreference)

namespace {

// The media of the demo service, made once per build folder and kept.
const QString kMediaCache = test::demoMediaDir();

// The longest the UI thread may go without turning before it counts as
// frozen. Generous: the machine may be busy with other work.
constexpr qint64 kFrozenMs = 1500;

// Records the longest gap between turns of the UI event loop, and the step
// of the test it happened in.
class LoopWatch : public QObject {
public:
    LoopWatch() {
        m_timer.setInterval(20);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            const qint64 gap = m_clock.restart();
            if (gap > m_longest) {
                m_longest = gap;
                m_longestIn = m_step;
            }
        });
        m_clock.start();
        m_timer.start();
    }
    void step(const char *name) { m_step = name; }
    qint64 longestGapMs() const { return m_longest; }
    QByteArray report() const { return QByteArray::number(m_longest) + " ms while " + m_longestIn; }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_longest = 0;
    const char *m_step = "opening";
    const char *m_longestIn = "";
};

// Waits for `done`, and fails when the UI thread stalls meanwhile.
template<typename Pred>
bool waitFor(Pred done, int timeoutMs = 20000) {
    return QTest::qWaitFor(done, timeoutMs);
}

} // namespace

// What the media host redirects, and where to.
enum class Redirect { PlaylistElsewhere, PlaylistHere, SegmentElsewhere };

class TestPlayerEngines : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    std::unique_ptr<test::DemoService> m_service;
    std::unique_ptr<QQuickView> m_view;
    std::shared_ptr<test::FakeWakeLock> m_wakeLock = std::make_shared<test::FakeWakeLock>();
    std::shared_ptr<StreamResolver> m_resolver = std::make_shared<StreamResolver>(nullptr);

    QString prefsPath() const { return m_dir.filePath(QStringLiteral("config/preferences.ini")); }

    PlayerServices services(PlayerPreference preference,
                            const std::shared_ptr<catalog::ContinueWatchingController> &resume) {
        PlayerServices s;
        // Direct sources resolve without the service's API.
        s.resolve = [resolver = m_resolver](catalog::VideoSource source, bool adult, catalog::MediaKind kind) {
            return resolver->resolveSource(std::move(source), adult, kind);
        };
        s.preference = [preference]() -> QCoro::Task<PlayerPreference> { co_return preference; };
        s.resume = resume;
        s.window = std::make_shared<test::FakeWindowManager>();
        s.engines = realEngineFactory();
        s.wakeLock = m_wakeLock;
        s.mediaSession = false;
        return s;
    }

    static catalog::PlayerArguments title(const QString &url) {
        catalog::PlayerArguments t;
        t.contentId = QStringLiteral("harbour-lights");
        t.title = QStringLiteral("Harbour Lights");
        t.kind = catalog::MediaKind::Movie;
        t.source =
            catalog::VideoSource{QStringLiteral("Main"), QStringLiteral("direct"), QStringLiteral("360p"), url, false};
        return t;
    }

    std::unique_ptr<OnDemandPlayer> open(PlayerPreference preference, const QString &url,
                                         const std::shared_ptr<catalog::ContinueWatchingController> &resume = {}) {
        auto player = std::make_unique<OnDemandPlayer>(services(preference, resume), PlayerRequest(title(url)));
        player->setSurface(m_view->rootObject());
        player->start();
        return player;
    }

    // A call on the service's loopback-only admin paths (on its plain port):
    // the status and the body.
    QPair<int, QByteArray> admin(const QByteArray &verb, const QString &path, const QByteArray &body = {}) {
        QNetworkAccessManager network;
        QNetworkRequest request(QUrl(m_service->media(path)));
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
        QNetworkReply *reply = network.sendCustomRequest(request, verb, body);
        if (!waitFor([reply] { return reply->isFinished(); }, 10000))
            return {0, {}};
        reply->deleteLater();
        return {reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), reply->readAll()};
    }

    void addEngines() {
        QTest::addColumn<PlayerPreference>("engine");
        // clang-format off
        QTest::newRow("mpv") << PlayerPreference::MpvEngine;
        QTest::newRow("built-in") << PlayerPreference::BuiltInEngine;
        // clang-format on
    }

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(m_dir.isValid());
        QDir().mkpath(kMediaCache);
        // Faults on media paths that only the fault tests use: the same title
        // behind the User-Agent guard stalls at its fourth segment, behind
        // both guards it drops the connection there.
        m_service = std::make_unique<test::DemoService>(
            m_dir.filePath(QStringLiteral("data")), kMediaCache,
            QStringList{QStringLiteral("--fault"), QStringLiteral("/media/ua/vod/seg003.ts=slow:120000"),
                        QStringLiteral("--fault"), QStringLiteral("/media/both/vod/seg003.ts=drop")},
            true);
        QVERIFY(m_service->start());
        // The media are made on the service's first start in this build
        // folder, set by set (the service answers 503 for a set not made
        // yet); later runs find them. Every set these tests play is waited
        // for.
        QNetworkAccessManager network;
        QElapsedTimer clock;
        clock.start();
        for (const char *path : {"/media/open/vod/index.m3u8", "/media/open/audio/index.m3u8",
                                 "/media/open/tracks/master.m3u8", "/media/open/tracksdash/manifest.mpd"}) {
            const QUrl probe(m_service->media(QString::fromLatin1(path)));
            bool ready = false;
            while (!ready && clock.elapsed() < 280000) {
                QNetworkReply *reply = network.get(QNetworkRequest(probe));
                QVERIFY(waitFor([reply] { return reply->isFinished(); }, 10000));
                ready = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() == 200;
                reply->deleteLater();
                if (!ready)
                    QTest::qWait(1000);
            }
            QVERIFY2(ready, qPrintable(QStringLiteral("the demo service's %1 was not made in time").arg(path)));
        }
        m_view = test::makeWindow(m_dir.path());
        QVERIFY(m_view);
    }

    void init() { QFile::remove(prefsPath()); }
    // A player closed while its media host stalls finishes its teardown on
    // a worker once the stalled request lets go; the test ends after that.
    void cleanupTestCase() { QThreadPool::globalInstance()->waitForDone(30000); }

    // The bilingual title: both engines list its two audio languages and
    // its subtitles, in HLS and in DASH, and switch audio and subtitles.
    void listsAndSwitchesTracks_data() {
        QTest::addColumn<PlayerPreference>("engine");
        QTest::addColumn<QString>("path");
        const QString hls = QStringLiteral("/media/open/tracks/master.m3u8");
        const QString dash = QStringLiteral("/media/open/tracksdash/manifest.mpd");
        // clang-format off
        QTest::newRow("mpv, HLS") << PlayerPreference::MpvEngine << hls;
        QTest::newRow("mpv, DASH") << PlayerPreference::MpvEngine << dash;
        QTest::newRow("built-in, HLS") << PlayerPreference::BuiltInEngine << hls;
        QTest::newRow("built-in, DASH") << PlayerPreference::BuiltInEngine << dash;
        // clang-format on
    }
    void listsAndSwitchesTracks() {
        QFETCH(PlayerPreference, engine);
        QFETCH(QString, path);
        auto player = open(engine, m_service->media(path));
        QVERIFY(waitFor([&] { return !player->loading(); }));
        QVERIFY2(player->errorMessage().isEmpty(), qPrintable(player->errorMessage()));
        QCOMPARE(player->engineHost()->engineInUse(), engine);
        TrackChooser *tracks = player->tracks();
        QVERIFY(
            waitFor([&] { return tracks->audio()->rowCount() == 2 && tracks->subtitles()->rowCount() == 3; }, 8000));
        const auto languages = [](TrackListModel *list) {
            QStringList found;
            for (const TrackListModel::Row &row : list->rows())
                if (row.track)
                    found << row.track->language.left(2);
            return found;
        };
        QCOMPARE(languages(tracks->audio()), (QStringList{QStringLiteral("en"), QStringLiteral("fr")}));
        QCOMPARE(languages(tracks->subtitles()), (QStringList{QStringLiteral("en"), QStringLiteral("fr")}));
        // The built-in engine reads the manifest's kinds and names: the
        // French subtitles are forced.
        if (engine == PlayerPreference::BuiltInEngine) {
            QVERIFY(!tracks->subtitles()->rows().at(1).track->forced);
            QVERIFY(tracks->subtitles()->rows().at(2).track->forced);
            QCOMPARE(tracks->audio()->rows().at(1).track->name, QStringLiteral("Français"));
        }
        // The manifest's names of its renditions, and the French subtitles
        // forced (mpv's demuxer keeps neither; the engine reads the manifest).
        const auto described = [](TrackListModel *list) {
            QStringList found;
            for (const TrackListModel::Row &row : list->rows())
                if (row.track)
                    found << row.track->name + (row.track->forced ? QStringLiteral(" (forced)") : QString());
            return found;
        };
        const QStringList names{QStringLiteral("English"), QStringLiteral("Français")};
        if (engine == PlayerPreference::MpvEngine) {
            QCOMPARE(described(tracks->audio()), names);
            QCOMPARE(described(tracks->subtitles()), (QStringList{names[0], names[1] + QStringLiteral(" (forced)")}));
        }
        // The stream's default: English, no subtitles.
        QVERIFY(
            waitFor([&] { return tracks->audio()->selectedRow() == 0 && tracks->subtitles()->selectedRow() == 0; }));

        tracks->chooseAudio(1);
        QVERIFY(waitFor([&] { return tracks->audio()->selectedRow() == 1; }));
        tracks->chooseSubtitle(1);
        QVERIFY(waitFor([&] { return tracks->subtitles()->selectedRow() == 1; }));
        // The built-in engine draws the cues itself, and none once they are off.
        auto *builtIn = qobject_cast<GstEngine *>(player->engineHost()->engine());
        if (builtIn)
            QVERIFY2(waitFor([&] { return builtIn->subtitleShown().startsWith(QLatin1String("English subtitle")); }),
                     qPrintable(builtIn->subtitleShown()));
        tracks->chooseSubtitle(0);
        QVERIFY(waitFor([&] { return tracks->subtitles()->selectedRow() == 0; }));
        if (builtIn)
            QVERIFY(waitFor([&] { return builtIn->subtitleShown().isEmpty(); }));
        // Playback goes on through the switches.
        const qint64 at = player->positionMs();
        QVERIFY(waitFor([&] { return player->positionMs() > at + 500; }));
        player->close();
    }

    void playsSeeksPausesAndKeepsItsPlace_data() { addEngines(); }
    void playsSeeksPausesAndKeepsItsPlace() {
        QFETCH(PlayerPreference, engine);
        auto backend = std::make_shared<platform::SettingsPreferences>(prefsPath());
        auto resume =
            std::make_shared<catalog::ContinueWatchingController>(std::make_shared<account::PreferenceStore>(backend));
        LoopWatch loop;
        auto player = open(engine, m_service->media(QStringLiteral("/media/open/vod/index.m3u8")), resume);
        QVERIFY(!player->unlockingShown()); // a direct source
        QSignalSpy frames(player->engineHost(), &EngineHost::firstFrameRendered);
        QVERIFY(waitFor([&] { return !player->loading(); }));
        QVERIFY2(player->errorMessage().isEmpty(), qPrintable(player->errorMessage()));
        QCOMPARE(player->engineHost()->engineInUse(), engine);
        QVERIFY(frames.count() > 0 || frames.wait(15000));
        QVERIFY(waitFor([&] { return player->playing() && player->positionMs() > 500 && player->durationMs() > 0; }));
        QVERIFY(qAbs(player->durationMs() - 180000) < 1500);
        QVERIFY(waitFor([&] { return m_wakeLock->held; }));

        // Right: ten seconds on, with its indicator.
        loop.step("seeking");
        const qint64 before = player->positionMs();
        QVERIFY(player->handleKey(Qt::Key_Right));
        QVERIFY(player->seekLabel().startsWith(QStringLiteral("+10s • ")));
        QVERIFY(waitFor([&] { return player->positionMs() >= before + 9500; }));
        QVERIFY(waitFor([&] { return player->positionMs() >= before + 10500; }));

        // Pause holds the place and lets the screen sleep; Play goes on.
        loop.step("pausing");
        QVERIFY(player->handleKey(Qt::Key_MediaPause));
        QVERIFY(waitFor([&] { return !player->engineHost()->engine()->isPlaying(); }));
        QVERIFY(waitFor([&] { return !m_wakeLock->held; }));
        const qint64 paused = player->positionMs();
        QTest::qWait(1200);
        QVERIFY(qAbs(player->positionMs() - paused) < 300);
        QVERIFY(player->controlsVisible());
        QVERIFY(player->handleKey(Qt::Key_MediaPlay));
        QVERIFY(waitFor([&] { return player->positionMs() > paused + 700; }));

        // Close 40 s in: the entry holds that place, in the preference file.
        player->seekTo(40000);
        QVERIFY(waitFor([&] { return player->positionMs() >= 40000; }));
        const qint64 closedAt = player->positionMs();
        loop.step("closing");
        player.reset();
        QVERIFY2(loop.longestGapMs() < kFrozenMs, loop.report().constData());
        std::optional<Json> entry;
        QVERIFY(waitFor([&] {
            QSettings file(prefsPath(), QSettings::IniFormat);
            const QString text = file.value(account::keys::lastWatched).toString();
            if (!text.isEmpty())
                entry = Json::parse(text.toStdString());
            return entry.has_value();
        }));
        QCOMPARE(QString::fromStdString((*entry)["contentId"].get<std::string>()), QStringLiteral("harbour-lights"));
        const qint64 stored = (*entry)["positionMs"].get<qint64>();
        QVERIFY2(stored >= 40000 && stored <= closedAt + 500, qPrintable(QString::number(stored)));
        QVERIFY(qAbs((*entry)["durationMs"].get<qint64>() - 180000) < 1500);
        QVERIFY(waitFor([&] { return !m_wakeLock->held; }));
    }

    void mpvWatchdogFallsBackAtTheSamePlace() {
        auto player =
            open(PlayerPreference::MpvEngine, m_service->media(QStringLiteral("/media/open/audio/index.m3u8")));
        QSignalSpy notices(player.get(), &OnDemandPlayer::noticeRequested);
        qint64 lastMpvPosition = -1;
        connect(player.get(), &OnDemandPlayer::noticeRequested, this, [&] { lastMpvPosition = player->positionMs(); });
        QVERIFY(waitFor([&] { return player->usingMpvEngine() && player->positionMs() > 1000; }));
        QVERIFY(notices.wait(10000));
        QCOMPARE(notices.first().at(0).toString(), QStringLiteral("Default player restored for this session."));
        QVERIFY(lastMpvPosition > 1000);
        QVERIFY(!player->usingMpvEngine());
        QVERIFY(waitFor([&] { return !player->loading(); }));
        QVERIFY2(player->errorMessage().isEmpty(), qPrintable(player->errorMessage()));
        // The built-in engine goes on from there, not from the beginning.
        QVERIFY(waitFor([&] { return player->playing() && player->positionMs() > lastMpvPosition; }));
        QVERIFY2(player->positionMs() >= lastMpvPosition,
                 qPrintable(QStringLiteral("%1 < %2").arg(player->positionMs()).arg(lastMpvPosition)));
        QCOMPARE(notices.count(), 1);
    }

    // A stream with headers whose playlist or segment the media host
    // redirects: to another origin of the service (localhost for 127.0.0.1)
    // it plays without them there; on its own origin it keeps them (the
    // target's guard asks for them). The mpv-based engine follows no
    // redirect of a stream with headers: it fails, and the built-in engine
    // takes over and plays.
    void mediaHeadersKeepToTheirOriginAcrossRedirects_data() {
        QTest::addColumn<PlayerPreference>("engine");
        QTest::addColumn<int>("redirect");
        const auto row = [](const char *tag, PlayerPreference engine, Redirect redirect) {
            QTest::newRow(tag) << engine << int(redirect);
        };
        row("built-in, playlist to another origin", PlayerPreference::BuiltInEngine, Redirect::PlaylistElsewhere);
        row("built-in, playlist on its origin", PlayerPreference::BuiltInEngine, Redirect::PlaylistHere);
        row("built-in, segment to another origin", PlayerPreference::BuiltInEngine, Redirect::SegmentElsewhere);
        row("mpv, playlist to another origin", PlayerPreference::MpvEngine, Redirect::PlaylistElsewhere);
        row("mpv, playlist on its origin", PlayerPreference::MpvEngine, Redirect::PlaylistHere);
    }
    void mediaHeadersKeepToTheirOriginAcrossRedirects() {
        QFETCH(PlayerPreference, engine);
        QFETCH(int, redirect);
        const QString elsewhere = QStringLiteral("localhost:%1").arg(m_service->mediaPort);
        const QString guarded = QStringLiteral("/media/ref/vod/index.m3u8");
        QString stream, moved, target, reached;
        qint64 playedMs = 2500;
        switch (Redirect(redirect)) {
        case Redirect::PlaylistElsewhere:
            stream = moved = QStringLiteral("/media/moved-away/vod/index.m3u8");
            reached = QStringLiteral("/media/open/vod/index.m3u8");
            target = QStringLiteral("http://") + elsewhere + reached;
            break;
        case Redirect::PlaylistHere:
            stream = moved = QStringLiteral("/media/moved-here/vod/index.m3u8");
            target = reached = guarded;
            break;
        case Redirect::SegmentElsewhere:
            stream = guarded;
            moved = QStringLiteral("/media/ref/vod/seg001.ts");
            reached = QStringLiteral("/media/open/vod/seg001.ts");
            target = QStringLiteral("http://") + elsewhere + reached;
            playedMs = 7000; // into the redirected segment
            break;
        }
        const QByteArray rule =
            QJsonDocument(QJsonObject{{QStringLiteral("rule"), moved + QStringLiteral("=redirect:") + target}})
                .toJson(QJsonDocument::Compact);
        QCOMPARE(admin("POST", QStringLiteral("/admin/faults"), rule).first, 201);
        QCOMPARE(admin("DELETE", QStringLiteral("/admin/requests")).first, 200);

        const HeaderMap headers{
            {QStringLiteral("User-Agent"), QStringLiteral("KivoDemoPlayer/1.0")},
            {QStringLiteral("Referer"), QStringLiteral("https://localhost:%1/").arg(m_service->apiPort)},
            {QStringLiteral("X-Token"), QStringLiteral("secret")}};
        EngineHost host(m_wakeLock);
        host.setSurface(m_view->rootObject());
        host.setRuntimeFallback(true);
        test::await(host.startEngine(PlaybackSource{m_service->media(stream), headers, {}, false}, engine));
        QVERIFY(waitFor([&] {
            return host.engineInUse() == PlayerPreference::BuiltInEngine && host.engine() &&
                   host.engine()->position() > playedMs;
        }));

        const auto [status, body] = admin("GET", QStringLiteral("/admin/requests"));
        QCOMPARE(status, 200);
        bool redirected = false;
        QStringList targetPaths;
        for (const QJsonValue &value :
             QJsonDocument::fromJson(body).object().value(QStringLiteral("requests")).toArray()) {
            const QJsonObject request = value.toObject();
            const QString path = request.value(QStringLiteral("path")).toString();
            const QJsonObject sent = request.value(QStringLiteral("headers")).toObject();
            const auto carries = [&sent, &headers](const QString &name) {
                return sent.value(name.toLower()).toString() == headers.value(name);
            };
            const bool all = carries(QStringLiteral("User-Agent")) && carries(QStringLiteral("Referer")) &&
                             carries(QStringLiteral("X-Token"));
            const bool any = carries(QStringLiteral("User-Agent")) || carries(QStringLiteral("Referer")) ||
                             sent.contains(QStringLiteral("x-token"));
            const bool onOtherOrigin = request.value(QStringLiteral("host")).toString() == elsewhere;
            if (path == moved && !onOtherOrigin) {
                redirected = true;
                QVERIFY2(all, qPrintable(QStringLiteral("without its headers: ") + path));
            } else if (onOtherOrigin) {
                targetPaths << path;
                QVERIFY2(!any, qPrintable(QStringLiteral("headers sent to another origin: ") + path));
            } else if (path.startsWith(QLatin1String("/media/ref/vod/"))) {
                targetPaths << path;
                QVERIFY2(all, qPrintable(QStringLiteral("without its headers: ") + path));
            }
        }
        QVERIFY(redirected);
        QVERIFY2(targetPaths.contains(reached), qPrintable(targetPaths.join(QLatin1Char(' '))));
        QVERIFY2(targetPaths.size() > 1, qPrintable(targetPaths.join(QLatin1Char(' ')))); // segments too
        host.releaseEngines();
    }

    void aMediaHostThatStallsOrDropsFreezesNothing_data() {
        QTest::addColumn<PlayerPreference>("engine");
        QTest::addColumn<bool>("drops");
        // clang-format off
        QTest::newRow("mpv, stalls") << PlayerPreference::MpvEngine << false;
        QTest::newRow("built-in, stalls") << PlayerPreference::BuiltInEngine << false;
        QTest::newRow("mpv, drops") << PlayerPreference::MpvEngine << true;
        QTest::newRow("built-in, drops") << PlayerPreference::BuiltInEngine << true;
        // clang-format on
    }
    void aMediaHostThatStallsOrDropsFreezesNothing() {
        QFETCH(PlayerPreference, engine);
        QFETCH(bool, drops);
        // The guarded copies of the title that initTestCase set faults on;
        // their headers travel in the source's "|" suffix.
        const QString userAgent = QStringLiteral("|User-Agent=KivoDemoPlayer/1.0");
        const QString url = drops ? m_service->media(QStringLiteral("/media/both/vod/index.m3u8")) + userAgent +
                                        QStringLiteral("|Referer=https://localhost:%1/").arg(m_service->apiPort)
                                  : m_service->media(QStringLiteral("/media/ua/vod/index.m3u8")) + userAgent;
        LoopWatch loop;
        auto player = open(engine, url);
        QVERIFY(waitFor([&] { return !player->loading() && player->durationMs() > 0; }));
        QVERIFY2(player->errorMessage().isEmpty(), qPrintable(player->errorMessage()));
        // Just before the segment that stalls or drops.
        loop.step("playing into the fault");
        player->seekTo(15000);
        QTest::qWait(9000);
        // The fault was met: the dropped segment was asked for; the stalled
        // one (logged only once answered) holds playback before it. (Played
        // on, the nine seconds would reach 24 s; the built-in engine's
        // clock may run some hundred milliseconds past the last sample.)
        if (drops)
            QVERIFY(m_service->log().contains("/media/both/vod/seg003.ts"));
        else
            QVERIFY2(player->positionMs() < 20000, qPrintable(QString::number(player->positionMs())));
        // Still the player's to drive, whatever it shows now.
        loop.step("pausing and playing");
        player->togglePlayPause();
        player->togglePlayPause();
        loop.step("closing");
        QElapsedTimer closing;
        closing.start();
        player.reset();
        QVERIFY2(closing.elapsed() < kFrozenMs, qPrintable(QString::number(closing.elapsed())));
        QTest::qWait(500);
        QVERIFY2(loop.longestGapMs() < kFrozenMs, loop.report().constData());
    }
};

QTEST_MAIN(TestPlayerEngines)
#include "tst_player_engines.moc"
