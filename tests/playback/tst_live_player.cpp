// The live player's reconnection over a clock that moves only when told and
// fake engines: the retry ladder and its notices, the final message, the
// shared watchdog slot, the switch to the built-in engine once the retries
// are spent, restarts on new arguments, leaving while a retry waits, and the
// retries given back after a minute of steady play. Also the page's view of
// the single-event lookup.

#include "support/FakeEngine.h"
#include "support/FakePlatform.h"
#include "support/FakePlayerClock.h"

#include "playback/LivePlayer.h"
#include "playback/LiveRules.h"

#include <QSignalSpy>
#include <QTest>

using namespace kivo;
using namespace kivo::playback;

namespace {

catalog::StreamingLink link(const QString &url, std::optional<Json> drm = std::nullopt) {
    return catalog::StreamingLink{QStringLiteral("Main feed"), url, QStringLiteral("hls"), std::nullopt,
                                  std::move(drm)};
}

std::shared_ptr<const catalog::LiveEvent> liveEvent(std::vector<catalog::StreamingLink> links,
                                                    std::optional<QString> streamUrl = std::nullopt) {
    auto e = std::make_shared<catalog::LiveEvent>();
    e->id = QStringLiteral("ev1");
    e->title = QStringLiteral("Harbour City vs Northgate");
    e->leagueTitle = QStringLiteral("Coastal League");
    e->streamingLinks = std::move(links);
    e->streamUrl = std::move(streamUrl);
    return e;
}

LivePlayerArguments arguments(const QString &url, PlayerPreference preference = PlayerPreference::BuiltInEngine) {
    LivePlayerArguments a;
    a.event = liveEvent({link(url)});
    a.source = PlaybackSource{url, {}, std::nullopt, true};
    a.preference = preference;
    return a;
}

const QString kUrl = QStringLiteral("https://media.example/live/1/index.m3u8");

// A live player over fake engines and a fake clock.
struct Rig {
    std::shared_ptr<test::FakePlayerClock> clock = std::make_shared<test::FakePlayerClock>();
    test::FakePlatform fakes;
    test::FakeEngineScript engines;
    std::unique_ptr<LivePlayer> player;
    QStringList notices;

    LivePlayer &open(LivePlayerArguments a = arguments(kUrl)) {
        PlayerServices s;
        s.window = fakes.window;
        s.engines = engines.factory();
        s.wakeLock = fakes.wakeLock;
        s.mediaSession = false;
        s.clock = clock;
        player = std::make_unique<LivePlayer>(s);
        QObject::connect(player.get(), &LivePlayer::noticeRequested,
                         [this](const QString &text, int) { notices << text; });
        player->setArguments(std::move(a));
        settle();
        return *player;
    }
    // Lets the fake engines' openings finish.
    void settle() { QCoreApplication::processEvents(); }
    test::FakeEngine *engine() const { return qobject_cast<test::FakeEngine *>(engines.current()); }
    int made() const { return int(engines.engines.size()); }
    void fail() {
        QVERIFY(engine());
        engine()->reportError(QStringLiteral("HTTP 503"));
    }
    // Moves the clock on and lets a start that fired finish.
    void advance(qint64 ms) {
        clock->advance(ms);
        settle();
    }
};

} // namespace

