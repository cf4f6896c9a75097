/*
 * Feeds literal JSON to the catalog readers and compares the resulting structs, or the refusal,
 * with what is expected. Summary readers are chosen by a text in the table row, and their results
 * are rendered back to JSON so that a row can name just the fields it cares about. Two outcomes
 * are kept apart throughout: an unusable item is dropped as an empty optional, while a value of
 * the wrong JSON type throws JsonTypeError. The remaining tests call the detail, episode, source,
 * cast, live, DRM and actor readers directly. The tests share no state, so each can run alone.
 */
#include "catalog/model/ContentReaders.h"

#include <QTest>

using namespace kivo;
using namespace kivo::catalog;

namespace {

// A typo in a literal stops the whole run here. It must not turn into an exception or an empty
// result, because some tests expect exactly those from a reader and would pass for the wrong
// reason.
Json parse(const QString &text) {
    auto value = json::parse(text);
    if (!value)
        qFatal("bad test JSON: %s", qPrintable(text));
    return *value;
}

// Absent text becomes JSON null, so a row can demand absence with "slug":null. Empty text stays ""
// and is not confused with it.
Json opt(const std::optional<QString> &v) { return v ? Json(json::fromQString(*v)) : Json(nullptr); }

// Every field of a summary, so that table rows can state the ones they check.
Json render(const ContentSummary &s) {
    // Stays null for a summary without match data. Rows compare this key as one value, so a row
    // that names "match" has to list all six of its fields, the null ones included.
    Json match = nullptr;
    if (s.match) {
        // The time goes through formatIsoDateTime, which adds milliseconds: a row that reads
        // "2024-05-01T18:30:00Z" has to expect "2024-05-01T18:30:00.000Z".
        match = Json{{"leagueTitle", opt(s.match->leagueTitle)},
                     {"homeTeamTitle", opt(s.match->homeTeamTitle)},
                     {"awayTeamTitle", opt(s.match->awayTeamTitle)},
                     {"homeTeamLogo", opt(s.match->homeTeamLogo)},
                     {"awayTeamLogo", opt(s.match->awayTeamLogo)},
                     {"matchTime", s.match->matchTime ? Json(json::fromQString(formatIsoDateTime(*s.match->matchTime)))
                                                      : Json(nullptr)}};
    }
    // A key used in a row's expected column must be one of these, since readsSummaries looks each
    // of them up here. A field added to the summary needs an entry before rows can check it.
    return Json{{"id", json::fromQString(s.id)},
                {"title", json::fromQString(s.title)},
                {"kind", json::fromQString(mediaKindName(s.kind))},
                {"slug", opt(s.slug)},
                {"posterUrl", opt(s.posterUrl)},
                {"wideImageUrl", opt(s.wideImageUrl)},
                {"rating", opt(s.rating)},
                {"year", opt(s.year)},
                {"isPremium", s.isPremium},
                {"isAdult", s.isAdult},
                {"resolution", opt(s.resolution)},
                {"match", match}};
}

// Runs the summary reader named in a table row.
std::optional<ContentSummary> readSummary(const QString &reader, const Json &object) {
    // The part after the colon stands for the reader's extra argument: the kind for library and
    // home, the adult flag for search and filmography. The watch later reader takes none, as the
    // entry itself carries its model.
    if (reader == "library:movie")
        return readLibraryItem(object, MediaKind::Movie);
    if (reader == "library:xMovie")
        return readLibraryItem(object, MediaKind::XMovie);
    if (reader == "search")
        return readSearchItem(object, false);
    if (reader == "search:adult")
        return readSearchItem(object, true);
    if (reader == "filmography")
        return readFilmographyItem(object, false);
    if (reader == "filmography:adultDefault")
        return readFilmographyItem(object, true);
    if (reader == "watchLater")
        return readWatchLaterEntry(object);
    if (reader == "home:live")
        return readHomeItem(object, MediaKind::Live);
    if (reader == "home:movie")
        return readHomeItem(object, MediaKind::Movie);
    if (reader == "home:series")
        return readHomeItem(object, MediaKind::Series);
    if (reader == "home:unknown")
        return readHomeItem(object, MediaKind::Unknown);
    // A misspelt reader name in a row ends the run. qFatal does not return, so no value is needed
    // after it.
    qFatal("unknown reader %s", qPrintable(reader));
}

} // namespace

// Qt Test runs a slot once per row of the table that its "_data" partner fills, and once if it has
// no partner. Renaming a test means renaming both slots, or the table is no longer found.
class ContentReadersTest : public QObject {
    Q_OBJECT
private slots:
    void parsesMediaKind_data();
    void parsesMediaKind();
    void readsSummaries_data();
    void readsSummaries();
    void summaryFormatErrorsFailTheResponse_data();
    void summaryFormatErrorsFailTheResponse();
    void readsSummaryFromDetail();
    void readsDetail();
    void adultDetailKeepsOnlyDirectSources();
    void detailFormatErrors_data();
    void detailFormatErrors();
    void readsEpisodeImageInKeyOrder_data();
    void readsEpisodeImageInKeyOrder();
    void readsVideoSourceForms();
    void readsCastMembers_data();
    void readsCastMembers();
    void readsLiveEvents();
    void readsDrmKeys_data();
    void readsDrmKeys();
    void readsActorProfiles();
    void listsKeepOrderAndDropItems();
};

