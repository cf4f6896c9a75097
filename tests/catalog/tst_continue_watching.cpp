// The resume entry: reading and deleting what is stored, the save-or-clear
// rule when the player closes (30 seconds, 95 %, unknown duration, no source;
// live leaves it alone), the entry of another title kept, completion, the session listener,
// late restores, and what selecting the card opens.

#include "CatalogWorld.h"
#include "account/PreferenceStore.h"
#include "account/StorageKeys.h"
#include "catalog/CatalogProviders.h"
#include "catalog/model/ContentReaders.h"
#include "support/Await.h"

#include <QTest>

#include <cmath>
#include <limits>

using namespace kivo;
using namespace kivo::catalog;
using kivo::test::await;

namespace {

// Tests seed and inspect the fake file under this key directly, so a check on storage doesn't pass
// through the controller being tested.
const QString kKey = account::keys::lastWatched;
// Fixed time handed to the controllers that StoreWorld builds, which makes the updatedAtMs they
// write predictable down to the exact text.
constexpr qint64 kNow = 1'714'588'200'123;

// The defaults describe an entry worth resuming: 600000 of 7200000 ms is past 30 seconds and at
// about 8 %. The "Stored " title differs from the "Film " title that film() gives, so an assertion
// can tell a seeded entry from one saved by a closing player.
WatchProgress entryOf(const QString &contentId, qint64 positionMs = 600000, qint64 durationMs = 7200000) {
    WatchProgress e;
    e.contentId = contentId;
    e.title = QStringLiteral("Stored ") + contentId;
    e.contentKind = QStringLiteral("movie");
    e.slug = QStringLiteral("slug-") + contentId;
    e.positionMs = positionMs;
    e.durationMs = durationMs;
    // The source is held as JSON rather than as a VideoSource, and its URL carries the content id
    // so that resumeOpens can check it field by field.
    e.videoSource = writeLocalVideoSource(VideoSource{"HD", "direct", "1080p", "https://cdn/" + contentId, false});
    return e;
}

QString stored(const WatchProgress &entry) { return json::dump(writeWatchProgress(entry)); }

// An empty urlOrKey makes a film whose source can't be played back later, which the close rule
// must refuse to save.
PlayerArguments film(const QString &contentId, QString urlOrKey = QStringLiteral("key-1")) {
    PlayerArguments a;
    a.contentId = contentId;
    a.title = QStringLiteral("Film ") + contentId;
    a.kind = MediaKind::Movie;
    a.slug = QStringLiteral("slug-") + contentId;
    a.source = VideoSource{"Server 1", "vidhost", "720p", std::move(urlOrKey), false};
    return a;
}

// A store over its own preference file, holding `entry` when given.
struct StoreWorld {
    // Members are initialised in declaration order, and prefs is built from file, so file has to
    // stay first. Tests keep hold of file to look at raw storage behind the controller.
    std::shared_ptr<test::FakePreferences> file = std::make_shared<test::FakePreferences>();
    std::shared_ptr<account::PreferenceStore> prefs = std::make_shared<account::PreferenceStore>(file);
    std::shared_ptr<ContinueWatchingController> store;

    // No argument leaves the key absent, while an engaged but empty string stores the key with
    // empty text; readingWhatIsStored depends on that difference. The text must be in the file
    // before the restore starts, and the restore is awaited so that tests begin from a settled
    // state.
    explicit StoreWorld(std::optional<QString> text = std::nullopt) {
        if (text)
            file->entries.insert(kKey, *text);
        store = std::make_shared<ContinueWatchingController>(prefs, [] { return kNow; });
        await(store->restoreAsync());
    }
    // Reads the id from raw storage, so it can be compared with heldId() to show that memory and
    // file agree. The parse result is dereferenced unchecked, so call this only when the stored
    // text is absent or valid JSON.
    std::optional<QString> storedId() const {
        if (!file->entries.contains(kKey))
            return std::nullopt;
        return readWatchProgress(*json::parse(file->entries.value(kKey).toString())).contentId;
    }
    QString heldId() const { return store->entry() ? store->entry()->contentId : QString(); }
};

} // namespace

