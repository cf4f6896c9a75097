// Up next: when the card is due, which episode comes next (across seasons,
// embedded or looked up, within a free viewer's episodes), and the player's
// card over fake engines on the test clock: the countdown plays on, Select
// plays at once, Back dismisses, "Are you still watching?" after three
// episodes played on with no key, and the finished episode's resume entry.

#include "support/Await.h"
#include "support/FakeEngine.h"
#include "support/FakePlatform.h"
#include "support/FakePlayerClock.h"

#include "account/PreferenceStore.h"
#include "catalog/model/ContentReaders.h"
#include "catalog/state/ContinueWatchingController.h"
#include "playback/OnDemandPlayer.h"
#include "playback/ServerChoice.h"
#include "playback/UpNext.h"

#include <QSignalSpy>
#include <QTest>

#include <stdexcept>

using namespace kivo;
using namespace kivo::playback;

namespace {

// The id is part of the URL, so Rig::playingUrl() tells which episode an engine was opened with.
catalog::VideoSource sourceFor(const QString &id) {
    return catalog::VideoSource{QStringLiteral("Main"), QStringLiteral("direct"), QStringLiteral("1080p"),
                                QStringLiteral("https://media.example/%1.m3u8").arg(id), false};
}

// An episode that isn't playable simply has no sources, and that is what the search for the next
// one skips. The title says "Chapter" while headings say "Episode", so a test can tell the card's
// two texts apart.
catalog::Episode episode(const QString &id, qint64 number, bool playable = true) {
    catalog::Episode e;
    e.id = id;
    e.title = QStringLiteral("Chapter %1").arg(number);
    e.episodeNumber = number;
    if (playable)
        e.videoSources.push_back(sourceFor(id));
    return e;
}

// Season 1: a1 a2 (no source) a3; season 2 (looked up): b1 b2; season 3: c1.
std::shared_ptr<const catalog::ContentDetail> series() {
    // Season 2 is present but has no episodes, which is what makes a lookup necessary. The
    // requests built from this detail share the one object, and a test compares that pointer to
    // see that the next request carries the same series on.
    auto detail = std::make_shared<catalog::ContentDetail>();
    detail->id = QStringLiteral("s");
    detail->title = QStringLiteral("Night Ferry");
    detail->kind = catalog::MediaKind::Series;
    detail->slug = QStringLiteral("night-ferry");
    detail->posterUrl = QStringLiteral("https://img.example/poster.jpg");
    detail->seasons = {catalog::Season{QStringLiteral("s1"),
                                       1,
                                       {episode(QStringLiteral("a1"), 1), episode(QStringLiteral("a2"), 2, false),
                                        episode(QStringLiteral("a3"), 3)}},
                       catalog::Season{QStringLiteral("s2"), 2, {}},
                       catalog::Season{QStringLiteral("s3"), 3, {episode(QStringLiteral("c1"), 1)}}};
    return detail;
}

// Serves both the lookup's answer and the requests that start in season 2, so the two agree on the
// ids.
std::vector<catalog::Episode> secondSeason() {
    return {episode(QStringLiteral("b1"), 1), episode(QStringLiteral("b2"), 2)};
}

// The season is an index from 0, so 1 means "Season 2". The id must be in that season and have a
// source, as the result of the search and its first source are used directly: a1 or a3 will do, a2
// won't.
PlayerRequest episodeRequest(const std::shared_ptr<const catalog::ContentDetail> &detail, int season, const QString &id,
                             bool premium = true) {
    // One branch is a temporary and the other an existing list, so the expression yields a copy in
    // both cases. Binding it to a const reference keeps that copy alive to the end of the
    // function, and with it the iterator found below.
    const auto &episodes = season == 1 ? secondSeason() : detail->seasons[std::size_t(season)].episodes;
    const auto at = std::find_if(episodes.begin(), episodes.end(), [&](const auto &e) { return e.id == id; });
    return PlayerRequest(episodePlayerArguments(*detail, *at, at->videoSources.front()), std::nullopt,
                         EpisodeContext{detail, season, premium});
}

// Looks season 2 up (and counts the lookups); fails when told.
struct Lookup {
    int calls = 0;
    bool fails = false;
    catalog::SeasonKey asked;
    // The returned function refers to this object, so the Lookup must outlive whatever holds the
    // function. In a Rig it does, as tests declare their player after the Rig and the player is
    // destroyed first.
    SeasonEpisodes function() {
        return [this](catalog::SeasonKey key) -> QCoro::Task<std::shared_ptr<const std::vector<catalog::Episode>>> {
            // Counted before the failure check, so a lookup that fails counts as well.
            ++calls;
            asked = key;
            // Thrown inside a coroutine, the exception is kept in the task and reaches whoever
            // awaits it, as a failed request would, instead of coming out of the call itself.
            if (fails)
                throw std::runtime_error("no season");
            co_return std::make_shared<const std::vector<catalog::Episode>>(secondSeason());
        };
    }
};

// A player of a series' episode over fake engines and the test clock.
struct Rig {
    test::FakePlatform fakes;
    test::FakeEngineScript engines;
    std::shared_ptr<catalog::ContinueWatchingController> resume =
        std::make_shared<catalog::ContinueWatchingController>(std::make_shared<account::PreferenceStore>(fakes.prefs));
    // Shared between the Rig and its player, so advancing it here is what moves the player's
    // countdown; no real time has to pass.
    std::shared_ptr<test::FakePlayerClock> clock = std::make_shared<test::FakePlayerClock>();
    Lookup lookup;