// Matching ignores case and accepts a few aliases: "Match" is Live, "Serie" is Series, "X-Movie"
// is XMovie. Text that fits none of them gives Unknown instead of an error.
void ContentReadersTest::parsesMediaKind_data() {
    QTest::addColumn<QString>("text");
    // Separates an absent text from an empty one, which the text column alone can't express. Both
    // are expected to give Unknown.
    QTest::addColumn<bool>("present");
    // QFETCH finds a column by its name and needs exactly this type, so a column and its QFETCH
    // have to change together.
    QTest::addColumn<MediaKind>("kind");
    // clang-format off
    QTest::newRow("live") << "live" << true << MediaKind::Live;
    QTest::newRow("LIVE") << "LIVE" << true << MediaKind::Live;
    QTest::newRow("match") << "Match" << true << MediaKind::Live;
    QTest::newRow("Movie") << "Movie" << true << MediaKind::Movie;
    QTest::newRow("serie") << "Serie" << true << MediaKind::Series;
    QTest::newRow("series") << "series" << true << MediaKind::Series;
    QTest::newRow("XMovie") << "XMovie" << true << MediaKind::XMovie;
    QTest::newRow("xMovie") << "xMovie" << true << MediaKind::XMovie;
    QTest::newRow("X-Movie") << "X-Movie" << true << MediaKind::XMovie;
    QTest::newRow("x-MOVIE") << "x-MOVIE" << true << MediaKind::XMovie;
    // Blanks are not trimmed, so one stray space is enough to lose the kind.
    QTest::newRow("leading blank") << " movie" << true << MediaKind::Unknown;
    QTest::newRow("trailing blank") << "series " << true << MediaKind::Unknown;
    QTest::newRow("plural") << "movies" << true << MediaKind::Unknown;
    QTest::newRow("empty") << "" << true << MediaKind::Unknown;
    QTest::newRow("no text") << "" << false << MediaKind::Unknown;
    // clang-format on
}

void ContentReadersTest::parsesMediaKind() {
    QFETCH(QString, text);
    QFETCH(bool, present);
    QFETCH(MediaKind, kind);
    // With present false the text column is ignored and the parser receives an empty optional.
    QCOMPARE(parseMediaKind(present ? std::optional(text) : std::nullopt), kind);
    // Every kind's name reads back as itself.
    QCOMPARE(parseMediaKind(mediaKindName(kind)), kind);
}

