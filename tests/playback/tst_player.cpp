// The on-demand player's rules (time and seek texts, start positions, the
// server plan rule, the live bar's time line) and the parts of its
// controller that the screen's tests do not reach: start failures, the
// runtime fallback, full screen, completion, and the media session on the
// session bus (driven with dbus-send, as a desktop would).

#include "support/Await.h"
#include "support/FakeEngine.h"
#include "support/FakePlatform.h"
#include "support/FakePlayerClock.h"

#include "account/PreferenceStore.h"
#include "account/StorageKeys.h"
#include "catalog/model/ContentReaders.h"
#include "catalog/state/ContinueWatchingController.h"
#include "net/ApiException.h"
#include "net/QtHttpTransport.h"
#include "platform/SessionBus.h"
#include "playback/MprisSession.h"
#include "playback/OnDemandPlayer.h"
#include "playback/PlayerRules.h"
#include "playback/ServerChoice.h"
#include "playback/StreamNotice.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>

#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using namespace kivo;
using namespace kivo::playback;

namespace {

// The stream most tests play. Its URL passes through the rig's resolver unchanged, so it is also
// the URL the stream's host is asked about.
catalog::VideoSource directSource() {
    return catalog::VideoSource{QStringLiteral("Main"), QStringLiteral("direct"), QStringLiteral("1080p"),
                                QStringLiteral("https://media.example/title.m3u8"), false};
}

// The default id m1 is also the id of the entry storeEntry() saves, so a player opened with the
// defaults works on that entry.
catalog::PlayerArguments movie(QString id = QStringLiteral("m1")) {
    catalog::PlayerArguments title;
    title.contentId = std::move(id);
    title.title = QStringLiteral("Glass Harbour");
    title.kind = catalog::MediaKind::Movie;
    title.posterUrl = QStringLiteral("https://img.example/poster.jpg");
    title.source = directSource();
    return title;
}

// A player over fake engines, fake platform adapters and a resume store over
// the fake preference file.
struct Rig {
    // Must be declared before resume, whose initialiser reads fakes.prefs: members are initialised
    // in the order of their declaration.
    test::FakePlatform fakes;
    test::FakeEngineScript engines;
    // Writes through to the fake preferences, so a test can look at the held entry here or at the
    // stored key in fakes.prefs.
    std::shared_ptr<catalog::ContinueWatchingController> resume =
        std::make_shared<catalog::ContinueWatchingController>(std::make_shared<account::PreferenceStore>(fakes.prefs));
    // Read through the preference service while the player starts, so a test sets it before
    // open().
    PlayerPreference preference = PlayerPreference::BuiltInEngine;
    std::function<void()> resolutionFails; // throws when set
    // What the stream's host says after a failed start (unset: not asked),
    // and the URLs it was asked about.
    std::optional<std::optional<QString>> hostSays;
    QStringList askedHost;
    // Time moves only when a test calls advance(). It is shared, so the test and the player work
    // with the same clock.
    std::shared_ptr<test::FakePlayerClock> clock = std::make_shared<test::FakePlayerClock>();

    // The lambdas capture this, so the rig has to outlive the player. The tests declare the rig
    // first, and locals are destroyed in reverse order.
    PlayerServices services(bool mediaSession = false) {
        PlayerServices s;
        s.resolve = [this](catalog::VideoSource source, bool, catalog::MediaKind) -> QCoro::Task<PlaybackSource> {
            // A throw inside the coroutine is kept in its task and rethrown where the player
            // awaits it, as a failing network call would be.
            if (resolutionFails)
                resolutionFails();
            co_return PlaybackSource{source.urlOrKey, {}, {}, false};
        };
        s.preference = [this]() -> QCoro::Task<PlayerPreference> { co_return preference; };
        s.resume = resume;
        s.window = fakes.window;
        s.engines = engines.factory();
        s.wakeLock = fakes.wakeLock;
        s.mediaSession = mediaSession;
        s.clock = clock;
        // The outer optional decides whether the player gets this service at all; the inner one is
        // the host's answer, and may be nothing. Because this is read while the services are
        // built, hostSays must be set before open().
        if (hostSays) {
            s.streamNotice = [this](PlaybackSource source) -> QCoro::Task<std::optional<QString>> {
                askedHost.append(source.url);
                co_return *hostSays;
            };
        }
        return s;
    }