class TestLivePlayer : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void retriesFiveTimesOnTheLadderThenGivesUp() {
        Rig rig;
        LivePlayer &player = rig.open();
        QVERIFY(player.pictureShown());
        QCOMPARE(rig.made(), 1);
        const int delays[] = {1000, 2000, 4000, 8000, 10000};
        for (int n = 1; n <= 5; ++n) {
            rig.fail();
            QCOMPARE(player.retryCount(), n);
            QVERIFY(player.retrying());
            QCOMPARE(player.message(), QStringLiteral("Connection issue. Retrying... (%1/5)").arg(n));
            rig.advance(delays[n - 1] - 1);
            QCOMPARE(rig.made(), n); // not yet
            rig.advance(1);
            QCOMPARE(rig.made(), n + 1);
            QVERIFY(player.pictureShown());
            QCOMPARE(player.retryCount(), n); // a retry keeps the count
        }
        rig.fail();
        QVERIFY(player.failed());
        QCOMPARE(player.message(), QStringLiteral("Unable to play stream. Please check your connection."));
        QVERIFY(!player.retryPending());
        rig.advance(60000);
        QCOMPARE(rig.made(), 6); // nothing restarts by itself
        QVERIFY(rig.notices.isEmpty());
    }

    void twoFailuresBeforeTheRetryLeaveOneTimer() {
        Rig rig;
        LivePlayer &player = rig.open();
        test::FakeEngine *engine = rig.engine();
        rig.fail();
        engine->reportError(QStringLiteral("the same attempt again")); // released: not counted
        QCOMPARE(player.retryCount(), 1);
        player.engineHost()->streamStalled(); // a watchdog of the host counts
        QCOMPARE(player.retryCount(), 2);
        QCOMPARE(player.retryCount(), 2);
        QCOMPARE(player.message(), QStringLiteral("Connection issue. Retrying... (2/5)"));
        rig.advance(1999);
        QCOMPARE(rig.made(), 1);
        rig.advance(1);
        QCOMPARE(rig.made(), 2);
        rig.advance(30000);
        QCOMPARE(rig.made(), 2); // the first delay's timer was replaced, not kept
    }

    void mpvEngineGivesWayOnceItsRetriesAreSpent() {
        Rig rig;
        LivePlayer &player = rig.open(arguments(kUrl, PlayerPreference::MpvEngine));
        QVERIFY(player.usingMpvEngine());
        for (const int delay : {1000, 2000, 4000, 8000, 10000}) {
            rig.fail();
            rig.advance(delay);
            QVERIFY(player.usingMpvEngine());
        }
        QCOMPARE(player.retryCount(), 5);
        rig.fail(); // retryCount > 4 on the mpv-based engine: switch
        QVERIFY(!player.usingMpvEngine());
        QCOMPARE(rig.notices, QStringList{QStringLiteral("Default player restored for this stream.")});
        QVERIFY(player.pictureShown());
        QVERIFY(player.state()->controlsVisible);
        QCOMPARE(player.retryCount(), 5);
        QCOMPARE(rig.engines.opened.last().startPositionMs, std::nullopt); // the live edge, no position
        rig.fail(); // the built-in engine's first failure now gives up
        QVERIFY(player.failed());
        QCOMPARE(player.message(), QStringLiteral("Unable to play stream. Please check your connection."));
    }

    void watchdogsShareOneSlot() {
        // No picture within 15 s on the mpv-based engine: a retry.
        {
            Rig rig;
            rig.engines.mpvVideoSize = QSize();
            LivePlayer &player = rig.open(arguments(kUrl, PlayerPreference::MpvEngine));
            rig.advance(14999);
            QCOMPARE(player.retryCount(), 0);
            rig.advance(1);
            QCOMPARE(player.retryCount(), 1);
        }
        // Buffering still going after 15 s: a retry; a picture size does not
        // matter then.
        {
            Rig rig;
            LivePlayer &player = rig.open(arguments(kUrl, PlayerPreference::MpvEngine));
            rig.engine()->setBuffering(true);
            QVERIFY(player.busy());
            rig.advance(15000);
            QCOMPARE(player.retryCount(), 1);
        }
        // Buffering that ended: the watchdog fires and finds nothing to do.
        {
            Rig rig;
            LivePlayer &player = rig.open(arguments(kUrl, PlayerPreference::MpvEngine));
            rig.engine()->setBuffering(true);
            rig.advance(5000);
            rig.engine()->setBuffering(false);
            QVERIFY(player.pictureShown());
            rig.advance(20000);
            QCOMPARE(player.retryCount(), 0);
        }
        // A new buffering report restarts the 15 seconds.
        {
            Rig rig;
            LivePlayer &player = rig.open(arguments(kUrl, PlayerPreference::MpvEngine));
            rig.engine()->setBuffering(true);
            rig.advance(10000);
            rig.engine()->setBuffering(false);
            rig.engine()->setBuffering(true);
            rig.advance(14999);
            QCOMPARE(player.retryCount(), 0);
            rig.advance(1);
            QCOMPARE(player.retryCount(), 1);
        }
        // A playing stream whose position stands still for 15 s is stuck,
        // on either engine; paused by the viewer, it is not.
        {
            Rig rig;
            LivePlayer &player = rig.open();
            rig.engine()->setPosition(4000);
            rig.advance(10000);
            rig.engine()->setPosition(8000);
            rig.advance(14999);
            QCOMPARE(player.retryCount(), 0);
            rig.advance(1);
            QCOMPARE(player.retryCount(), 1);
        }
        {
            Rig rig;
            LivePlayer &player = rig.open();
            rig.engine()->setPosition(4000);
            player.pause();
            rig.advance(60000);
            QCOMPARE(player.retryCount(), 0);
        }
        // The built-in engine is watched while it buffers too: a stalled
        // stream recovers on either engine.
        {
            Rig rig;
            LivePlayer &player = rig.open();
            rig.engine()->setBuffering(true);
            rig.advance(15000);
            QCOMPARE(player.retryCount(), 1);
        }
    }

    void restartsOnlyWhenTheStreamChanged_data() {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("withDrm");
        QTest::addColumn<bool>("mpv");
        QTest::addColumn<bool>("withHeaders");
        QTest::addColumn<bool>("restarts");
        // clang-format off
        QTest::newRow("same stream") << kUrl << false << false << false << false;
        QTest::newRow("headers only") << kUrl << false << false << true << false;
        QTest::newRow("another URL") << QStringLiteral("https://media.example/live/2/index.m3u8") << false << false << false << true;
        QTest::newRow("DRM added") << kUrl << true << false << false << true;
        QTest::newRow("preference changed") << kUrl << false << true << false << true;
        // clang-format on
    }
    void restartsOnlyWhenTheStreamChanged() {
        QFETCH(QString, url);
        QFETCH(bool, withDrm);
        QFETCH(bool, mpv);
        QFETCH(bool, withHeaders);
        QFETCH(bool, restarts);
        Rig rig;
        LivePlayer &player = rig.open();
        rig.fail();
        rig.advance(1000);
        QCOMPARE(player.retryCount(), 1);
        LivePlayerArguments next = arguments(url, mpv ? PlayerPreference::MpvEngine : PlayerPreference::BuiltInEngine);
        if (withDrm)
            next.source->drm = DrmConfig{PlaybackDrmType::Clearkey, {}, {}, {}};
        if (withHeaders)
            next.source->headers.insert(QStringLiteral("Referer"), QStringLiteral("https://kivo.example/"));
        QCOMPARE(liveRestartNeeded(player.arguments(), next), restarts);
        player.setArguments(next);
        rig.settle();
        QCOMPARE(rig.made(), restarts ? 3 : 2);
        // A restart counts its notices from 1 again.
        QCOMPARE(player.retryCount(), restarts ? 0 : 1);
        rig.fail();
        QCOMPARE(player.message(), QStringLiteral("Connection issue. Retrying... (%1/5)").arg(restarts ? 1 : 2));
    }

    void leavingWhileARetryWaitsCancelsIt() {
        Rig rig;
        LivePlayer &player = rig.open();
        rig.fail();
        QVERIFY(player.retryPending());
        player.close();
        QVERIFY(rig.engine() == nullptr || rig.engine()->isReleased());
        rig.advance(60000);
        QCOMPARE(rig.made(), 1);
        QCOMPARE(rig.clock->pending(), 0);
    }

    void aMinuteOfSteadyPlayGivesTheRetriesBack() {
        Rig rig;
        LivePlayer &player = rig.open();
        rig.fail();
        rig.advance(1000);
        rig.fail();
        rig.advance(2000);
        QCOMPARE(player.retryCount(), 2);
        // A failure within the minute keeps counting.
        rig.advance(59000);
        rig.fail();
        QCOMPARE(player.retryCount(), 3);
        rig.advance(4000);
        // Paused, the minute does not count as steady play.
        player.pause();
        rig.advance(60000);
        QCOMPARE(player.retryCount(), 3);
        player.play();
        rig.advance(60000);
        QCOMPARE(player.retryCount(), 0);
        rig.fail();
        QCOMPARE(player.message(), QStringLiteral("Connection issue. Retrying... (1/5)"));
    }

    void showsWhyThereIsNothingToPlay() {
        Rig rig;
        LivePlayerArguments none = arguments(kUrl);
        none.source.reset();
        LivePlayer &player = rig.open(none);
        QVERIFY(player.failed());
        QCOMPARE(player.message(), QStringLiteral("Stream is currently unavailable."));
        QCOMPARE(rig.made(), 0);

        Rig broken;
        broken.engines.failBuiltIn = true;
        LivePlayer &failing = broken.open();
        QVERIFY(failing.failed());
        QCOMPARE(failing.message(), QStringLiteral("Unable to start stream. Please try again soon."));
        broken.advance(60000);
        QCOMPARE(broken.made(), 1); // an opening that fails is not retried
    }

    void aRetryThatCannotStartTakesTheNextStep() {
        Rig rig;
        LivePlayer &player = rig.open();
        rig.fail();
        rig.engines.failBuiltIn = true; // the stream is still away
        rig.advance(1000);
        QCOMPARE(player.retryCount(), 2);
        QCOMPARE(player.message(), QStringLiteral("Connection issue. Retrying... (2/5)"));
        rig.engines.failBuiltIn = false;
        rig.advance(2000);
        QVERIFY(player.pictureShown());
        QCOMPARE(rig.made(), 3);
    }

    void arrowsOnlyRevealTheControls() {
        Rig rig;
        LivePlayer &player = rig.open();
        rig.advance(4000);
        QVERIFY(!player.state()->controlsVisible);
        for (const int key : {Qt::Key_Left, Qt::Key_Right, Qt::Key_Up, Qt::Key_Down}) {
            QVERIFY(player.handleKey(key));
            QVERIFY(player.state()->controlsVisible);
            rig.advance(4000);
            QVERIFY(!player.state()->controlsVisible);
        }
        QVERIFY(rig.engines.seeks.isEmpty());
        QVERIFY(!player.handleKey(Qt::Key_AudioForward));
        QVERIFY(player.handleKey(Qt::Key_Space));
        QVERIFY(!player.playing());
        rig.advance(10000);
        QVERIFY(player.state()->controlsVisible); // paused: the controls stay
        QSignalSpy leave(&player, &LivePlayer::leaveRequested);
        QVERIFY(player.handleKey(Qt::Key_Escape));
        QCOMPARE(leave.size(), 1);
    }

    void thePictureFitsWhileWindowedAndCoversInFullScreen() {
        for (const auto preference : {PlayerPreference::BuiltInEngine, PlayerPreference::MpvEngine}) {
            Rig rig;
            LivePlayer &player = rig.open(arguments(kUrl, preference));
            QCOMPARE(rig.engines.opened.last().fit, PictureFit::Contain);
            QCOMPARE(rig.engine()->fit(), PictureFit::Contain);
            player.toggleFullscreen();
            QCOMPARE(rig.engine()->fit(), PictureFit::Cover);
            player.toggleFullscreen();
            QCOMPARE(rig.engine()->fit(), PictureFit::Contain);
        }
    }

    void aStreamThatEndsIsRetried() {
        Rig rig;
        LivePlayer &player = rig.open();
        rig.engine()->setCompleted(true);
        QCOMPARE(player.retryCount(), 1);
        QCOMPARE(player.message(), QStringLiteral("Connection issue. Retrying... (1/5)"));
        rig.advance(1000);
        QCOMPARE(rig.made(), 2);
        QVERIFY(player.pictureShown());
    }

    void aStreamThatGaveWayStaysOnTheBuiltInEngine() {
        Rig rig;
        LivePlayer &player = rig.open(arguments(kUrl, PlayerPreference::MpvEngine));
        for (const int delay : {1000, 2000, 4000, 8000, 10000}) {
            rig.fail();
            rig.advance(delay);
        }
        rig.fail(); // the retries spent: the built-in engine
        QVERIFY(!player.usingMpvEngine());
        rig.advance(60000); // steady play gives the retries back
        QCOMPARE(player.retryCount(), 0);
        rig.fail();
        rig.advance(1000);
        QVERIFY(player.pictureShown());
        QVERIFY(!player.usingMpvEngine());
        // The preference changed there and back restarts the same stream:
        // on the same engine.
        player.setArguments(arguments(kUrl, PlayerPreference::BuiltInEngine));
        player.setArguments(arguments(kUrl, PlayerPreference::MpvEngine));
        rig.settle();
        QVERIFY(!player.usingMpvEngine());
        QCOMPARE(rig.notices.size(), 1);
        // Another stream tries the preferred engine again.
        player.setArguments(
            arguments(QStringLiteral("https://media.example/live/2/index.m3u8"), PlayerPreference::MpvEngine));
        rig.settle();
        QVERIFY(player.usingMpvEngine());
    }

    void aSuspendedPlayerStartsOnItsNextArguments() {
        Rig rig;
        LivePlayer &player = rig.open();
        player.suspend();
        QVERIFY(rig.engine() == nullptr || rig.engine()->isReleased());
        QVERIFY(!player.busy());
        rig.advance(60000);
        QCOMPARE(rig.made(), 1);
        player.setArguments(arguments(kUrl)); // the same stream: still a start
        rig.settle();
        QCOMPARE(rig.made(), 2);
        QVERIFY(player.pictureShown());
    }

    void retryDelaysAndNotices() {
        QCOMPARE(liveRetryDelayMs(0), 1000);
        QCOMPARE(liveRetryDelayMs(3), 8000);
        QCOMPARE(liveRetryDelayMs(4), 10000);
        QCOMPARE(liveRetryNotice(3), QStringLiteral("Connection issue. Retrying... (3/5)"));
    }

    void thePageShowsTheFreshestEvent() {
        using Lookup = core::AsyncValue<std::shared_ptr<const catalog::LiveEvent>>;
        const QString a = QStringLiteral("https://media.example/a.m3u8");
        const QString b = QStringLiteral("https://media.example/b.m3u8");
        const QString c = QStringLiteral("https://media.example/c.m3u8");
        const auto initial = liveEvent({link(a), link(b)});

        // Loading: the caller's event; feed 3 of two plays the second.
        auto view = liveRouteView(Lookup::loading(), initial, 3, PlayerPreference::BuiltInEngine);
        QVERIFY(view.player && view.player->source);
        QCOMPARE(view.player->source->url, b);
        QVERIFY(view.player->source->isLive);

        // A fresh event with its own links.
        view = liveRouteView(Lookup::data(liveEvent({link(c)})), initial, 0, PlayerPreference::MpvEngine);
        QCOMPARE(view.player->source->url, c);
        QCOMPARE(view.player->preference, PlayerPreference::MpvEngine);

        // Found nothing: the caller's event.
        view = liveRouteView(Lookup::data(nullptr), initial, 0, PlayerPreference::BuiltInEngine);
        QCOMPARE(view.player->event, initial);

        // A fresh event without links keeps the caller's links.
        auto bare = liveEvent({}, QStringLiteral("https://media.example/fallback.m3u8"));
        view = liveRouteView(Lookup::data(bare), initial, 1, PlayerPreference::BuiltInEngine);
        QCOMPARE(view.player->source->url, b);
        QCOMPARE(view.player->event, bare);

        // Neither links nor a stream URL anywhere: nothing to play.
        view = liveRouteView(Lookup::data(liveEvent({})), liveEvent({}), 0, PlayerPreference::BuiltInEngine);
        QVERIFY(view.player && !view.player->source);

        // A failed lookup replaces the player.
        view = liveRouteView(Lookup::error(QStringLiteral("ApiException(statusCode: 500, ...)")), initial, 0,
                             PlayerPreference::BuiltInEngine);
        QVERIFY(!view.player);
        QCOMPARE(view.errorMessage, QStringLiteral("ApiException(statusCode: 500, ...)"));
    }
};

QTEST_MAIN(TestLivePlayer)
#include "tst_live_player.moc"