// The expected column lists a subset of render's keys, and fields left out are not checked. A slug
// in a search or filmography row is often there just to keep the item from being dropped.
void ContentReadersTest::readsSummaries_data() {
    QTest::addColumn<QString>("reader");
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("expected"); // the fields to check, or "dropped"

    // Identifiers.
    // clang-format off
    QTest::newRow("library reads _id only") << "library:movie" << R"({"_id":null,"id":"a1"})" << R"({"id":""})";
    // A null "_id" counts as absent, so the reader moves on to "id". The library reader in the row
    // above never looks at "id" and ends with an empty identifier.
    QTest::newRow("search falls back to id") << "search" << R"({"_id":null,"id":"a1","slug":"s"})" << R"({"id":"a1"})";
    QTest::newRow("search prefers _id") << "search" << R"({"_id":"x","id":"a1","slug":"s"})" << R"({"id":"x"})";
    // Home items need an identifier but no slug, unlike search and filmography items.
    QTest::newRow("home falls back to id") << "home:movie" << R"({"id":"h1"})" << R"({"id":"h1"})";

    // Defaults.
    QTest::newRow("library defaults") << "library:movie" << "{}" << R"({"id":"","title":"Untitled","kind":"movie","slug":null,"posterUrl":null,"wideImageUrl":null, "rating":null,"year":null,"isPremium":false,"isAdult":false,"resolution":null,"match":null})";
    QTest::newRow("null title, search") << "search" << R"({"title":null,"slug":"s"})" << R"({"title":"Untitled"})";
    QTest::newRow("null title, filmography") << "filmography" << R"({"title":null,"slug":"s"})" << R"({"title":"Untitled"})";
    QTest::newRow("null title, watch later") << "watchLater" << R"({"item":{"_id":"w"}})" << R"({"title":"Untitled"})";
    QTest::newRow("null title, home movie") << "home:movie" << R"({"_id":"h","title":null})" << R"({"title":"Untitled"})";
    // Live items have their own default title, "Live", where the other kinds use "Untitled".
    QTest::newRow("null title, home live") << "home:live" << R"({"_id":"h","title":null})" << R"({"title":"Live"})";
    // The default replaces a null or absent title only; an empty text was sent on purpose as far
    // as the reader can tell, and stays.
    QTest::newRow("empty title kept") << "library:movie" << R"({"title":""})" << R"({"title":""})";

    // Text coercion.
    QTest::newRow("numbers as text") << "library:movie" << R"({"rating":7.5,"year":2021,"resolution":1080})" << R"({"rating":"7.5","year":"2021","resolution":"1080"})";
    // The JSON type decides the text: the fraction 8.0 keeps its ".0", while the integer 9 in a
    // watch later row below becomes "9". Booleans are turned into text as well.
    QTest::newRow("whole fraction keeps .0") << "library:movie" << R"({"rating":8.0,"year":-12,"resolution":true})" << R"({"rating":"8.0","year":"-12","resolution":"true"})";
    QTest::newRow("texts as they are") << "search" << R"({"rating":"PG","year":"1999","resolution":"4K","slug":"s"})" << R"({"rating":"PG","year":"1999","resolution":"4K"})";
    // Resolution is left out of this row because the home reader does not coerce it; a number
    // there is a format error.
    QTest::newRow("home coerces rating and year") << "home:series" << R"({"_id":"h","rating":6.25,"year":2020})" << R"({"rating":"6.25","year":"2020","kind":"series"})";

    // Images, first present wins.
    QTest::newRow("library cover after null poster") << "library:movie" << R"({"posterUrl":null,"coverUrl":"c","logo":"l"})" << R"({"posterUrl":"c"})";
    // The logo fills in for the poster but not for the wide image, which stays null.
    QTest::newRow("library logo last") << "library:movie" << R"({"logo":"l"})" << R"({"posterUrl":"l","wideImageUrl":null})";
    QTest::newRow("filmography poster only") << "filmography" << R"({"coverUrl":"c","slug":"s"})" << R"({"posterUrl":null})";
    QTest::newRow("home movie has no logo fallback") << "home:movie" << R"({"_id":"h","logo":"l"})" << R"({"posterUrl":null})";
    QTest::newRow("home movie cover") << "home:movie" << R"({"_id":"h","coverUrl":"c"})" << R"({"posterUrl":"c"})";
    // The flags hold values of the wrong type on purpose. If the reader touched them it would
    // throw, so the row passing shows that they are skipped for an unknown kind, as is the cover.
    QTest::newRow("home unknown poster only") << "home:unknown" << R"({"_id":"h","coverUrl":"c","posterUrl":"p","slug":"s","isPremium":"not read","isAdult":1})" << R"({"posterUrl":"p","slug":"s","kind":"unknown","isPremium":false,"isAdult":false,"rating":null})";

    // Kinds and adult flags.
    QTest::newRow("library ignores isSeries") << "library:movie" << R"({"isSeries":"not read","isAdult":true})" << R"({"kind":"movie","isAdult":true})";
    // The kind comes from the list that was asked for, but the adult flag comes from the item
    // alone. An item of the adult list without a flag is therefore not marked adult.
    QTest::newRow("library adult list") << "library:xMovie" << "{}" << R"({"kind":"xMovie","isAdult":false})";
    QTest::newRow("search series") << "search" << R"({"isSeries":true,"slug":"s"})" << R"({"kind":"series","isAdult":false})";
    // The search mode overrides the item's own flag: "isAdult":false still gives true.
    QTest::newRow("adult search is always adult") << "search:adult" << R"({"isAdult":false,"slug":"s"})" << R"({"kind":"xMovie","isAdult":true})";
    // The series flag takes precedence over the adult kind, so the result is series and not
    // xMovie.
    QTest::newRow("adult search series") << "search:adult" << R"({"isSeries":true,"slug":"s"})" << R"({"kind":"series"})";
    QTest::newRow("filmography defaults adult on adult page") << "filmography:adultDefault" << R"({"slug":"s"})" << R"({"kind":"movie","isAdult":true})";
    // The page's adult setting is a default for items without a flag; an explicit false beats it.
    QTest::newRow("filmography own flag wins") << "filmography:adultDefault" << R"({"slug":"s","isAdult":false,"isSeries":true})" << R"({"kind":"series","isAdult":false})";

    // Dropped items.
    QTest::newRow("search without slug") << "search" << R"({"_id":"a"})" << "dropped";
    // An empty slug is as good as none here, whereas an empty title is kept.
    QTest::newRow("search with empty slug") << "search" << R"({"_id":"a","slug":""})" << "dropped";
    QTest::newRow("filmography without slug") << "filmography" << R"({"_id":"a","slug":null})" << "dropped";
    QTest::newRow("home without ids") << "home:movie" << R"({"_id":null,"title":"t"})" << "dropped";
    // An item that is not an object drops the entry without an error. Wrong types inside an item
    // object do throw, as the format error table shows.
    QTest::newRow("watch later item is text") << "watchLater" << R"({"item":"abc","onModel":"Movie"})" << "dropped";
    QTest::newRow("watch later item missing") << "watchLater" << R"({"onModel":"Movie"})" << "dropped";
    QTest::newRow("watch later item without ids") << "watchLater" << R"({"item":{"title":"t"}})" << "dropped";

    // Watch later.
    QTest::newRow("watch later Serie") << "watchLater" << R"({"onModel":"Serie","item":{"_id":"w","title":"T","logo":"l","rating":9}})" << R"({"id":"w","title":"T","kind":"series","posterUrl":"l","rating":"9"})";
    // The model text decides the kind when it is recognised. Otherwise the item's isSeries flag
    // chooses between movie and series.
    QTest::newRow("watch later unknown model, not series") << "watchLater" << R"({"onModel":"Documentary","item":{"id":"w","isSeries":false}})" << R"({"id":"w","kind":"movie"})";
    QTest::newRow("watch later unknown model, series") << "watchLater" << R"({"item":{"id":"w","isSeries":true,"isAdult":true}})" << R"({"kind":"series","isAdult":true})";
    // The model is recognised here, so isSeries is not consulted and the kind stays xMovie.
    QTest::newRow("watch later adult model") << "watchLater" << R"({"onModel":"XMovie","item":{"_id":"w","isSeries":true}})" << R"({"kind":"xMovie"})";
    // Title and slug beside "item" belong to the entry and must not leak into the summary.
    QTest::newRow("watch later keys from the item only") << "watchLater" << R"({"title":"outer","slug":"outer","item":{"_id":"w"}})" << R"({"title":"Untitled","slug":null})";

    // Home live items.
    QTest::newRow("home live item") << "home:live" << R"({"_id":"e1","logo":"l.png","slug":"ignored","posterUrl":"ignored","isAdult":true,"isPremium":true, "resolution":"HD","leagueTitle":"League","homeTeamTitle":"H","awayTeamTitle":"A", "homeTeamLogo":"h.png","awayTeamLogo":"a.png","matchTime":"2024-05-01T18:30:00Z"})" << R"({"id":"e1","title":"Live","kind":"live","wideImageUrl":"l.png","posterUrl":null,"slug":null, "isAdult":false,"isPremium":true,"resolution":"HD", "match":{"leagueTitle":"League","homeTeamTitle":"H","awayTeamTitle":"A","homeTeamLogo":"h.png", "awayTeamLogo":"a.png","matchTime":"2024-05-01T18:30:00.000Z"}})";
    // A time that can't be parsed becomes null without an error, and a live item carries a match
    // object even when every field in it is null.
    QTest::newRow("home live unparseable time") << "home:live" << R"({"id":"e1","matchTime":"soon"})" << R"({"match":{"leagueTitle":null,"homeTeamTitle":null,"awayTeamTitle":null,"homeTeamLogo":null, "awayTeamLogo":null,"matchTime":null}})";
    // clang-format on
}