    // Builds the player and runs the event loop until its start is over. A failed start also
    // returns a player, with the failure in errorMessage(), so whatever is to go wrong during the
    // start has to be set up first.
    std::unique_ptr<OnDemandPlayer> open(catalog::PlayerArguments title = movie(), bool mediaSession = false,
                                         std::optional<qint64> startAt = std::nullopt) {
        auto player =
            std::make_unique<OnDemandPlayer>(services(mediaSession), PlayerRequest(std::move(title), startAt));
        test::await(player->startAsync());
        return player;
    }
    // The stored resume entry of m1 at 60 s of 120 s.
    void storeEntry() {
        catalog::WatchProgress stored;
        stored.contentId = QStringLiteral("m1");
        stored.title = QStringLiteral("Glass Harbour");
        stored.durationMs = 120000;
        // Half of the duration, so the entry is neither at its start nor finished. Tests that
        // expect it untouched look for this 60000.
        stored.positionMs = 60000;
        stored.videoSource = catalog::writeLocalVideoSource(directSource());
        test::await(resume->saveAsync(stored));
    }
    // The position of the held entry once what a close started has run
    // (-1: none).
    qint64 storedPosition() const {
        // close() returns before its saving is done; turning the event loop lets that work finish
        // before the entry is read.
        QCoreApplication::processEvents();
        const catalog::WatchProgress *entry = resume->entry();
        return entry ? entry->positionMs : -1;
    }
    // Null when there is no current engine. After a fallback this is the new engine, so a pointer
    // fetched earlier may be stale.
    test::FakeEngine *engine() const { return qobject_cast<test::FakeEngine *>(engines.current()); }
};

// Runs dbus-send on the session bus and returns its output; the event loop
// keeps running meanwhile, so this process can answer.
QString dbusSend(const QStringList &args) {
    QProcess process;
    // With --print-reply dbus-send waits for the answer and prints it, so once the process has
    // ended the call has been handled.
    process.start(QStringLiteral("dbus-send"),
                  QStringList{QStringLiteral("--session"), QStringLiteral("--print-reply")} + args);
    // The process asked is often this one, so a blocking wait would keep it from answering its own
    // question. A dbus-send that cannot be started also counts as not running and leaves empty
    // output; one still running after 10 s is killed.
    if (!QTest::qWaitFor([&] { return process.state() == QProcess::NotRunning; }, 10000))
        process.kill();
    // The error output is added so that a refused call shows up in the messages of QVERIFY2.
    return QString::fromUtf8(process.readAllStandardOutput() + process.readAllStandardError());
}

bool nameHasOwner(const QString &name) {
    // Asks the bus itself rather than the player, so the answer is also right once the name is
    // gone. Any failure to ask reads as no owner.
    return dbusSend({QStringLiteral("--dest=org.freedesktop.DBus"), QStringLiteral("/"),
                     QStringLiteral("org.freedesktop.DBus.NameHasOwner"), QStringLiteral("string:") + name})
        .contains(QStringLiteral("boolean true"));
}

} // namespace