class ContinueWatchingTest : public QObject {
    Q_OBJECT
private slots:
    void readingWhatIsStored();
    // Qt Test doesn't run a slot ending in _data as a test of its own; it calls it to build the
    // rows for the slot of the same name without the suffix.
    void closingThePlayer_data();
    void closingThePlayer();
    void savedEntry();
    void liveLeavesTheEntryAlone();
    void playbackCompleted();
    void sessionChanges();
    void lateRestoreDoesNotOverwrite();
    void removingHidesAtOnce();
    void resumeOpens();
    void cardDetailLine();
};

// Text that can't be turned into an entry is not an error: the state still has a value, just
// without an entry, and the bad key is deleted. Empty text also gives no entry, but its key stays.
void ContinueWatchingTest::readingWhatIsStored() {
    struct Case {
        const char *name;
        std::optional<QString> text;
        bool entry;
        bool keyKept;
    };
    QString fraction = stored(entryOf("a"));
    // The replacement relies on json::dump writing no space after the colon and on the default
    // position of entryOf. If either changed, nothing would be replaced and the row would hold a
    // valid entry.
    fraction.replace(QStringLiteral("\"positionMs\":600000"), QStringLiteral("\"positionMs\":1.5"));
    const QList<Case> cases = {
        {"nothing", std::nullopt, false, false},
        {"empty text", QString(), false, true},
        {"not JSON", QStringLiteral("{oops"), false, false},
        {"not an object", QStringLiteral("[1,2]"), false, false},
        {"position 1.5", fraction, false, false},
        {"empty content id", stored(entryOf(QString())), false, false},
        {"valid", stored(entryOf("a")), true, true},
    };
    for (const Case &c : cases) {
        StoreWorld w(c.text);
        QVERIFY2(w.store->state()->hasValue(), c.name);
        QVERIFY2(w.store->hasEntry() == c.entry, c.name);
        QVERIFY2(w.file->entries.contains(kKey) == c.keyKept, c.name);
        // An implication: a card may show only where there is an entry. It doesn't require a card
        // for the valid row.
        QVERIFY2(!w.store->showsCard(true) || c.entry, c.name);
    }
    StoreWorld valid(stored(entryOf("a")));
    QCOMPARE(*valid.store->entry(), entryOf("a"));

    // A store that cannot be read is an error state (no card).
    auto file = std::make_shared<test::FakePreferences>();
    // The opening itself fails here, unlike the unreadable texts above, and that is what must
    // surface as an error instead of an empty value.
    file->failOpens = 1;
    ContinueWatchingController broken(std::make_shared<account::PreferenceStore>(file));
    await(broken.restoreAsync());
    QVERIFY(broken.state()->hasError());
    QVERIFY(!broken.hasEntry());
}

// Position and duration are doubles because the close call takes them that way, which allows rows
// with fractions and NaN. Column names must match the QFETCH names in closingThePlayer.
void ContinueWatchingTest::closingThePlayer_data() {
    QTest::addColumn<double>("positionMs");
    QTest::addColumn<double>("durationMs");
    QTest::addColumn<QString>("urlOrKey");
    QTest::addColumn<bool>("saves");
    const double twoHours = 7'200'000;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // clang-format off
    QTest::newRow("29.9 s") << 29'900.0 << twoHours << "key" << false;
    // The lower limit is inclusive: exactly 30000 ms is saved.
    QTest::newRow("30.0 s") << 30'000.0 << twoHours << "key" << true;
    // The limit must be tested on the unrounded value; rounding 29999.9 to 30000 first would save
    // this row.
    QTest::newRow("30 s less a fraction") << 29'999.9 << twoHours << "key" << false;
    // The upper limit excludes its own value: 95000 of 100000 ms already counts as watched, while
    // 94900 in the next row is still saved.
    QTest::newRow("at 95 %") << 95'000.0 << 100'000.0 << "key" << false;
    QTest::newRow("at 94.9 %") << 94'900.0 << 100'000.0 << "key" << true;
    QTest::newRow("past the end") << 120'000.0 << 100'000.0 << "key" << false;
    QTest::newRow("unknown duration") << 60'000.0 << 0.0 << "key" << false;
    QTest::newRow("duration under 1 ms") << 60'000.0 << 0.9 << "key" << false;
    // Every ordered comparison with NaN is false, so a check that only asks whether the position
    // has reached 95 % would let this row through.
    QTest::newRow("duration not a number") << 60'000.0 << nan << "key" << false;
    QTest::newRow("position not a number") << nan << twoHours << "key" << false;
    QTest::newRow("no url or key") << 60'000.0 << twoHours << "" << false;
    // clang-format on
}