void ContentReadersTest::readsSummaries() {
    QFETCH(QString, reader);
    QFETCH(QString, input);
    QFETCH(QString, expected);
    // The reader runs before the expected column is looked at, so an unexpected exception fails
    // dropped rows as well.
    const auto summary = readSummary(reader, parse(input));
    if (expected == "dropped") {
        // The description may be evaluated even when the check passes, so an empty summary must
        // not be dereferenced to build it.
        QVERIFY2(!summary, summary ? render(*summary).dump().c_str() : "");
        // "dropped" is a marker and not JSON; going on to parse it would stop the run.
        return;
    }
    QVERIFY(summary);
    const Json actual = render(*summary);
    const Json wanted = parse(expected);
    // The loop goes over the wanted keys, not the actual ones. With {"id":"x"} only the identifier
    // is compared, and an expected value of {} would check nothing beyond the item being kept.
    for (const auto &[key, value] : wanted.items())
        QVERIFY2(actual.at(key) == value, (key + ": " + actual.at(key).dump() + " != " + value.dump()).c_str());
}

// Each row puts a value of the wrong type under a key that its reader does read. The reader has to
// throw and must not fall back to a default or drop the item.
void ContentReadersTest::summaryFormatErrorsFailTheResponse_data() {
    QTest::addColumn<QString>("reader");
    QTest::addColumn<QString>("input");
    // clang-format off
    QTest::newRow("flag holding text") << "library:movie" << R"({"isPremium":"yes"})";
    // Titles are not coerced, in contrast to rating, year and resolution in a library item.
    QTest::newRow("title number") << "library:movie" << R"({"title":5})";
    QTest::newRow("_id number") << "library:movie" << R"({"_id":5})";
    // Fallback depends on presence, not on type. "_id" is present, so its number is an error
    // although "id" holds usable text.
    QTest::newRow("search _id number, id text") << "search" << R"({"_id":5,"id":"a","slug":"s"})";
    QTest::newRow("first image key not text") << "library:movie" << R"({"posterUrl":5,"coverUrl":"c"})";
    // Coercion to text covers numbers and booleans; objects and lists are errors.
    QTest::newRow("coerced key holding an object") << "library:movie" << R"({"rating":{"value":5}})";
    QTest::newRow("coerced key holding a list") << "search" << R"({"year":[2020],"slug":"s"})";
    QTest::newRow("search isSeries text") << "search" << R"({"isSeries":"true","slug":"s"})";
    // Without a slug this item would be dropped, but the flag is read first and throws. Checking
    // the slug earlier in the reader would change this outcome.
    QTest::newRow("fails before slug drop") << "search" << R"({"isAdult":"no"})";
    QTest::newRow("filmography before slug drop") << "filmography" << R"({"title":false})";
    // The same number is accepted as "1080" by the library reader. Home items require text.
    QTest::newRow("home resolution number") << "home:movie" << R"({"_id":"h","resolution":1080})";
    QTest::newRow("home live resolution number") << "home:live" << R"({"_id":"h","resolution":1080})";
    QTest::newRow("home _id number") << "home:movie" << R"({"_id":7})";
    // A time must be text. Text that is no date gives null, but a number is an error, even one
    // that could be taken for a timestamp.
    QTest::newRow("home live time number") << "home:live" << R"({"_id":"h","matchTime":1714588200})";
    QTest::newRow("watch later onModel number") << "watchLater" << R"({"onModel":3,"item":{"_id":"w"}})";
    QTest::newRow("watch later item flag") << "watchLater" << R"({"item":{"_id":"w","isPremium":"1"}})";
    QTest::newRow("not an object") << "library:movie" << R"(["x"])";
    // clang-format on
}

void ContentReadersTest::summaryFormatErrorsFailTheResponse() {
    QFETCH(QString, reader);
    QFETCH(QString, input);
    // A parse failure would end the run and not throw, so the exception caught here can only come
    // from the reader.
    QVERIFY_THROWS_EXCEPTION(JsonTypeError, readSummary(reader, parse(input)));
}

void ContentReadersTest::readsSummaryFromDetail() {
    // The null poster makes the backdrop fallback visible, and isSeries is set against a requested
    // kind of XMovie to show which of the two wins.
    const Json object = parse(R"({"_id":"d1","title":"T","slug":"t","posterUrl":null,"backdropUrl":"b.jpg",
        "rating":7,"year":2001,"isPremium":true,"isAdult":true,"resolution":"4K","isSeries":true})");
    const ContentSummary s = summaryFromDetail(readContentDetail(object, MediaKind::XMovie));
    // Fields not assigned below keep their defaults, so match is expected to be unset.
    ContentSummary expected;
    expected.id = "d1";
    expected.title = "T";
    expected.kind = MediaKind::Series;
    expected.slug = "t";
    expected.posterUrl = "b.jpg"; // no poster: the backdrop stands in
    expected.wideImageUrl = "b.jpg";
    expected.rating = "7";
    expected.year = "2001";
    expected.isPremium = true;
    expected.isAdult = true;
    expected.resolution = "4K";
    QCOMPARE(s, expected);

    // The fallback runs one way: the backdrop can stand in for the poster, but a poster alone
    // leaves the wide image empty.
    ContentDetail withPoster;
    withPoster.posterUrl = "p.jpg";
    QCOMPARE(summaryFromDetail(withPoster).posterUrl, std::optional<QString>("p.jpg"));
    QCOMPARE(summaryFromDetail(withPoster).wideImageUrl, std::nullopt);
}