// Tests that open a player build their own Rig, so no engine, stored entry or clock carries over
// from one test or table row to the next. What the player does at once is checked with QCOMPARE or
// QVERIFY; what needs turns of the event loop is polled with the QTRY macros or qWaitFor.
class TestPlayer : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void formatsPlaybackTime_data() {
        QTest::addColumn<qint64>("ms");
        QTest::addColumn<QString>("text");
        // clang-format off
        QTest::newRow("unknown") << qint64(0) << "00:00";
        QTest::newRow("65 s") << qint64(65000) << "01:05";
        QTest::newRow("59 min") << qint64(59 * 60000) << "59:00";
        // The hours part appears from one hour on: 90 minutes are 1 h 30 min, while 59 minutes
        // above stay at two parts.
        QTest::newRow("90 min") << qint64(90 * 60000) << "01:30:00";
        QTest::newRow("3725 s") << qint64(3725000) << "01:02:05";
        // Whole seconds are cut, not rounded: 59999 ms is 59 s, not 01:00.
        QTest::newRow("fraction dropped") << qint64(59999) << "00:59";
        // Two digits are a minimum width; hours neither wrap nor stop at 99.
        QTest::newRow("over 99 h") << qint64(100) * 3600000 << "100:00:00";
        QTest::newRow("negative") << qint64(-4000) << "00:00";
        // clang-format on
    }
    void formatsPlaybackTime() {
        QFETCH(qint64, ms);
        QFETCH(QString, text);
        QCOMPARE(formatPlaybackTime(ms), text);
    }

    void labelsSeeks_data() {
        QTest::addColumn<qint64>("change");
        QTest::addColumn<qint64>("target");
        QTest::addColumn<QString>("label");
        // clang-format off
        QTest::newRow("back 10 s from 00:25") << qint64(-10000) << qint64(15000) << "-10s • 00:15";
        // The label shows the change really made, here 2.5 s because the title ends at 03:00, and
        // not the step that was asked for.
        QTest::newRow("cut to 2.5 s by the end") << qint64(2500) << qint64(180000) << "+2.5s • 03:00";
        QTest::newRow("cut to 4 s") << qint64(4000) << qint64(3600000) << "+4s • 01:00:00";
        // A change that is not a whole number of seconds gets one decimal: 9.96 rounds to 10.0,
        // and the .0 stays. The target is cut as in any time text, so 40 ms is 00:00.
        QTest::newRow("not whole, one decimal") << qint64(-9960) << qint64(40) << "-10.0s • 00:00";
        // Empty text means there is no label to show.
        QTest::newRow("no change") << qint64(0) << qint64(5000) << "";
        // clang-format on
    }
    void labelsSeeks() {
        QFETCH(qint64, change);
        QFETCH(qint64, target);
        QFETCH(QString, label);
        QCOMPARE(seekLabelText(change, target), label);
    }

    void landsStartPositions_data() {
        QTest::addColumn<qint64>("start");
        QTest::addColumn<qint64>("duration");
        QTest::addColumn<qint64>("landing"); // -1: no seek
        // clang-format off
        QTest::newRow("beyond the end starts at the end") << qint64(600000) << qint64(180000) << qint64(180000);
        QTest::newRow("inside") << qint64(45000) << qint64(180000) << qint64(45000);
        QTest::newRow("zero: no seek") << qint64(0) << qint64(180000) << qint64(-1);
        // A duration of 0 means not known yet, so there is nothing to clamp against; clamping to 0
        // would lose the start position.
        QTest::newRow("duration unknown: as given") << qint64(30000) << qint64(0) << qint64(30000);
        // clang-format on
    }
    void landsStartPositions() {
        QFETCH(qint64, start);
        QFETCH(qint64, duration);
        QFETCH(qint64, landing);
        // The table writes -1 for no seek because a qint64 column cannot hold an empty optional.
        QCOMPARE(startSeekTarget(start, duration), landing < 0 ? std::nullopt : std::optional<qint64>(landing));
        // Whether there is a start position at all depends on the start alone, so zero counts as
        // none whatever the duration.
        QCOMPARE(effectiveStartPosition(start).has_value(), start > 0);
    }

    // The first server is open to everybody; from the second on a plan is needed. The function
    // gets an index and the plan, so nothing about the source itself can change the answer.
    void locksServersByPositionOnly() {
        for (const bool premium : {false, true}) {
            QCOMPARE(serverLocked(0, premium), false);
            QCOMPARE(serverLocked(1, premium), !premium);
            QCOMPARE(serverLocked(4, premium), !premium);
        }
    }

    void labelsServers_data() {
        QTest::addColumn<QString>("quality");
        QTest::addColumn<QString>("provider");
        QTest::addColumn<QString>("asGiven");
        QTest::addColumn<QString>("withPlaceholders");
        // clang-format off
        QTest::newRow("both") << "720p" << "kivo-cdn" << "720p • KIVO-CDN" << "720p • KIVO-CDN";
        // AsGiven keeps the separator even when a side is empty, so the line starts with a blank;
        // WithPlaceholders fills in AUTO for the quality and DIRECT for the provider. The provider
        // is put in upper case either way.
        QTest::newRow("no quality") << "" << "Direct" << " • DIRECT" << "AUTO • DIRECT";
        QTest::newRow("no provider") << "1080p" << "" << "1080p • " << "1080p • DIRECT";
        // clang-format on
    }
    void labelsServers() {
        QFETCH(QString, quality);
        QFETCH(QString, provider);
        QFETCH(QString, asGiven);
        QFETCH(QString, withPlaceholders);
        const catalog::VideoSource source{QStringLiteral("S"), provider, quality, QStringLiteral("k"), false};
        QCOMPARE(serverDetailLine(source, ServerLabels::AsGiven), asGiven);
        QCOMPARE(serverDetailLine(source, ServerLabels::WithPlaceholders), withPlaceholders);
    }

    // Goes from an episode with two sources through the chooser's rows to the arguments a player
    // would be opened with, first without a premium plan and then with one.
    void choosesAnEpisodesServer() {
        auto series = std::make_shared<catalog::ContentDetail>();
        series->id = QStringLiteral("s1");
        series->title = QStringLiteral("Night Shift");
        series->kind = catalog::MediaKind::Series;
        series->slug = QStringLiteral("night-shift");
        series->posterUrl = QStringLiteral("https://img.example/series.jpg");
        series->backdropUrl = QStringLiteral("https://img.example/backdrop.jpg");
        series->isPremium = true;
        catalog::Episode episode;
        episode.id = QStringLiteral("e4");
        episode.title = QStringLiteral("The Call");
        episode.episodeNumber = 4;
        episode.videoSources = {directSource(),
                                catalog::VideoSource{QStringLiteral("Backup"), QStringLiteral("kivo-cdn"), QString(),
                                                     QStringLiteral("key"), false}};

        ServerChooserModel free;
        // The last argument is the viewer's plan. It is separate from isPremium of the series,
        // which is true here and yet does not lock the first row.
        free.setServers(EpisodeServers(series, episode, false));
        QCOMPARE(free.rowCount(), 2);
        QCOMPARE(free.subtitle(), QStringLiteral("Episode 4 • The Call"));
        QCOMPARE(free.index(1).data(ServerChooserModel::DetailRole).toString(), QStringLiteral(" • KIVO-CDN"));
        // Numbers shown to the viewer count from 1, rows from 0.
        QCOMPARE(free.index(1).data(ServerChooserModel::NumberRole).toInt(), 2);
        QVERIFY(!free.isLocked(0));
        QVERIFY(free.isLocked(1));

        // requestFor() answers for a locked row too, so whoever opens the player has to ask
        // isLocked() first.
        const catalog::PlayerArguments title = free.requestFor(1).arguments;
        QCOMPARE(title.title, QStringLiteral("Night Shift • Episode 4"));
        // The episode's id takes the place of the content id, not the id of the series; slug, kind
        // and plan flag still come from the series.
        QCOMPARE(title.contentId, QStringLiteral("e4"));
        QCOMPARE(title.episodeId, std::optional<QString>(QStringLiteral("e4")));
        QCOMPARE(title.source.label, QStringLiteral("Backup"));
        QCOMPARE(title.kind, catalog::MediaKind::Series);
        QCOMPARE(title.slug, series->slug);
        QVERIFY(title.isPremium);
        QCOMPARE(title.posterUrl, series->posterUrl); // the episode has no image
        QCOMPARE(title.episodeNumber, std::optional<qint64>(4));
        // No start position is set here, so the choice of a server alone does not ask for a
        // resume.
        QVERIFY(!free.requestFor(1).startPositionMs);

        episode.imageUrl = QStringLiteral("https://img.example/e4.jpg");
        ServerChooserModel premium;
        premium.setServers(EpisodeServers(series, episode, true));
        QVERIFY(!premium.isLocked(1));
        // The episode's own image goes before the poster of the series, which served as the
        // stand-by above.
        QCOMPARE(premium.requestFor(0).arguments.posterUrl, episode.imageUrl);
    }

    void writesTheLiveTimeLine() {
        QCOMPARE(liveTimeLine(std::nullopt), QStringLiteral("Live now"));
        // Built in the machine's own zone and handed over as UTC below, so the expected 07:30 PM
        // holds in whatever zone the test runs. The fixed locale does the same for the month name
        // and the PM.
        const QDateTime match(QDate(2024, 3, 5), QTime(19, 30), QTimeZone::systemTimeZone());
        QCOMPARE(liveTimeLine(match.toUTC(), QLocale(QLocale::English, QLocale::UnitedStates)),
                 QStringLiteral("Mar 5 • 07:30 PM"));
    }

    void showsWhyAStartFailed_data() {
        QTest::addColumn<int>("failure");
        QTest::addColumn<QString>("message");
        // clang-format off
        QTest::newRow("service error: its message") << 0 << "Stream URL is invalid";
        // The text of an exception that is not a service error, here "socket closed", is not shown
        // to the viewer.
        QTest::newRow("any other error") << 1 << "Playback error. Please try again later.";
        QTest::newRow("built-in engine cannot start") << 2 << "Playback error. Please try again later.";
        // clang-format on
    }
    void showsWhyAStartFailed() {
        QFETCH(int, failure);
        QFETCH(QString, message);
        Rig rig;
        if (failure == 0)
            rig.resolutionFails = [] { throw net::ApiException(QStringLiteral("Stream URL is invalid"), 200); };
        else if (failure == 1)
            rig.resolutionFails = [] { throw std::runtime_error("socket closed"); };
        else
            rig.engines.failBuiltIn = true;
        // The failure does not escape from startAsync(): open() returns as usual and the player
        // shows its error screen.
        auto player = rig.open();
        QCOMPARE(player->errorMessage(), message);
        QVERIFY(!player->loading());
        QVERIFY(!player->overlayShown());
        QVERIFY(!player->busy());
        // Back still works.
        QSignalSpy leave(player.get(), &OnDemandPlayer::leaveRequested);
        // One Escape is enough on the error screen. The player asks to be left through a signal
        // and does not go away by itself.
        QVERIFY(player->handleKey(Qt::Key_Escape));
        QCOMPARE(leave.count(), 1);
    }

    void anEngineErrorWhilePlayingShowsTheFixedText() {
        Rig rig;
        auto player = rig.open();
        QVERIFY(player->errorMessage().isEmpty());
        // The start has succeeded by now, so this is the path of a running engine. With the
        // built-in engine there is nothing left to fall back to, and the error is shown at once.
        rig.engine()->reportError(QStringLiteral("demuxer gave up"));
        QCOMPARE(player->errorMessage(), QStringLiteral("Playback error. Please try again later."));
        QVERIFY(!player->overlayShown());
    }

    // A stream its host is still preparing (503 with Retry-After) says so in
    // the host's words, wherever the engine gave up; a service error keeps
    // its own message, and a host with nothing to say leaves the fixed text.
    void saysWhatTheStreamsHostSays_data() {
        QTest::addColumn<int>("failure"); // 0: the engine cannot start, 1: it errs later, 2: resolution
        QTest::addColumn<bool>("hostAnswers");
        QTest::addColumn<QString>("message");
        // How often the host is asked; it tells a host with nothing to say (1) from one that was
        // not asked (0), where the message alone might not.
        QTest::addColumn<int>("asked");
        const QString preparing = QStringLiteral("This title is being prepared. Please try again in a moment.");
        // clang-format off
        QTest::newRow("engine cannot start, host preparing") << 0 << true << preparing << 1;
        QTest::newRow("engine error, host preparing") << 1 << true << preparing << 1;
        // The inner optional is empty here: the host is asked once, has no words of its own, and
        // the fixed text stays.
        QTest::newRow("engine cannot start, host silent") << 0 << false << "Playback error. Please try again later." << 1;
        QTest::newRow("service error: not asked") << 2 << true << "Stream URL is invalid" << 0;
        // clang-format on
    }
    void saysWhatTheStreamsHostSays() {
        QFETCH(int, failure);
        QFETCH(bool, hostAnswers);
        QFETCH(QString, message);
        QFETCH(int, asked);
        Rig rig;
        // Both branches have the type std::optional<QString>, so the outer optional is set in
        // either case and the service is installed. Assigning a bare std::nullopt would clear the
        // outer one and leave the player without the service.
        rig.hostSays =
            hostAnswers
                ? std::optional<QString>(QStringLiteral("This title is being prepared. Please try again in a moment."))
                : std::nullopt;
        if (failure == 0)
            rig.engines.failBuiltIn = true;
        else if (failure == 2)
            rig.resolutionFails = [] { throw net::ApiException(QStringLiteral("Stream URL is invalid"), 200); };
        auto player = rig.open();
        // The engine has to exist before it can report an error, so this case is raised only after
        // a start that went well.
        if (failure == 1) {
            QVERIFY(player->errorMessage().isEmpty());
            rig.engine()->reportError(QStringLiteral("HTTP error 503"));
        }
        // The host's answer is awaited by the player and may arrive after the error itself, so the
        // message is polled.
        QTRY_COMPARE(player->errorMessage(), message);
        QVERIFY(!player->loading());
        // Counted once the final message is there, when the asking is over.
        QCOMPARE(rig.askedHost.size(), asked);
        if (asked)
            QCOMPARE(rig.askedHost.first(), directSource().urlOrKey);
    }

    void readsTheHostsNotYet_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("retryAfter");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("notice");
        // The blanks around the text are deliberate: the first row expects the notice without
        // them.
        const QByteArray body = R"({"message":" This title is being prepared. "})";
        // clang-format off
        QTest::newRow("503 with Retry-After") << 503 << QByteArray("5") << body << "This title is being prepared.";
        // The status alone does not say that the stream is on its way, so without Retry-After the
        // body is not used.
        QTest::newRow("503 without Retry-After") << 503 << QByteArray() << body << QString();
        QTest::newRow("another status") << 404 << QByteArray("5") << body << QString();
        // A body that cannot be parsed gives no notice; the parse error must not reach the player,
        // which is showing an error already.
        QTest::newRow("no JSON") << 503 << QByteArray("5") << QByteArray("busy") << QString();
        QTest::newRow("empty message") << 503 << QByteArray("5") << QByteArray(R"({"message":""})") << QString();
        // A text of 400 characters is dropped as a whole, not shortened.
        QTest::newRow("too long") << 503 << QByteArray("5")
                                  << QByteArray(R"({"message":")" + QByteArray(400, 'x') + R"("})") << QString();
        // clang-format on
    }
    void readsTheHostsNotYet() {
        QFETCH(int, status);
        QFETCH(QByteArray, retryAfter);
        QFETCH(QByteArray, body);
        QFETCH(QString, notice);
        // In this order: status, body, content type and the Retry-After value. An empty value
        // stands for a header that was not sent.
        net::HttpResponse response{status, body, "application/json", retryAfter};
        QCOMPARE(unavailableNotice(response).value_or(QString()), notice);
    }

    // Over the real transport: the stream's own headers and a one-byte range
    // go out, the Retry-After header comes back, and a host that never
    // answers is given up on.
    void asksTheStreamsHost() {
        QTcpServer host;
        // Without a port argument the system picks a free one, which is read back with
        // serverPort() for the URL.
        QVERIFY(host.listen(QHostAddress::LocalHost));
        QByteArray asked;
        bool answer = true;
        connect(&host, &QTcpServer::newConnection, &host, [&] {
            QTcpSocket *socket = host.nextPendingConnection();
            connect(socket, &QTcpSocket::readyRead, socket, [&, socket] {
                // A request may arrive in several pieces, so they are collected until the blank
                // line that ends the headers.
                asked += socket->readAll();
                if (answer && asked.contains("\r\n\r\n")) {
                    const QByteArray body = R"({"message":"This title is being prepared."})";
                    socket->write("HTTP/1.1 503 Service Unavailable\r\nRetry-After: 5\r\n"
                                  "Content-Type: application/json\r\nContent-Length: " +
                                  QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
                    // Closes after the pending bytes are written, so the reply still goes out
                    // whole.
                    socket->disconnectFromHost();
                }
            });
        });
        const auto transport = net::createPinnedTransport(nullptr, {});
        const QString url = QStringLiteral("http://127.0.0.1:%1/media/ref/vod/index.m3u8").arg(host.serverPort());
        const PlaybackSource source{
            url, {{QStringLiteral("Referer"), QStringLiteral("https://localhost:47443/")}}, {}, false};
        QCOMPARE(test::await(askStreamHost(transport, source)),
                 std::optional<QString>(QStringLiteral("This title is being prepared.")));
        QVERIFY(asked.contains("Referer: https://localhost:47443/\r\n"));
        // Both ends of a byte range are inclusive, so 0-0 is a single byte: enough to get the
        // status without loading the stream.
        QVERIFY(asked.contains("Range: bytes=0-0\r\n"));

        // From now on the host still accepts and reads but sends nothing, leaving the connection
        // open. Only the caller's own time limit can end the wait.
        answer = false;
        QElapsedTimer timer;
        timer.start();
        QCOMPARE(test::await(askStreamHost(transport, source, 300)), std::nullopt);
        // The limit passed above is 300; the bound here is far wider, so a slow machine does not
        // fail the test while an endless wait would.
        QVERIFY(timer.elapsed() < 5000);
        // Not a URL of a host to ask.
        QCOMPARE(
            test::await(askStreamHost(transport, PlaybackSource{QStringLiteral("file:///tmp/a.m3u8"), {}, {}, false})),
            std::nullopt);
    }

    void fallsBackWithItsNoticeAndKeepsThePlace() {
        Rig rig;
        rig.preference = PlayerPreference::MpvEngine;
        auto player = rig.open();
        QVERIFY(player->usingMpvEngine());
        QSignalSpy notices(player.get(), &OnDemandPlayer::noticeRequested);
        // Hidden on purpose, so that finding them visible further down proves the fallback brought
        // them back.
        player->toggleControls(); // hidden
        rig.engine()->setPosition(42000);
        // Keeps the next engine from finishing its opening, so the state in the middle of the
        // fallback can be checked until release() is called.
        rig.engines.holdOpen = true;
        rig.engine()->reportError(QStringLiteral("vo failed"));
        // Checked without waiting: the notice, the loading state and the switch away from mpv
        // happen while the error is being reported.
        QCOMPARE(notices.count(), 1);
        QCOMPARE(notices.first().at(0).toString(), QStringLiteral("Default player restored for this session."));
        QCOMPARE(notices.first().at(1).toInt(), 3000);
        QVERIFY(player->loading());
        QVERIFY(player->controlsVisible());
        QVERIFY(!player->usingMpvEngine());
        rig.engines.release();
        QTRY_VERIFY(!player->loading());
        QVERIFY(player->errorMessage().isEmpty());
        // The new engine is asked to start where the failed one last was, at 42 s, not at the
        // beginning.
        QCOMPARE(rig.engines.opened.last().startPositionMs, std::optional<qint64>(42000));
        QCOMPARE(notices.count(), 1);
    }

    // A close that never reached playback leaves the resume entry as it was;
    // one that did saves where playback got to.
    void closesBeforePlaybackKeepingTheEntry_data() {
        QTest::addColumn<QString>("how");
        // The position expected after closing, 60000 being the untouched entry; -1 means the entry
        // is gone.
        QTest::addColumn<qint64>("kept");
        // clang-format off
        QTest::newRow("the stream never resolves") << "unresolved" << qint64(60000);
        QTest::newRow("left before the start seek lands") << "before the seek" << qint64(60000);
        // The failed engine reported no position, so the fallback has to reuse the start that was
        // asked for. Taking the position, still 0, would restart the title.
        QTest::newRow("mpv failed before any position, left during the fallback") << "fallback, left early" << qint64(60000);
        QTest::newRow("mpv failed before any position, played on") << "fallback, played" << qint64(75000);
        QTest::newRow("played from the start position") << "played" << qint64(75000);
        // 600 s is clamped to the 120 s duration, so reaching 120000 counts as reaching the start.
        // That is 100 % watched, and a finished title is cleared, not saved.
        QTest::newRow("start beyond the end: the clamped start counts") << "clamped" << qint64(-1);
        // clang-format on
    }
    void closesBeforePlaybackKeepingTheEntry() {
        QFETCH(QString, how);
        QFETCH(qint64, kept);
        Rig rig;
        rig.storeEntry();
        rig.engines.silent = true;
        // The same place as the stored entry, as when a viewer resumes.
        qint64 start = 60000;
        if (how == QLatin1String("unresolved"))
            rig.resolutionFails = [] { throw std::runtime_error("network unreachable"); };
        // The row's text steers the test by its beginning and its end: "fallback, played" matches
        // both this check and the one for played below, so renaming a row changes what it does.
        if (how.startsWith(QLatin1String("fallback")))
            rig.preference = PlayerPreference::MpvEngine;
        if (how == QLatin1String("clamped"))
            start = 600000;
        auto player = rig.open(movie(), false, start);
        if (how.startsWith(QLatin1String("fallback"))) {
            QVERIFY(player->usingMpvEngine());
            rig.engine()->reportError(QStringLiteral("vo failed"));
            QTRY_VERIFY(!player->loading());
            QVERIFY(!player->usingMpvEngine());
            // The built-in engine is asked to start where the mpv-based one was to.
            QCOMPARE(rig.engines.opened.last().startPositionMs, std::optional<qint64>(60000));
        }
        // When the stream was never resolved there may be no engine, and the test goes straight on
        // to close().
        if (test::FakeEngine *engine = rig.engine()) {
            // The engine's first reports come before its start seek lands.
            engine->setPosition(200);
            // Both reports lie before the 60 s start. If they counted as progress, closing now
            // would overwrite the entry with 900 ms.
            engine->setPosition(900);
            if (how.endsWith(QLatin1String("played"))) {
                // The start seek lands here; from this report on positions count, so the 75000
                // that follows is what close() saves.
                engine->setPosition(60000);
                engine->setPosition(75000);
            }
            if (how == QLatin1String("clamped"))
                engine->setPosition(120000); // the end: 100 %, cleared
        }
        player->close();
        QCOMPARE(rig.storedPosition(), kept);
    }

    void liveOnTheOnDemandPlayerLeavesTheEntryAlone() {
        Rig rig;
        rig.storeEntry();
        catalog::PlayerArguments live = movie(QStringLiteral("m1"));
        // The id is the same as the stored entry's, so nothing but the kind keeps this player away
        // from it.
        live.kind = catalog::MediaKind::Live;
        auto player = rig.open(live);
        rig.engine()->setPosition(5000);
        // For a movie completion clears the entry; for a live title neither this nor the close
        // below may touch it.
        rig.engine()->setCompleted(true);
        QCOMPARE(rig.storedPosition(), qint64(60000));
        player->close();
        QCOMPARE(rig.storedPosition(), qint64(60000));
    }

    void selectOnTheErrorScreenPlaysNothing() {
        Rig rig;
        auto player = rig.open();
        // Makes sure the lock was taken, since otherwise finding it free later would prove
        // nothing.
        QVERIFY(rig.fakes.wakeLock->held);
        // The player may delete the engine after the error; a QPointer turns null then, where a
        // raw pointer would dangle.
        QPointer<test::FakeEngine> engine = rig.engine();
        // A failing pipeline stops, then reports.
        engine->setPlaying(false);
        engine->reportError(QStringLiteral("decoder gave up"));
        QVERIFY(!player->errorMessage().isEmpty());
        // The lock is given back a little later than the error is shown, so this is polled.
        QTRY_VERIFY(!rig.fakes.wakeLock->held);
        for (const int key : {Qt::Key_Select, Qt::Key_Return, Qt::Key_Space, Qt::Key_MediaPlay}) {
            player->handleKey(key);
            // Lets anything the key might have started run before the checks; a start that was
            // only queued would otherwise go unnoticed.
            QCoreApplication::processEvents();
            QVERIFY(!player->playing());
            // Any of three states will do: the engine is gone, it is not playing, or it has been
            // released.
            QVERIFY(!engine || !engine->isPlaying() || engine->isReleased());
            QVERIFY(!rig.fakes.wakeLock->held);
        }
        // A double tap neither.
        player->tap();
        player->tap();
        QVERIFY(!player->playing());
        QVERIFY(!rig.fakes.wakeLock->held);
    }

    void controlsHideAfterFourSecondsOfPlay() {
        Rig rig;
        auto player = rig.open();
        QVERIFY(player->controlsVisible());
        // One millisecond short of the four seconds, then the last one: 3999 + 1 = 4000 pins the
        // limit exactly, and takes no real time.
        rig.clock->advance(3999);
        QVERIFY(player->controlsVisible());
        rig.clock->advance(1);
        QVERIFY(!player->controlsVisible());
        // Paused, they stay; playing again, they go 4 s later.
        player->handleKey(Qt::Key_Pause);
        // A whole minute passes in pause, so the hiding time must not run while nothing plays.
        rig.clock->advance(60000);
        QVERIFY(player->controlsVisible());
        player->handleKey(Qt::Key_Play);
        // The full four seconds count anew from Play; the time spent in pause is not credited.
        rig.clock->advance(4000);
        QVERIFY(!player->controlsVisible());
        // The seek label goes after 900 ms.
        player->handleKey(Qt::Key_Right);
        QVERIFY(!player->seekLabel().isEmpty());
        rig.clock->advance(900);
        QVERIFY(player->seekLabel().isEmpty());
    }

    void tellsATapFromADoubleTap() {
        Rig rig;
        auto player = rig.open();
        // Taken from the sorter rather than written as a number, so the test follows the limit in
        // use.
        const int wait = TapSorter::doubleTapMs();
        // One tap: the controls go once no second tap came.
        player->tap();
        // Nothing happens right after the tap, as it could still be the first half of a double
        // tap.
        QVERIFY(player->controlsVisible());
        rig.clock->advance(wait);
        QVERIFY(!player->controlsVisible());
        QVERIFY(player->playing());
        // A double tap pauses (which shows the controls) and toggles nothing
        // else.
        player->tap();
        // Half the limit, so the second tap falls well inside it.
        rig.clock->advance(wait / 2);
        player->tap();
        // Runs past the limit once more: a first tap still waiting would now toggle the controls
        // and be caught below.
        rig.clock->advance(wait);
        QVERIFY(!player->playing());
        QVERIFY(player->controlsVisible()); // shown by the pause itself
        player->tap();
        player->tap();
        QVERIFY(player->playing());
        rig.clock->advance(wait);
        QVERIFY(player->controlsVisible()); // no single tap came late
    }

    void fullScreenFitsTheMpvPictureAndIsLeftOnClose() {
        Rig rig;
        rig.preference = PlayerPreference::MpvEngine;
        auto player = rig.open();
        player->toggleFullscreen();
        QVERIFY(player->fullscreen());
        // The picture fit changes at once, while the window's state follows later and is polled.
        QCOMPARE(rig.engine()->fit(), PictureFit::Cover);
        QTRY_VERIFY(rig.fakes.window->fullScreen);
        player->toggleFullscreen();
        QCOMPARE(rig.engine()->fit(), PictureFit::Contain);
        // Full screen is entered again so that close() has something to leave.
        player->toggleFullscreen();
        QPointer<test::FakeEngine> engine = rig.engine();
        player->close();
        QTRY_VERIFY(!rig.fakes.window->fullScreen);
        // One call comes from the second toggle and one from close(); the two changes into full
        // screen are not counted.
        QCOMPARE(rig.fakes.window->calls.count(QStringLiteral("setFullScreen(0)")), 2);
        QVERIFY(!engine || engine->isReleased());
    }

    void completionClearsThisTitlesEntry() {
        Rig rig;
        catalog::WatchProgress stored;
        stored.contentId = QStringLiteral("m1");
        stored.durationMs = 100000;
        stored.positionMs = 50000;
        // Waits until the entry is saved; a save still under way could otherwise write it back
        // after completion had cleared it.
        test::await(rig.resume->saveAsync(stored));
        auto player = rig.open();
        rig.engine()->setCompleted(true);
        // Looks into the stored preferences and not at the held entry, so the removal has to reach
        // the storage.
        QTRY_VERIFY(!rig.fakes.prefs->entries.contains(account::keys::lastWatched));
    }

    void isAMediaPlayerOnTheSessionBus() {
        Rig rig;
        auto player = rig.open(movie(), true);
        // The name contains the process id, so this must be the id of the process running the
        // player, which is this one.
        const QString name = mprisServiceName(QCoreApplication::applicationPid());
        const QString path = QStringLiteral("/org/mpris/MediaPlayer2");
        QVERIFY(player->playing());
        // The session bus is opened off the UI thread, so the name appears some time after the
        // player is already playing.
        QVERIFY(QTest::qWaitFor([&] { return nameHasOwner(name); }, 5000));

        dbusSend({QStringLiteral("--dest=") + name, path, QStringLiteral("org.mpris.MediaPlayer2.Player.PlayPause")});
        QTRY_VERIFY(!player->playing());
        // Pausing from the desktop shows the controls just as a pause by key does.
        QVERIFY(player->controlsVisible());

        const QString metadata =
            dbusSend({QStringLiteral("--dest=") + name, path, QStringLiteral("org.freedesktop.DBus.Properties.Get"),
                      QStringLiteral("string:org.mpris.MediaPlayer2.Player"), QStringLiteral("string:Metadata")});
        QVERIFY2(metadata.contains(QStringLiteral("Glass Harbour")), qPrintable(metadata));
        QVERIFY2(metadata.contains(QStringLiteral("https://img.example/poster.jpg")), qPrintable(metadata));
        const QString status =
            dbusSend({QStringLiteral("--dest=") + name, path, QStringLiteral("org.freedesktop.DBus.Properties.Get"),
                      QStringLiteral("string:org.mpris.MediaPlayer2.Player"), QStringLiteral("string:PlaybackStatus")});
        // dbus-send prints text values in quotes. Paused is the result of the PlayPause call
        // above, so the order of these calls matters.
        QVERIFY2(status.contains(QStringLiteral("\"Paused\"")), qPrintable(status));

        // Seek by 30 s (in microseconds), then Stop leaves.
        dbusSend({QStringLiteral("--dest=") + name, path, QStringLiteral("org.mpris.MediaPlayer2.Player.Seek"),
                  QStringLiteral("int64:30000000")});
        // Seek moves relative to the current position: 30000000 microseconds are 30000 ms, counted
        // from 0, as nothing has moved the position before.
        QTRY_COMPARE(player->positionMs(), qint64(30000));
        QSignalSpy leave(player.get(), &OnDemandPlayer::leaveRequested);
        // Stop leads to the same signal as Escape does; the player stays alive until the test
        // resets it.
        dbusSend({QStringLiteral("--dest=") + name, path, QStringLiteral("org.mpris.MediaPlayer2.Player.Stop")});
        QTRY_COMPARE(leave.count(), 1);

        // Gone with the player.
        player.reset();
        QVERIFY(QTest::qWaitFor([&] { return !nameHasOwner(name); }, 5000));
    }

    // Opening the session bus waits for as long as the bus takes to answer,
    // so it runs off the UI thread: over a bus that takes the connection and
    // never answers, a player with a media session opens and plays, and the
    // UI thread goes on turning. Runs in a child process: the session bus is
    // opened once per process.
    void opensOverABusThatDoesNotAnswer() {
        // The variable tells the two roles apart: unset, this is the parent, which starts the
        // child and judges it; set, this is the child, which runs the real test below.
        if (qEnvironmentVariableIsEmpty("KIVO_SILENT_BUS")) {
            QProcess child;
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(QStringLiteral("KIVO_SILENT_BUS"), QStringLiteral("1"));
            child.setProcessEnvironment(env);
            child.setProcessChannelMode(QProcess::MergedChannels);
            // Starts this same program with the name of one test, so the child runs this function
            // alone.
            child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("opensOverABusThatDoesNotAnswer")});
            QVERIFY(child.waitForFinished(60000));
            const QString output = QString::fromUtf8(child.readAll());
            // A crash can leave any exit code, so the exit status is checked too. The child's
            // whole output becomes the failure message.
            QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0, qPrintable(output));
            return;
        }
        // A listening socket that nobody accepts on: connecting succeeds, the
        // authentication is never answered.
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QByteArray path = QFile::encodeName(dir.filePath(QStringLiteral("bus")));
        const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
        // Zeroed, so the path copied below with one byte to spare always ends in a null byte.
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, path.constData(), sizeof(address.sun_path) - 1);
        QVERIFY(::bind(listener, reinterpret_cast<sockaddr *>(&address), sizeof(address)) == 0);
        // The backlog lets the system complete connections by itself: a client gets connected
        // though accept() is never called.
        QVERIFY(::listen(listener, 4) == 0);
        // Has to come before this process first opens the session bus, which happens when the
        // player is opened below.
        qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + path);

        Rig rig;
        QElapsedTimer clock;
        QElapsedTimer gap;
        qint64 longest = 0;
        QTimer tick;
        // Records the longest pause between two ticks. If the UI thread stood still for 1200 ms,
        // the next tick would see a gap of about 1200 and push the value over the limit of 1000.
        QObject::connect(&tick, &QTimer::timeout, [&] { longest = std::max(longest, gap.restart()); });
        clock.start();
        // Started before the timer, because restart() needs a running clock on the first tick.
        gap.start();
        tick.start(20);
        auto player = rig.open(movie(), true);
        QVERIFY(player->playing());
        // Longer than the limit checked next, and it turns the event loop, so a standstill during
        // the opening is seen by a tick before the check.
        QTest::qWait(1500);
        QVERIFY2(longest < 1000, qPrintable(QString::number(longest)));
        QVERIFY(player->handleKey(Qt::Key_Space));
        QVERIFY(!player->playing());
        // Still waiting for the bus, which proves that the playing and pausing above did not
        // depend on it.
        QVERIFY(!platform::openSessionBus().isFinished());
        // The bus goes away: the connection fails, and the player neither
        // waits for it nor minds.
        ::close(listener);
        QVERIFY(QTest::qWaitFor([] { return platform::openSessionBus().isFinished(); }, 30000));
        // A failed connection ends as an empty result rather than an exception, so the waiting
        // code has one value to test.
        QVERIFY(!platform::openSessionBus().result());
        QVERIFY(player->handleKey(Qt::Key_Space));
        QVERIFY(player->playing());
        player.reset();
        // Checked again to cover the time in which the connection failed and the player was told.
        QVERIFY2(longest < 1000, qPrintable(QString::number(longest)));
    }
};

// Accepts names of test functions on the command line, which the child process above relies on to
// run a single one.
QTEST_MAIN(TestPlayer)
#include "tst_player.moc"
