/*
 * Checks how a watch-progress entry is turned into JSON and back, when it earns a resume card, and
 * what fraction and percent it reports. Entries come from a small builder or from literal JSON
 * text, go through the model's free functions, and are compared with expected values. The slots
 * share no state, so they can run in any order. The tables hold the edge values, with rows just
 * below and exactly at a limit.
 */
#include "catalog/model/WatchProgress.h"

#include <QTest>

using namespace kivo;
using namespace kivo::catalog;

namespace {

// Dereferences the parse result unchecked, so the text passed in must be valid JSON.
Json parse(const char *text) { return *json::parse(QByteArray(text)); }

// Sets only the id, kind and times. Other fields keep their defaults, which is what lets the key
// test see null for the slug, episode number and video source.
WatchProgress entry(qint64 positionMs, qint64 durationMs) {
    WatchProgress e;
    e.contentId = "m1";
    e.contentKind = "movie";
    e.positionMs = positionMs;
    e.durationMs = durationMs;
    return e;
}

} // namespace

class WatchProgressTest : public QObject {
    Q_OBJECT
private slots:
    void writesFifteenKeysInOrder();
    void roundTrips();
    void readsDefaults();
    // Qt Test runs a slot ending in _data to fill the table, then runs the slot of the same name
    // once per row.
    void rejectsWrongTypes_data();
    void rejectsWrongTypes();
    void ignoresVideoSourceThatIsNotAnObject();
    void showsResumeCard_data();
    void showsResumeCard();
    void computesProgress_data();
    void computesProgress();
};

void WatchProgressTest::writesFifteenKeysInOrder() {
    const Json written = writeWatchProgress(entry(1000, 2000));
    QStringList keys;
    for (const auto &[key, value] : written.items())
        keys << QString::fromStdString(key);
    // The list comparison covers order as well as names, so keys sorted by name would fail. Unset
    // optional fields still get a key, with null as the value.
    QCOMPARE(keys, QStringList({"contentId", "title", "contentKind", "slug", "posterUrl", "backdropUrl", "isAdult",
                                "isPremium", "positionMs", "durationMs", "updatedAtMs", "episodeId", "episodeTitle",
                                "episodeNumber", "videoSource"}));
    QVERIFY(written.at("slug").is_null());
    QVERIFY(written.at("episodeNumber").is_null());
    QVERIFY(written.at("videoSource").is_null());
    // The reader refuses fractional numbers for times, so a position written as a float could not
    // be read back.
    QVERIFY(written.at("positionMs").is_number_integer());
}