void ContentReadersTest::readsDetail() {
    // An empty object is a valid detail. It takes the requested kind and default texts, and its
    // lists are empty.
    const ContentDetail empty = readContentDetail(parse("{}"), MediaKind::Movie);
    QCOMPARE(empty.id, QString());
    QCOMPARE(empty.title, "Untitled");
    QCOMPARE(empty.kind, MediaKind::Movie);
    QVERIFY(empty.videoSources.empty() && empty.seasons.empty() && empty.cast.empty());
    // An unknown duration is absent, not 0, so callers can tell the two apart.
    QCOMPARE(empty.durationInMinutes, std::nullopt);

    // The lists mix filled entries with {} to show the defaults of nested objects. Several numbers
    // stand where text is wanted (year, resolution, quality) to exercise coercion below the top
    // level too.
    const ContentDetail d = readContentDetail(parse(R"({
        "_id":"c1","title":"Show","slug":"show","description":"About","posterUrl":"p","backdropUrl":"b",
        "year":2019,"durationInMinutes":95.9,"isPremium":true,"rating":8.0,"resolution":2160,
        "status":"published","views":"many",
        "videoSources":[{"label":"Main","provider":"vidhost","quality":720,"url_or_key":"k1","isDownloadable":true},{}],
        "subtitleTracks":[{"_id":"s","language":"en","label":"English","url":"u","format":"vtt","isDefault":true},{}],
        "seasons":[{"_id":"s1","seasonNumber":2.0,"title":"Two","episodes":[{"_id":"e1","episodeNumber":3}]},
                   {"_id":"s2"}],
        "cast":[{"name":"N"}]})"),
                                              MediaKind::Movie);
    QCOMPARE(d.id, "c1");
    QCOMPARE(d.year, std::optional<QString>("2019"));
    // The fraction is cut off, not rounded: 95.9 gives 95.
    QCOMPARE(d.durationInMinutes, std::optional<qint64>(95));
    QCOMPARE(d.rating, std::optional<QString>("8.0"));
    QCOMPARE(d.resolution, std::optional<QString>("2160"));
    QCOMPARE(d.videoSources.size(), 2u);
    QCOMPARE(d.videoSources[0], (VideoSource{"Main", "vidhost", "720", "k1", true}));
    // An empty source object is kept and filled with defaults, so it counts towards the size
    // above. Its quality is empty text here, where the local form uses "auto".
    QCOMPARE(d.videoSources[1], (VideoSource{"Source", "direct", "", "", false}));
    QCOMPARE(d.subtitleTracks.size(), 2u);
    QCOMPARE(d.seasons.size(), 2u);
    // Sent as 2.0, which is accepted as the integer 2.
    QCOMPARE(d.seasons[0].seasonNumber, 2);
    QCOMPARE(d.seasons[0].episodes.size(), 1u);
    QCOMPARE(d.seasons[0].episodes[0].episodeNumber, 3);
    QCOMPARE(d.seasons[0].episodes[0].title, "Episode");
    QVERIFY(d.seasons[1].episodes.empty()); // fetched separately
    // A season without a number gets 0, unlike the duration, which would be absent.
    QCOMPARE(d.seasons[1].seasonNumber, 0);
    QCOMPARE(d.cast.size(), 1u);

    // Integers: a string is no duration, fractions truncate toward zero.
    QCOMPARE(readContentDetail(parse(R"({"durationInMinutes":"95"})"), MediaKind::Movie).durationInMinutes,
             std::nullopt);
    QCOMPARE(readContentDetail(parse(R"({"durationInMinutes":95})"), MediaKind::Movie).durationInMinutes,
             std::optional<qint64>(95));
    // Truncation toward zero gives -2; rounding down would give -3.
    QCOMPARE(readContentDetail(parse(R"({"durationInMinutes":-2.5})"), MediaKind::Movie).durationInMinutes,
             std::optional<qint64>(-2));
    // 1e30 does not fit in 64 bits and is clamped to the largest value. A plain cast of such a
    // double would be undefined behaviour in C++.
    QCOMPARE(readContentDetail(parse(R"({"durationInMinutes":1e30})"), MediaKind::Movie).durationInMinutes,
             std::optional<qint64>(std::numeric_limits<qint64>::max()));
}