    std::unique_ptr<OnDemandPlayer> open(PlayerRequest request) {
        PlayerServices s;
        s.resolve = [](catalog::VideoSource source, bool, catalog::MediaKind) -> QCoro::Task<PlaybackSource> {
            co_return PlaybackSource{source.urlOrKey, {}, {}, false};
        };
        s.preference = []() -> QCoro::Task<PlayerPreference> { co_return PlayerPreference::BuiltInEngine; };
        s.resume = resume;
        s.window = fakes.window;
        s.engines = engines.factory();
        s.wakeLock = fakes.wakeLock;
        s.mediaSession = false;
        s.clock = clock;
        s.seasonEpisodes = lookup.function();
        auto player = std::make_unique<OnDemandPlayer>(std::move(s), std::move(request));
        test::await(player->startAsync());
        return player;
    }
    test::FakeEngine *engine() const { return qobject_cast<test::FakeEngine *>(engines.current()); }
    QString playingUrl() const { return engines.opened.isEmpty() ? QString() : engines.opened.last().url; }
    // Plays the current episode to `ms` (reported by its engine).
    void playTo(qint64 ms) {
        // The position goes in through the engine, as in real playback, and events are processed
        // so that queued handlers have run before the test looks at the card.
        engine()->setPosition(ms);
        QCoreApplication::processEvents();
    }
    // The card's countdown runs out.
    void countDown() {
        // Jumps the whole countdown at once. Opening the next episode may take further turns of
        // the event loop, which is why tests follow this with a waiting comparison when they
        // expect a new URL.
        clock->advance(qint64(kUpNextCountdownSeconds) * 1000);
        QCoreApplication::processEvents();
    }
};

} // namespace