void WatchProgressTest::roundTrips() {
    WatchProgress e;
    e.contentId = "ep-7";
    e.title = "Show • Episode 3";
    e.contentKind = "series";
    e.slug = "show";
    e.posterUrl = "p.jpg";
    e.backdropUrl = "b.jpg";
    e.isAdult = true;
    e.isPremium = true;
    e.positionMs = 61234;
    e.durationMs = 2700000;
    // Needs more than 32 bits, so a narrowed field would show up in the comparison.
    e.updatedAtMs = 1714588200123;
    e.episodeId = "ep-7";
    e.episodeTitle = "Pilot";
    e.episodeNumber = 3;
    e.videoSource =
        parse(R"({"label":"HD","provider":"direct","quality":"auto","urlOrKey":"https://v","isDownloadable":false})");
    QCOMPARE(readWatchProgress(writeWatchProgress(e)), e);
    // The second trip goes through text as well, which also covers the non-ASCII bullet in the
    // title and the number formatting.
    QCOMPARE(readWatchProgress(*json::parse(json::dump(writeWatchProgress(e)))), e);
}

void WatchProgressTest::readsDefaults() {
    // Two keys are null and the rest are absent; both cases must end in the defaults.
    const WatchProgress e = readWatchProgress(parse(R"({"slug":null,"episodeNumber":null})"));
    QCOMPARE(e.contentId, QString());
    QCOMPARE(e.title, "Untitled");
    QCOMPARE(e.contentKind, "unknown");
    QCOMPARE(e.slug, std::nullopt);
    QCOMPARE(e.positionMs, 0);
    QCOMPARE(e.episodeNumber, std::nullopt);
    QCOMPARE(e.videoSource, std::nullopt);
    QVERIFY(!e.isAdult && !e.isPremium);
}

void WatchProgressTest::rejectsWrongTypes_data() {
    QTest::addColumn<QString>("input");
    // clang-format off
    QTest::newRow("fractional position") << R"({"contentId":"a","positionMs":1.5})";
    // The value is whole, but the decimal point makes it a floating-point number in JSON. The type
    // decides, not the value.
    QTest::newRow("whole fraction duration") << R"({"contentId":"a","durationMs":100.0})";
    QTest::newRow("position as text") << R"({"contentId":"a","positionMs":"1000"})";
    QTest::newRow("fractional update time") << R"({"contentId":"a","updatedAtMs":1.25})";
    QTest::newRow("episode number fraction") << R"({"contentId":"a","episodeNumber":2.5})";
    // This is 2^64 - 1, an integer too large for a signed 64-bit field; it must throw, not wrap
    // round to -1.
    QTest::newRow("episode number too large") << R"({"contentId":"a","episodeNumber":18446744073709551615})";
    QTest::newRow("content id number") << R"({"contentId":7})";
    QTest::newRow("kind number") << R"({"contentId":"a","contentKind":1})";
    QTest::newRow("adult flag as text") << R"({"contentId":"a","isAdult":"true"})";
    QTest::newRow("premium flag as number") << R"({"contentId":"a","isPremium":1})";
    QTest::newRow("episode title number") << R"({"contentId":"a","episodeTitle":5})";
    QTest::newRow("not an object") << R"(["contentId"])";
    // clang-format on
}

void WatchProgressTest::rejectsWrongTypes() {
    QFETCH(QString, input);
    QVERIFY_THROWS_EXCEPTION(JsonTypeError, readWatchProgress(*json::parse(input)));
}

// Unlike the other fields, a video source of the wrong type does not throw: text, an array or a
// number reads as no source.
void WatchProgressTest::ignoresVideoSourceThatIsNotAnObject() {
    for (const char *text : {R"({"videoSource":"https://v"})", R"({"videoSource":[1]})", R"({"videoSource":3})"})
        QCOMPARE(readWatchProgress(parse(text)).videoSource, std::nullopt);
}

void WatchProgressTest::showsResumeCard_data() {
    QTest::addColumn<bool>("present");
    QTest::addColumn<qint64>("positionMs");
    QTest::addColumn<qint64>("durationMs");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("adult");
    QTest::addColumn<bool>("adultAllowed");
    QTest::addColumn<bool>("shown");
    // clang-format off
    QTest::newRow("no entry") << false << qint64(45000) << qint64(100000) << "movie" << false << true << false;
    QTest::newRow("part-way") << true << qint64(45000) << qint64(100000) << "movie" << false << false << true;
    QTest::newRow("just under 30 s") << true << qint64(29999) << qint64(7200000) << "movie" << false << false << false;
    // The lower limit is inclusive and counts time, not share: 30000 of 7200000 ms is only about
    // 0.4 %.
    QTest::newRow("exactly 30 s") << true << qint64(30000) << qint64(7200000) << "movie" << false << false << true;
    // The upper limit is exclusive: 95000 / 100000 is exactly 0.95 and hides the card, while 0.949
    // in the next row still shows it.
    QTest::newRow("at 95 %") << true << qint64(95000) << qint64(100000) << "movie" << false << false << false;
    QTest::newRow("at 94.9 %") << true << qint64(94900) << qint64(100000) << "movie" << false << false << true;
    QTest::newRow("at 99.6 %") << true << qint64(99600) << qint64(100000) << "series" << false << false << false;
    // The position is past 30 s, but without a duration the card stays hidden.
    QTest::newRow("unknown duration") << true << qint64(45000) << qint64(0) << "movie" << false << false << false;
    QTest::newRow("live") << true << qint64(45000) << qint64(100000) << "Live" << false << false << false;
    QTest::newRow("adult, not allowed") << true << qint64(45000) << qint64(100000) << "xMovie" << true << false << false;
    QTest::newRow("adult, allowed") << true << qint64(45000) << qint64(100000) << "xMovie" << true << true << true;
    // clang-format on
}

void WatchProgressTest::showsResumeCard() {
    QFETCH(bool, present);
    QFETCH(qint64, positionMs);
    QFETCH(qint64, durationMs);
    QFETCH(QString, kind);
    QFETCH(bool, adult);
    QFETCH(bool, adultAllowed);
    QFETCH(bool, shown);
    std::optional<WatchProgress> e;
    // For the row without an entry the optional stays empty and its times, kind and adult flag go
    // unused.
    if (present) {
        e = entry(positionMs, durationMs);
        e->contentKind = kind;
        e->isAdult = adult;
    }
    QCOMPARE(showResumeCard(e, adultAllowed), shown);
}

void WatchProgressTest::computesProgress_data() {
    QTest::addColumn<qint64>("positionMs");
    QTest::addColumn<qint64>("durationMs");
    QTest::addColumn<double>("fraction");
    QTest::addColumn<int>("percent");
    // clang-format off
    QTest::newRow("45 %") << qint64(45000) << qint64(100000) << 0.45 << 45;
    // Rounding would give 100 here; the percent is cut down to 99.
    QTest::newRow("99.7 % shows 99") << qint64(99700) << qint64(100000) << 0.997 << 99;
    QTest::newRow("fraction dropped") << qint64(12999) << qint64(100000) << 0.12999 << 12;
    // The fraction is clamped to 1.0, yet the percent stops at 99, so it is not simply the
    // fraction times 100.
    QTest::newRow("past the end") << qint64(150000) << qint64(100000) << 1.0 << 99;
    QTest::newRow("negative position") << qint64(-5) << qint64(100000) << 0.0 << 0;
    QTest::newRow("no duration") << qint64(5000) << qint64(0) << 0.0 << 0;
    QTest::newRow("negative duration") << qint64(5000) << qint64(-1) << 0.0 << 0;
    // clang-format on
}

void WatchProgressTest::computesProgress() {
    QFETCH(qint64, positionMs);
    QFETCH(qint64, durationMs);
    QFETCH(double, fraction);
    QFETCH(int, percent);
    const WatchProgress e = entry(positionMs, durationMs);
    // QCOMPARE allows doubles a tiny relative difference, but an expected 0.0 has to be met
    // exactly.
    QCOMPARE(progressFraction(e), fraction);
    QCOMPARE(watchedPercent(e), percent);
}

QTEST_GUILESS_MAIN(WatchProgressTest)
#include "tst_watch_progress.moc"