void ContentReadersTest::adultDetailKeepsOnlyDirectSources() {
    // A fragment without the outer braces, so the cases below can put other keys in front of it.
    // The providers cover a different case, another provider, the exact text and none at all.
    const QString sources =
        R"("videoSources":[{"provider":"Direct","label":"a"},{"provider":"vidhost","label":"b"},{"provider":"direct","label":"c"},{"label":"d"}])";
    // Reduces a detail to its source labels, so one comparison checks both which sources are left
    // and their order.
    const auto labels = [](const ContentDetail &d) {
        QStringList out;
        for (const auto &s : d.videoSources)
            out << s.label;
        return out;
    };
    // "b" is the only source with another provider and is removed; "a" survives because the
    // comparison ignores case.
    const ContentDetail adult = readContentDetail(parse("{" + sources + "}"), MediaKind::XMovie);
    QCOMPARE(adult.kind, MediaKind::XMovie);
    QCOMPARE(labels(adult), QStringList({"a", "c", "d"})); // a missing provider is "direct"

    // The filter follows the resulting kind, not the requested one. isSeries turns XMovie into
    // Series, so "b" stays although the request was for an adult title.
    const ContentDetail adultSeries =
        readContentDetail(parse(R"({"isSeries":true,)" + sources + "}"), MediaKind::XMovie);
    QCOMPARE(adultSeries.kind, MediaKind::Series);
    QCOMPARE(labels(adultSeries), QStringList({"a", "b", "c", "d"}));

    // The same sources under a regular kind come through unfiltered.
    QCOMPARE(labels(readContentDetail(parse("{" + sources + "}"), MediaKind::Movie)),
             QStringList({"a", "b", "c", "d"}));
}

// One wrong value at any depth fails the whole detail; the offending source, season or cast member
// is not skipped.
void ContentReadersTest::detailFormatErrors_data() {
    QTest::addColumn<QString>("input");
    // clang-format off
    QTest::newRow("status number") << R"({"status":1})";
    QTest::newRow("isSeries text") << R"({"isSeries":"yes"})";
    QTest::newRow("sources not a list") << R"({"videoSources":{"provider":"direct"}})";
    // List entries must be objects. An empty object is accepted with defaults, but a bare address
    // is an error.
    QTest::newRow("source not an object") << R"({"videoSources":["https://x"]})";
    QTest::newRow("source url number") << R"({"videoSources":[{"url_or_key":5}]})";
    // Quality is coerced, so 720 would be fine, but an object can't become text.
    QTest::newRow("source quality object") << R"({"videoSources":[{"quality":{}}]})";
    QTest::newRow("subtitle isDefault text") << R"({"subtitleTracks":[{"isDefault":"yes"}]})";
    QTest::newRow("subtitle language number") << R"({"subtitleTracks":[{"language":1}]})";
    QTest::newRow("season title number") << R"({"seasons":[{"title":2}]})";
    // The type is checked, not the content: a release date of "not a date" is accepted in the
    // episode image table.
    QTest::newRow("episode release date number") << R"({"seasons":[{"episodes":[{"releaseDate":20240101}]}]})";
    QTest::newRow("episode description list") << R"({"seasons":[{"episodes":[{"description":[]}]}]})";
    QTest::newRow("cast name number") << R"({"cast":[{"name":3}]})";
    // The nested actor's "_id" is type checked even though the cast member that results does not
    // carry it.
    QTest::newRow("cast actor _id number") << R"({"cast":[{"actor":{"_id":3}}]})";
    // clang-format on
}

void ContentReadersTest::detailFormatErrors() {
    QFETCH(QString, input);
    QVERIFY_THROWS_EXCEPTION(JsonTypeError, readContentDetail(parse(input), MediaKind::Movie));
}

// Most rows hold two keys with the preferred one written second, so a reader that took the first
// key in the text would fail.
void ContentReadersTest::readsEpisodeImageInKeyOrder_data() {
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("image"); // "-" for none
    // clang-format off
    QTest::newRow("poster first") << R"({"image":"i","posterUrl":"p"})" << "p";
    QTest::newRow("stillPath before image") << R"({"image":"i","stillPath":"s"})" << "s";
    // Null counts as absent, so the search goes on to "thumbnail", which in turn comes before the
    // cover.
    QTest::newRow("null skipped") << R"({"thumbnailUrl":null,"thumbnail":"t","coverUrl":"c"})" << "t";
    QTest::newRow("stillUrl before stillPath") << R"({"stillPath":"sp","stillUrl":"su"})" << "su";
    QTest::newRow("imageUrl before image") << R"({"image":"i","imageUrl":"iu"})" << "iu";
    QTest::newRow("cover last") << R"({"coverUrl":"c"})" << "c";
    QTest::newRow("none") << R"({"releaseDate":"not a date"})" << "-";
    // clang-format on
}

void ContentReadersTest::readsEpisodeImageInKeyOrder() {
    QFETCH(QString, input);
    QFETCH(QString, image);
    const Episode e = readEpisode(parse(input));
    // The marker stands for an empty optional; no row uses "-" as a real image.
    QCOMPARE(e.imageUrl.value_or("-"), image);
    // The first present image key must be text, even when a later one is.
    QVERIFY_THROWS_EXCEPTION(JsonTypeError, readEpisode(parse(R"({"thumbnail":7,"image":"i"})")));
}

void ContentReadersTest::readsVideoSourceForms() {
    // The two forms differ in their defaults: the local one uses "Stream" and "auto", the server
    // one "Source" and an empty quality.
    QCOMPARE(readLocalVideoSource(parse("{}")), (VideoSource{"Stream", "direct", "auto", "", false}));
    QCOMPARE(readServerVideoSource(parse("{}")), (VideoSource{"Source", "direct", "", "", false}));
    // The two forms name the URL differently.
    QCOMPARE(readLocalVideoSource(parse(R"({"url_or_key":"a","urlOrKey":"b"})")).urlOrKey, "b");
    // Both keys are present in each call, which shows that a reader takes its own spelling and
    // ignores the other.
    QCOMPARE(readServerVideoSource(parse(R"({"url_or_key":"a","urlOrKey":"b"})")).urlOrKey, "a");
    // The local quality is not coerced.
    QVERIFY_THROWS_EXCEPTION(JsonTypeError, readLocalVideoSource(parse(R"({"quality":720})")));

    // Each value differs from the local reader's default, so a field lost in writing or reading
    // can't go unnoticed.
    const VideoSource source{"HD", "vidhost", "1080p", "key-1", true};
    const Json written = writeLocalVideoSource(source);
    // Comparing the text fixes the key names and their order. Renaming a key would leave sources
    // written earlier unreadable under the new name.
    QCOMPARE(written.dump(),
             R"({"label":"HD","provider":"vidhost","quality":"1080p","urlOrKey":"key-1","isDownloadable":true})");
    // Writing and reading back must give an equal source.
    QCOMPARE(readLocalVideoSource(written), source);
}