// Each case twice: with the stored entry of another title, which a close that
// saves nothing leaves alone, and with this title's own entry, which it
// removes.
void ContinueWatchingTest::closingThePlayer() {
    QFETCH(double, positionMs);
    QFETCH(double, durationMs);
    QFETCH(QString, urlOrKey);
    QFETCH(bool, saves);

    for (const QString &owner : {QStringLiteral("other"), QStringLiteral("f1")}) {
        // A new world for each owner keeps the first round's save or removal out of the second.
        StoreWorld w(stored(entryOf(owner)));
        await(w.store->onPlayerClosed(film("f1", urlOrKey), positionMs, durationMs));
        // For the 29.9 s row, owner "other" expects "other" to survive, and owner "f1" expects an
        // empty id because its own entry is removed. For the 30.0 s row both owners expect "f1",
        // since a save replaces whatever was there.
        const QString expected = saves ? QStringLiteral("f1") : (owner == QLatin1String("other") ? owner : QString());
        QCOMPARE(w.heldId(), expected);
        // An absent key becomes an empty string here, the same form heldId() gives for no entry.
        QCOMPARE(w.storedId().value_or(QString()), expected);
        QVERIFY(w.store->state()->hasValue());
    }
}

void ContinueWatchingTest::savedEntry() {
    StoreWorld w;
    PlayerArguments episode = film("ep-3");
    episode.title = QStringLiteral("Saga • Episode 3");
    episode.kind = MediaKind::XMovie;
    episode.posterUrl = QStringLiteral("still.jpg");
    episode.backdropUrl = QStringLiteral("wide.jpg");
    episode.isAdult = true;
    episode.isPremium = true;
    episode.episodeId = QStringLiteral("ep-3");
    episode.episodeTitle = QStringLiteral("The Storm");
    episode.episodeNumber = 3;
    // Fractions of a millisecond are cut off, not rounded: 45678.9 is stored as 45678 and
    // 3600000.7 as 3600000.
    await(w.store->onPlayerClosed(episode, 45'678.9, 3'600'000.7));

    // Parsing the literal and dumping it again removes its line breaks and indentation, so it can
    // be compared with the stored text as a string.
    const Json expected = Json::parse(R"({"contentId":"ep-3","title":"Saga • Episode 3","contentKind":"xMovie",
        "slug":"slug-ep-3","posterUrl":"still.jpg","backdropUrl":"wide.jpg","isAdult":true,"isPremium":true,
        "positionMs":45678,"durationMs":3600000,"updatedAtMs":1714588200123,"episodeId":"ep-3",
        "episodeTitle":"The Storm","episodeNumber":3,"videoSource":{"label":"Server 1","provider":"vidhost",
        "quality":"720p","urlOrKey":"key-1","isDownloadable":false}})");
    QCOMPARE(w.file->entries.value(kKey).toString(), json::dump(expected));
    QCOMPARE(json::dump(writeWatchProgress(*w.store->entry())), json::dump(expected));
    // 45678 / 3600000 is about 1.27 %, reported as the whole number 1.
    QCOMPARE(w.store->watchedPercent(), 1);
    QCOMPARE(w.store->detailLine(), QStringLiteral("Episode 3 • The Storm • 18+ • Premium"));
}

void ContinueWatchingTest::liveLeavesTheEntryAlone() {
    StoreWorld w(stored(entryOf("other")));
    PlayerArguments live = film("e1");
    live.kind = MediaKind::Live;
    // Neither saved (a place worth keeping) nor cleared (closed early).
    for (const double position : {600'000.0, 5'000.0}) {
        // With a film, the first position would replace "other": 600000 ms is past 30 seconds and
        // only about 8 % of the duration.
        await(w.store->onPlayerClosed(live, position, 7'200'000));
        QCOMPARE(w.storedId(), std::optional<QString>("other"));
        QCOMPARE(w.heldId(), QStringLiteral("other"));
    }
}

void ContinueWatchingTest::playbackCompleted() {
    StoreWorld w(stored(entryOf("f1")));
    // Completing a title that isn't the held one must leave the entry in place; only a matching
    // content id removes it.
    await(w.store->onPlaybackCompleted(QStringLiteral("other")));
    QCOMPARE(w.storedId(), std::optional<QString>("f1"));
    QCOMPARE(w.heldId(), QStringLiteral("f1"));
    await(w.store->onPlaybackCompleted(QStringLiteral("f1")));
    QVERIFY(!w.store->hasEntry());
    QVERIFY(!w.file->entries.contains(kKey));

    // While the entry is still being read, the stored one decides.
    StoreWorld loading(stored(entryOf("f2")));
    loading.file->holdOpening = true;
    // A separate PreferenceStore is needed because the one inside loading has already been opened;
    // this one has to open the file again and so gets held.
    auto fresh = std::make_shared<ContinueWatchingController>(std::make_shared<account::PreferenceStore>(loading.file));
    fresh->restoreAsync();
    QVERIFY(fresh->isLoading());
    // Nothing is in memory yet to compare the id with, so the completion can't be decided until
    // the file is released and the stored entry is known.
    auto completion = fresh->onPlaybackCompleted(QStringLiteral("f2"));
    loading.file->release();
    await(std::move(completion));
    QVERIFY(!loading.file->entries.contains(kKey));
    // The restore was started without being awaited, so its end is polled for; it must not bring
    // back the entry just completed.
    QTRY_VERIFY(fresh->state()->hasValue());
    QVERIFY(!fresh->hasEntry());
}

void ContinueWatchingTest::sessionChanges() {
    test::CatalogWorld w;
    w.fakes.prefs->entries.insert(kKey, stored(entryOf("f1")));
    w.fakes.prefs->entries.insert(account::keys::rememberMe, true); // so the restore keeps it
    w.signIn();
    const auto store = w.scope->read(continueWatchingProvider);
    // The restore belongs to the controller and gives the test nothing to await, hence the
    // polling.
    QTRY_VERIFY(store->hasEntry());
    QVERIFY(store->showsCard(false));

    // Signed out: the entry goes, in memory and stored.
    w.session->signOut();
    // Checked without waiting, because the entry must be gone from memory by the time signOut()
    // returns; deletion from storage may follow later.
    QVERIFY(!store->hasEntry());
    QTRY_VERIFY(!w.fakes.prefs->entries.contains(kKey));

    // Signed in again: reloaded from storage, where nothing is left.
    w.session->signIn();
    QTRY_VERIFY(!store->isLoading());
    QVERIFY(!store->hasEntry());

    // Saved now, reloaded on the next signed-in state.
    await(store->saveAsync(entryOf("f2")));
    w.session->signIn();
    QTRY_VERIFY(store->hasEntry());
    QCOMPARE(store->entry()->contentId, QStringLiteral("f2"));
    // The provider still gives the same controller after all the session changes, so a reference
    // taken earlier stays current.
    QCOMPARE(w.scope->read(continueWatchingProvider), store);
}

void ContinueWatchingTest::lateRestoreDoesNotOverwrite() {
    auto file = std::make_shared<test::FakePreferences>();
    file->entries.insert(kKey, stored(entryOf("old")));
    // Set before the store is created so that its first read is caught waiting.
    file->holdOpening = true;
    ContinueWatchingController store(std::make_shared<account::PreferenceStore>(file));
    store.restoreAsync();
    // The player saves while the first read still waits.
    auto saving = store.saveAsync(entryOf("new"));
    // The saved entry is visible in memory while the file is still held, before anything could
    // have been written.
    QCOMPARE(store.entry()->contentId, QStringLiteral("new"));
    file->release();
    await(std::move(saving));
    // Runs the event loop a little longer so that the held read of "old" has a chance to finish;
    // without it the last check could pass before the late result arrives.
    QTest::qWait(10);
    QCOMPARE(store.entry()->contentId, QStringLiteral("new"));
}

void ContinueWatchingTest::removingHidesAtOnce() {
    StoreWorld w(stored(entryOf("f1")));
    // The result isn't awaited on purpose: the next line checks that the entry is hidden at once,
    // and the one after polls for the deletion.
    w.store->clear();
    QVERIFY(!w.store->hasEntry());
    QTRY_VERIFY(!w.file->entries.contains(kKey));
}

void ContinueWatchingTest::resumeOpens() {
    // The stored source with a URL or key: the player, from the position.
    WatchProgress e = entryOf("ep-1", 45000, 100000);
    e.contentKind = QStringLiteral("xMovie");
    e.episodeId = QStringLiteral("ep-1");
    e.episodeNumber = 1;
    // The kind text, source JSON and position of the entry are turned back into player arguments,
    // so these checks also cover reading what the save wrote as text.
    ResumeAction action = resume(e);
    QCOMPARE(action.target, ResumeAction::Target::Player);
    QCOMPARE(action.startPositionMs, qint64(45000));
    QCOMPARE(action.player.kind, MediaKind::XMovie);
    QCOMPARE(action.player.source, (VideoSource{"HD", "direct", "1080p", "https://cdn/ep-1", false}));
    QCOMPARE(action.player.episodeId, std::optional<QString>("ep-1"));
    QCOMPARE(action.player.contentId, QStringLiteral("ep-1"));

    // Otherwise the detail page by slug, else nothing.
    struct Case {
        const char *name;
        std::optional<Json> source;
        std::optional<QString> slug;
        ResumeAction::Target target;
    };
    // The player needs a readable source with a URL or key. A label of 5 makes the whole source
    // unreadable although its urlOrKey is present, so that row falls back to the slug. An empty
    // slug counts as none, and a source holding only urlOrKey is enough without any slug.
    const QList<Case> cases = {
        {"no source", std::nullopt, "dune", ResumeAction::Target::Detail},
        {"source without url", Json{{"label", "x"}}, "dune", ResumeAction::Target::Detail},
        {"unreadable source", Json{{"label", 5}, {"urlOrKey", "u"}}, "dune", ResumeAction::Target::Detail},
        {"no source, empty slug", std::nullopt, QString(), ResumeAction::Target::Nothing},
        {"neither", std::nullopt, std::nullopt, ResumeAction::Target::Nothing},
        {"source without slug", Json{{"urlOrKey", "u"}}, std::nullopt, ResumeAction::Target::Player},
    };
    for (const Case &c : cases) {
        WatchProgress entry = entryOf("f");
        entry.videoSource = c.source;
        entry.slug = c.slug;
        // Capitalised, unlike "movie" and "xMovie" elsewhere, yet it must still be read as
        // MediaKind::Series.
        entry.contentKind = QStringLiteral("Series");
        const ResumeAction a = resume(entry);
        QVERIFY2(a.target == c.target, c.name);
        if (a.target == ResumeAction::Target::Detail) {
            QCOMPARE(a.slug, QStringLiteral("dune"));
            QCOMPARE(a.kind, MediaKind::Series);
            QCOMPARE(a.title, QStringLiteral("Stored f"));
        }
    }
}

void ContinueWatchingTest::cardDetailLine() {
    struct Case {
        std::optional<qint64> number;
        std::optional<QString> episodeTitle;
        bool adult;
        bool premium;
        QString line;
    };
    // Parts that are absent leave no stray separator. Titles are trimmed, so "  Pilot " shows as
    // "Pilot" and a blank one is dropped. An episode number of 0 hides the title as well: that row
    // shows only "Premium".
    const QList<Case> cases = {
        {std::nullopt, std::nullopt, false, false, ""},
        {2, QStringLiteral("  Pilot "), false, false, "Episode 2 • Pilot"},
        {2, QStringLiteral("   "), true, false, "Episode 2 • 18+"},
        {0, QStringLiteral("Pilot"), false, true, "Premium"},
        {std::nullopt, std::nullopt, true, true, "18+ • Premium"},
    };
    for (const Case &c : cases) {
        WatchProgress e = entryOf("f");
        e.episodeNumber = c.number;
        e.episodeTitle = c.episodeTitle;
        e.isAdult = c.adult;
        e.isPremium = c.premium;
        QCOMPARE(resumeCardDetail(e), c.line);
    }
}

// The guiless main creates a QCoreApplication, which supplies the event loop the polling checks
// need without requiring a display.
QTEST_GUILESS_MAIN(ContinueWatchingTest)
#include "tst_continue_watching.moc"