// The first tests call the rule functions directly; the later ones drive a player through Rig by
// setting engine positions and advancing the clock. Each test makes its own Rig, so counts of
// opened engines and lookups start at zero.
class TestUpNext : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void dueInTheLastSecondsOrAtTheEnd_data() {
        QTest::addColumn<qint64>("position");
        QTest::addColumn<qint64>("duration");
        QTest::addColumn<bool>("completed");
        QTest::addColumn<bool>("due");
        // clang-format off
        QTest::newRow("middle") << qint64(60000) << qint64(180000) << false << false;
        // At 159999 of 180000 there are 20001 ms left, one too many. The next row has exactly
        // 20000 left and is due, so the limit itself belongs to the due range.
        QTest::newRow("just before the last 20 s") << qint64(159999) << qint64(180000) << false << false;
        QTest::newRow("the last 20 s") << qint64(160000) << qint64(180000) << false << true;
        // One second is left, yet the card isn't due: in a short stream the last 20 seconds would
        // be most or all of it, so such a stream waits for completion.
        QTest::newRow("short stream, near its end") << qint64(14000) << qint64(15000) << false << false;
        QTest::newRow("short stream, completed") << qint64(15000) << qint64(15000) << true << true;
        QTest::newRow("a stream just over 20 s, at its start") << qint64(100) << qint64(20050) << false << false;
        // Ten seconds are left of 40 and the card isn't due, while the next row has exactly 20
        // left of 41 and is. The length from which the early card applies therefore lies above 40
        // s and at most at 41 s.
        QTest::newRow("a 40 s stream, in its last 20 s") << qint64(30000) << qint64(40000) << false << false;
        QTest::newRow("a 41 s stream, in its last 20 s") << qint64(21000) << qint64(41000) << false << true;
        // A duration of 0 means unknown and must not be read as "past the end"; completion alone
        // makes the card due then.
        QTest::newRow("duration unknown") << qint64(5000) << qint64(0) << false << false;
        QTest::newRow("completed, duration unknown") << qint64(0) << qint64(0) << true << true;
        // clang-format on
    }
    void dueInTheLastSecondsOrAtTheEnd() {
        QFETCH(qint64, position);
        QFETCH(qint64, duration);
        QFETCH(bool, completed);
        QFETCH(bool, due);
        QCOMPARE(upNextDue(position, duration, completed), due);
    }

    void offeredForEpisodesOfASeriesOnly() {
        const auto detail = series();
        const PlayerRequest ep = episodeRequest(detail, 0, QStringLiteral("a1"));
        QVERIFY(offersUpNext(ep));
        PlayerRequest noSeries = ep;
        noSeries.episode = {};
        QVERIFY(!offersUpNext(noSeries)); // e.g. from the resume card
        for (const auto kind : {catalog::MediaKind::Movie, catalog::MediaKind::Live}) {
            PlayerRequest other = ep;
            other.arguments.kind = kind;
            QVERIFY(!offersUpNext(other));
        }
        PlayerRequest film = ep;
        // The kind is still Series here, so the missing episode id alone has to be enough to
        // refuse the offer.
        film.arguments.episodeId.reset();
        QVERIFY(!offersUpNext(film));
    }

    void episodeAfterSkipsUnplayableAndStaysInTheFreeEpisodes() {
        std::vector<catalog::Episode> season;
        for (int n = 1; n <= 5; ++n)
            season.push_back(episode(QStringLiteral("e%1").arg(n), n, n != 2));
        // Turns "no next episode" into "-" so that results can be compared as text. An absent
        // starting id asks for the first playable episode of the season.
        const auto idAfter = [&](std::optional<QString> after, bool premium) {
            const catalog::Episode *next = episodeAfter(season, after, premium);
            return next ? next->id : QStringLiteral("-");
        };
        QCOMPARE(idAfter(std::nullopt, true), QStringLiteral("e1"));
        QCOMPARE(idAfter(QStringLiteral("e1"), true), QStringLiteral("e3")); // e2 has no source
        QCOMPARE(idAfter(QStringLiteral("e3"), true), QStringLiteral("e4"));
        QCOMPARE(idAfter(QStringLiteral("e5"), true), QStringLiteral("-"));
        QCOMPARE(idAfter(QStringLiteral("e3"), false), QStringLiteral("-")); // e4 is beyond the free three
        QCOMPARE(idAfter(QStringLiteral("e4"), false), QStringLiteral("-")); // not among the visible
        // An id that isn't in the season gives nothing; starting over from the first episode would
        // replay the season.
        QCOMPARE(idAfter(QStringLiteral("gone"), true), QStringLiteral("-"));
    }

    void nextEpisodeWithinTheSeasonThenTheNextSeasons() {
        const auto detail = series();
        Lookup lookup;
        // Each call gets a new function over the same Lookup, so its call count adds up across the
        // steps of this test.
        const auto next = [&](const PlayerRequest &from) {
            return test::await(findNextEpisode(from, lookup.function()));
        };

        // a2 has no source, so a3 follows a1. It is in the same embedded season, so no lookup may
        // happen, and the heading names no season.
        const auto a3 = next(episodeRequest(detail, 0, QStringLiteral("a1")));
        QVERIFY(a3);
        QCOMPARE(a3->request.arguments.contentId, QStringLiteral("a3"));
        QCOMPARE(a3->request.arguments.title, QStringLiteral("Night Ferry • Episode 3"));
        QCOMPARE(a3->heading, QStringLiteral("Episode 3"));
        QCOMPARE(a3->imageUrl, QStringLiteral("https://img.example/poster.jpg"));
        QCOMPARE(a3->request.episode.seasonIndex, 0);
        QCOMPARE(lookup.calls, 0);

        // The season's last: the next season's first, looked up on its key.
        const auto b1 = next(episodeRequest(detail, 0, QStringLiteral("a3")));
        QVERIFY(b1);
        QCOMPARE(b1->request.arguments.contentId, QStringLiteral("b1"));
        QCOMPARE(b1->heading, QStringLiteral("Season 2 • Episode 1"));
        QCOMPARE(b1->request.episode.seasonIndex, 1);
        QCOMPARE(b1->request.episode.series, detail);
        QCOMPARE(lookup.calls, 1);
        QCOMPARE(lookup.asked.seasonId, QStringLiteral("s2"));
        QVERIFY(!lookup.asked.adult);

        const auto c1 = next(episodeRequest(detail, 1, QStringLiteral("b2")));
        QVERIFY(c1);
        QCOMPARE(c1->request.arguments.contentId, QStringLiteral("c1"));
        QCOMPARE(c1->request.episode.seasonIndex, 2);

        QVERIFY(!next(episodeRequest(detail, 2, QStringLiteral("c1")))); // the series ends

        // A failed lookup ends the search quietly with no next episode. It doesn't throw, and it
        // doesn't jump over the unknown season to c1, although that one is embedded.
        lookup.fails = true;
        QVERIFY(!next(episodeRequest(detail, 0, QStringLiteral("a3"))));
    }

    void theCountdownPlaysTheNextEpisode() {
        Rig rig;
        rig.engines.durationMs = 180000;
        const auto detail = series();
        auto player = rig.open(episodeRequest(detail, 0, QStringLiteral("a1")));
        UpNext *upNext = player->upNext();
        // 60 s are left at 120000, so no card yet; at 161000 it is 19 s, inside the last 20.
        rig.playTo(120000);
        QVERIFY(!upNext->cardShown());
        rig.playTo(161000);
        QVERIFY(upNext->cardShown());
        QCOMPARE(upNext->heading(), QStringLiteral("Episode 3"));
        QCOMPARE(upNext->nextTitle(), QStringLiteral("Chapter 3"));
        QCOMPARE(upNext->secondsLeft(), 10);
        QCOMPARE(upNext->countdownText(), QStringLiteral("Playing in 10 s"));
        rig.clock->advance(4000);
        QCOMPARE(upNext->secondsLeft(), 6);
        // Later positions leave the countdown alone; a pause holds it.
        rig.playTo(165000);
        QCOMPARE(upNext->secondsLeft(), 6);
        player->togglePlayPause();
        // Twice the countdown's length passes while paused. Nothing may be lost from the 6
        // seconds, and no second engine may have been opened.
        rig.clock->advance(20000);
        QCOMPARE(upNext->secondsLeft(), 6);
        QCOMPARE(rig.engines.opened.size(), 1);
        player->togglePlayPause();

        // Exactly the 6 seconds that were left, so this also shows that the countdown went on from
        // where it was held and didn't start again.
        rig.clock->advance(6000);
        QCoreApplication::processEvents();
        QTRY_COMPARE(rig.playingUrl(), QStringLiteral("https://media.example/a3.m3u8"));
        QCOMPARE(player->title(), QStringLiteral("Night Ferry • Episode 3"));
        QVERIFY(!upNext->cardShown());
        QCOMPARE(player->durationMs(), rig.engines.durationMs); // the new engine's
        QCOMPARE(upNext->playedOn(), 1);
        // The new episode starts at its beginning, and offers its own next.
        QVERIFY(!rig.engines.opened.last().startPositionMs);
        rig.playTo(170000);
        QVERIFY(upNext->cardShown());
        QCOMPARE(upNext->heading(), QStringLiteral("Season 2 • Episode 1"));
    }

    void selectPlaysAtOnceAndBackDismisses() {
        Rig rig;
        rig.engines.durationMs = 180000;
        auto player = rig.open(episodeRequest(series(), 0, QStringLiteral("a1")));
        UpNext *upNext = player->upNext();
        rig.playTo(170000);
        QVERIFY(upNext->cardShown());

        upNext->dismiss();
        QVERIFY(!upNext->cardShown());
        // The countdown has to stop with the card. If it ran on unseen, a second engine would be
        // opened, which the count below would show.
        rig.countDown();
        rig.playTo(175000);
        QVERIFY(!upNext->cardShown());
        rig.engine()->setCompleted(true);
        QVERIFY(!upNext->cardShown()); // dismissed for this episode, even at its end
        QCOMPARE(rig.engines.opened.size(), 1);

        // Sought back out of the end and there again: the card comes back.
        player->seekTo(60000);
        rig.engine()->setCompleted(false);
        rig.playTo(165000);
        QVERIFY(upNext->cardShown());
        QCOMPARE(upNext->secondsLeft(), 10);
        // Sought back while it shows: it goes, its countdown with it.
        player->seekTo(30000);
        QVERIFY(!upNext->cardShown());
        rig.countDown();
        QCOMPARE(rig.engines.opened.size(), 1);

        rig.playTo(170000);
        rig.clock->advance(2000);
        upNext->playNow();
        QTRY_COMPARE(rig.playingUrl(), QStringLiteral("https://media.example/a3.m3u8"));
        // Playing at once is a sign that someone is there, so it doesn't count as an episode that
        // played on by itself.
        QCOMPARE(upNext->playedOn(), 0);
        QCOMPARE(rig.lookup.calls, 0);
    }

    void aShortEpisodeShowsTheCardWhenItCompletes() {
        Rig rig;
        rig.engines.durationMs = 15000;
        auto player = rig.open(episodeRequest(series(), 0, QStringLiteral("a3")));
        rig.playTo(14000);
        QVERIFY(!player->upNext()->cardShown());
        // No event loop turn lies between completion and the check of the card, which works
        // because the fake lookup answers without suspending. The single lookup asserted below
        // also shows that it isn't repeated.
        rig.engine()->setCompleted(true);
        QVERIFY(player->upNext()->cardShown());
        QCOMPARE(player->upNext()->heading(), QStringLiteral("Season 2 • Episode 1"));
        QCOMPARE(rig.lookup.calls, 1);
        rig.countDown();
        QTRY_COMPARE(rig.playingUrl(), QStringLiteral("https://media.example/b1.m3u8"));
    }

    void neverForFilmsNorAtTheSeriesEnd() {
        Rig rig;
        rig.engines.durationMs = 180000;
        PlayerRequest film = episodeRequest(series(), 0, QStringLiteral("a1"));
        film.arguments.kind = catalog::MediaKind::Movie;
        film.arguments.episodeId.reset();
        auto player = rig.open(film);
        rig.playTo(175000);
        rig.engine()->setCompleted(true);
        QVERIFY(!player->upNext()->cardShown());

        Rig last;
        last.engines.durationMs = 180000;
        auto end = last.open(episodeRequest(series(), 2, QStringLiteral("c1")));
        last.playTo(175000);
        last.engine()->setCompleted(true);
        QVERIFY(!end->upNext()->cardShown());
        // Even a full countdown's time after the end of the last episode opens nothing, so no
        // hidden countdown is running either.
        last.countDown();
        QCOMPARE(last.engines.opened.size(), 1);
    }

    void stillWatchingAfterThreeEpisodesPlayedOnWithNoKey() {
        Rig rig;
        rig.engines.durationMs = 180000;
        rig.engines.opened.clear();
        const auto detail = series();
        auto player = rig.open(episodeRequest(detail, 0, QStringLiteral("a1")));
        UpNext *upNext = player->upNext();
        // a1 -> a3 -> b1 -> b2 by the countdown: three played on.
        for (const char *next : {"a3", "b1", "b2"}) {
            rig.playTo(170000);
            QVERIFY(upNext->cardShown());
            rig.countDown();
            QTRY_COMPARE(rig.playingUrl(), QStringLiteral("https://media.example/%1.m3u8").arg(QLatin1String(next)));
        }
        QCOMPARE(upNext->playedOn(), 3);
        rig.playTo(170000);
        QVERIFY(upNext->cardShown());
        // The fourth countdown ends in the question and not in another episode. Four engines have
        // been opened by then, for a1, a3, b1 and b2, and the count stays at four until the
        // answer.
        rig.countDown();
        QVERIFY(upNext->stillWatchingShown());
        QVERIFY(!player->playing()); // held while it asks
        QCOMPARE(rig.engines.opened.size(), 4);
        upNext->keepWatching();
        QTRY_COMPARE(rig.playingUrl(), QStringLiteral("https://media.example/c1.m3u8"));
        QVERIFY(!upNext->stillWatchingShown());
        QCOMPARE(upNext->playedOn(), 0);

        // A key on the player starts the count again; "Back" leaves.
        Rig again;
        again.engines.durationMs = 180000;
        auto other = again.open(episodeRequest(detail, 0, QStringLiteral("a1")));
        // Two episodes play on, and the key is pressed while the third card shows. That sets the
        // count of 2 back to 0, and the countdown that follows makes it 1. The key must not
        // dismiss the card, or the count would stay 0.
        for (int i = 0; i < 3; ++i) {
            again.playTo(170000);
            if (i == 2)
                other->handleKey(Qt::Key_Up);
            again.countDown();
        }
        QCOMPARE(other->upNext()->playedOn(), 1);
        QSignalSpy leaving(other.get(), &OnDemandPlayer::leaveRequested);
        // No question is showing, so the call must do nothing; leaving here would close a player
        // that is still playing.
        other->upNext()->stopWatching(); // only while it asks
        QCOMPARE(leaving.count(), 0);
    }

    void theFinishedEpisodesResumeEntryGoes() {
        Rig rig;
        rig.engines.durationMs = 180000;
        const auto detail = series();
        auto player = rig.open(episodeRequest(detail, 0, QStringLiteral("a1")));
        // 162000 of 180000 is 90 %. Going on to the next episode has to remove the entry by
        // itself, as the position alone wouldn't mark this episode as finished.
        rig.playTo(162000); // 90 %: closing here would keep it
        player->upNext()->playNow();
        QCoreApplication::processEvents();
        QVERIFY(!rig.resume->hasEntry());
        // The next episode closed part-way is kept, as any title.
        rig.playTo(60000);
        // Closing saves the entry, and the events processed next let that finish. The entry must
        // name a3, the episode now playing, and not a1, with which the player was opened.
        player->close();
        QCoreApplication::processEvents();
        QVERIFY(rig.resume->entry());
        QCOMPARE(rig.resume->entry()->contentId, QStringLiteral("a3"));
        QCOMPARE(rig.resume->entry()->positionMs, qint64(60000));
        QCOMPARE(rig.resume->entry()->episodeNumber, std::optional<qint64>(3));
    }
};

// The class has Q_OBJECT and is defined in this .cpp, so its generated moc code is included below,
// where the definition can be seen.
QTEST_MAIN(TestUpNext)
#include "tst_upnext.moc"