// Person data comes from the nested actor if it is an object, otherwise from the element. In the
// first row the actor's null name falls back to the element's "Ada L.", while slug and picture
// still come from the actor.
void ContentReadersTest::readsCastMembers_data() {
    QTest::addColumn<QString>("input");
    QTest::addColumn<CastMember>("expected");
    // clang-format off
    QTest::newRow("nested actor without name") << R"({"actor":{"_id":"p1","name":null,"slug":"ada","profileUrl":"ada.jpg"},"name":"Ada L.", "characterName":"Queen","slug":"elem","profileUrl":"elem.jpg"})" << CastMember{"Ada L.", "Queen", "ada.jpg", "ada"};
    QTest::newRow("nested actor name wins") << R"({"actor":{"name":"Ada"},"name":"Other","characterName":null})" << CastMember{"Ada", std::nullopt, std::nullopt, std::nullopt};
    QTest::newRow("element is the person") << R"({"name":"Bo","slug":"bo","profileUrl":"bo.jpg","characterName":"King"})" << CastMember{"Bo", "King", "bo.jpg", "bo"};
    // A plain reference is ignored without an error and the element supplies the slug. The actor
    // profile reader is stricter and throws when "actor" is text.
    QTest::newRow("actor reference is not an object") << R"({"actor":"p1","slug":"bo"})" << CastMember{"Unknown", std::nullopt, std::nullopt, "bo"};
    QTest::newRow("no names at all") << R"({"actor":{}})" << CastMember{"Unknown", std::nullopt, std::nullopt, std::nullopt};
    // clang-format on
}

void ContentReadersTest::readsCastMembers() {
    QFETCH(QString, input);
    QFETCH(CastMember, expected);
    QCOMPARE(readCastMember(parse(input)), expected);
}

void ContentReadersTest::readsLiveEvents() {
    // The title is left out and the time carries an offset, to show the default title and the
    // conversion. The second link is empty to show the link defaults.
    const LiveEvent e = readLiveEvent(parse(R"({"_id":"l1","logo":"logo.png","isPremium":true,"leagueTitle":"L",
        "homeTeamLogo":"h","awayTeamLogo":"a","matchTime":"2024-05-01T20:00:00+02:00","streamUrl":"https://s",
        "type":"match","homeTeamTitle":"H","awayTeamTitle":"A","isActive":true,
        "streamingLinks":[{"serverName":"Main","url":"https://u","linkType":"hls","resolution":720},{}]})"));
    QCOMPARE(e.id, "l1");
    // This default differs from the "Live" that a home item gets.
    QCOMPARE(e.title, "Live Stream");
    QCOMPARE(e.logoUrl, std::optional<QString>("logo.png"));
    QVERIFY(e.isPremium);
    // 20:00 at +02:00 is 18:00 UTC. QDateTime compares instants, so this checks the moment and not
    // the zone in which it is stored.
    QCOMPARE(e.matchTime, std::optional(QDateTime(QDate(2024, 5, 1), QTime(18, 0), Qt::UTC)));
    QCOMPARE(e.streamUrl, std::optional<QString>("https://s"));
    QCOMPARE(e.streamingLinks.size(), 2u);
    QCOMPARE(e.streamingLinks[0].resolution, std::optional<QString>("720"));
    // An empty link is kept and gets a generated name, an empty URL and the type "direct".
    QCOMPARE(e.streamingLinks[1].serverName, "Server 1");
    QCOMPARE(e.streamingLinks[1].url, QString());
    QCOMPARE(e.streamingLinks[1].linkType, "direct");

    // Unparseable text leaves the time empty and the event is still read; the wrong types below
    // throw.
    QCOMPARE(readLiveEvent(parse(R"({"matchTime":"tonight"})")).matchTime, std::nullopt);
    QVERIFY_THROWS_EXCEPTION(JsonTypeError, readLiveEvent(parse(R"({"isActive":"yes"})")));
    QVERIFY_THROWS_EXCEPTION(JsonTypeError, readLiveEvent(parse(R"({"type":1})")));
    QVERIFY_THROWS_EXCEPTION(JsonTypeError, readLiveEvent(parse(R"({"streamingLinks":[{"url":1}]})")));
}

// The keys may come as an object or as text holding one. Every other form in the table means no
// keys and raises no error, unlike wrong types in a link's other fields.
void ContentReadersTest::readsDrmKeys_data() {
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("keys"); // compact JSON, or "-" for none
    // clang-format off
    QTest::newRow("object") << R"({"drmKeys":{"kid":"key"}})" << R"({"kid":"key"})";
    // The JSON value is text with escaped quotes inside, so the reader has to parse a second time.
    // The result must match that of the row above.
    QTest::newRow("text holding an object") << R"({"drmKeys":"{\"kid\":\"key\"}"})" << R"({"kid":"key"})";
    // The inner text is valid JSON, but a list is not a set of keys.
    QTest::newRow("text holding a list") << R"({"drmKeys":"[1,2]"})" << "-";
    QTest::newRow("text that is not JSON") << R"({"drmKeys":"kid:key"})" << "-";
    QTest::newRow("empty text") << R"({"drmKeys":""})" << "-";
    QTest::newRow("number") << R"({"drmKeys":5})" << "-";
    QTest::newRow("list") << R"({"drmKeys":[{"kid":"key"}]})" << "-";
    QTest::newRow("null") << R"({"drmKeys":null})" << "-";
    // clang-format on
}

void ContentReadersTest::readsDrmKeys() {
    QFETCH(QString, input);
    QFETCH(QString, keys);
    const StreamingLink link = readStreamingLink(parse(input));
    // Both accepted forms are dumped the same way, so the rows can compare compact text.
    QCOMPARE(link.drmKeys ? json::dump(*link.drmKeys) : QString("-"), keys);
}

void ContentReadersTest::readsActorProfiles() {
    // An empty person is no profile.
    QCOMPARE(readActorProfile(parse(R"({"actor":{},"content":[{"slug":"a"}]})"), "ada", false), std::nullopt);
    QCOMPARE(readActorProfile(parse("{}"), "ada", false), std::nullopt);

    // Without "actor" the response is the person; the name defaults to the identifier.
    const auto top = readActorProfile(parse(R"({"name":"Ada","bio":"B","profileUrl":"p","slug":"ada"})"), "ada", false);
    // QVERIFY leaves the test on failure, so the dereferences below are reached only with a
    // profile.
    QVERIFY(top);
    QCOMPARE(top->name, "Ada");
    QCOMPARE(top->bio, std::optional<QString>("B"));
    // The actor object is not empty, so there is a profile; without a name it takes the identifier
    // passed as the second argument.
    QCOMPARE(readActorProfile(parse(R"({"actor":{"_id":"1"}})"), "ada-l", false)->name, "ada-l");

    // Filmography: order kept, items without slug dropped, the adult default
    // from the page or the response.
    const Json response = parse(R"({"actor":{"name":"Ada"},"isAdult":true,"content":[
        {"_id":"1","slug":"one"},{"_id":"2"},{"_id":"3","slug":"three","isAdult":false,"isSeries":true}]})");
    // The page says not adult but the response says adult, and the response is enough to make true
    // the default. "one" takes that default, while "three" has its own false and keeps it.
    const auto regular = readActorProfile(response, "ada", false);
    // "2" has no slug and is gone, so index 1 below is the item with "_id" "3".
    QCOMPARE(regular->filmography.size(), 2u);
    QCOMPARE(regular->filmography[0].id, "1");
    QVERIFY(regular->filmography[0].isAdult);
    QCOMPARE(regular->filmography[0].kind, MediaKind::Movie);
    QCOMPARE(regular->filmography[1].kind, MediaKind::Series);
    QVERIFY(!regular->filmography[1].isAdult);
    // With neither the page nor the response marking it adult, the default is false.
    QVERIFY(!readActorProfile(parse(R"({"name":"A","content":[{"slug":"s"}]})"), "a", false)->filmography[0].isAdult);
    // The reverse of the case above: the page's true holds although the response says false.
    // Either of the two sets the default.
    QVERIFY(readActorProfile(parse(R"({"name":"A","isAdult":false,"content":[{"slug":"s"}]})"), "a", true)
                ->filmography[0]
                .isAdult);

    // Text under "actor" is an error here and is not treated as a missing person.
    QVERIFY_THROWS_EXCEPTION(JsonTypeError, readActorProfile(parse(R"({"actor":"ada"})"), "ada", false));
    QVERIFY_THROWS_EXCEPTION(JsonTypeError, readActorProfile(parse(R"({"name":"A","content":{}})"), "a", false));
    QVERIFY_THROWS_EXCEPTION(JsonTypeError,
                             readActorProfile(parse(R"({"name":"A","content":[{"title":1}]})"), "a", false));
}

// Covers the list helpers, where a dropped item shortens the result but a format error rejects all
// of it.
void ContentReadersTest::listsKeepOrderAndDropItems() {
    const auto items = readLibraryItems(parse(R"([{"_id":"b"},{"_id":"a"},{"_id":"b"}])"), MediaKind::Series);
    QCOMPARE(items.size(), 3u); // no sorting, no deduplication
    QCOMPARE(items[0].id, "b");
    QCOMPARE(items[1].id, "a");
    QCOMPARE(items[2].kind, MediaKind::Series);

    // readEach leaves out the elements for which the callback returns nothing and keeps the rest
    // in order, so "y" moves from index 2 to index 1.
    const auto found = readEach(parse(R"([{"slug":"x"},{"_id":"no slug"},{"slug":"y"}])"),
                                [](const Json &o) { return readSearchItem(o, false); });
    QCOMPARE(found.size(), 2u);
    QCOMPARE(found[1].slug, std::optional<QString>("y"));

    // The first element is fine, but the text after it fails the whole list; no partial result is
    // returned.
    QVERIFY_THROWS_EXCEPTION(JsonTypeError, readLibraryItems(parse(R"([{"_id":"a"}, "b"])"), MediaKind::Movie));
    QVERIFY_THROWS_EXCEPTION(JsonTypeError, readLibraryItems(parse(R"({"_id":"a"})"), MediaKind::Movie));
}

// These tests need no window system, so a core application is enough. The class with Q_OBJECT is
// defined in this source file, which is why the generated moc code has to be included after it.
QTEST_GUILESS_MAIN(ContentReadersTest)
#include "tst_content_readers.moc"
