// The catalogue, home and watch-later services against the in-memory
// transport: the exact requests, identifiers kept inside their path segment,
// envelope unwrapping, response shapes that are not failures, and failures
// that propagate.

#include "CatalogWorld.h"
#include "catalog/services/CatalogService.h"
#include "catalog/services/HomeService.h"
#include "catalog/services/WatchLaterService.h"
#include "support/Await.h"

#include <QTest>

using namespace kivo;
using namespace kivo::catalog;
using kivo::test::await;
using kivo::test::jsonResponse;
using kivo::test::sentPath;

namespace {

// Wires the three services to one client and one transport, so a request from whichever service
// lands in the same transport->requests log. Members are initialised in declaration order: the
// client needs the transport and the services need the client, so this order must stay.
struct Services {
    std::shared_ptr<test::MemoryTransport> transport = std::make_shared<test::MemoryTransport>();
    std::shared_ptr<net::ApiClient> api = test::clientOver(transport);
    CatalogService catalog{api};
    HomeService home{api};
    WatchLaterService watchLater{api};

    // Replaces the responder, so from here on each request gets this body and status whatever its
    // path, until the next call. The lambda holds copies because it runs long after the arguments
    // are gone.
    void answer(Json body, int status = 200) {
        transport->respond = [body, status](const net::HttpRequest &) { return jsonResponse(body, status); };
    }
};

// Reduces items to their ids in list order, so one comparison checks which items were kept and how
// they are ordered.
QStringList ids(const std::vector<ContentSummary> &items) {
    QStringList out;
    for (const auto &item : items)
        out << item.id;
    return out;
}

QStringList titlesOf(const std::vector<LiveEvent> &events) {
    QStringList out;
    for (const auto &event : events)
        out << event.title;
    return out;
}

// Uses each name as both id and title, so titlesOf() gives the names back: events({"a", "b"})
// yields two objects whose titles read a, b.
Json events(std::initializer_list<const char *> names) {
    Json list = Json::array();
    for (const char *name : names)
        list.push_back(Json{{"_id", name}, {"title", name}});
    return list;
}

} // namespace

// Each private slot runs as a test of its own and builds its own data, so nothing carries over
// between them. Some go through a Services object to see what is sent and returned; the envelope,
// lineup and section tests call the free reader and filter functions directly with a Json body.
class CatalogServiceTest : public QObject {
    Q_OBJECT
private slots:
    void exactRequests();
    void identifiersStayInOneSegment();
    void dotIdentifiersAreRefused();
    void libraryEnvelopes();
    void liveLineupShapes();
    void homeSections();
    void visibleSections();
    void unexpectedShapesAreNotFailures();
    void failuresPropagate();
};

// Runs one call per row and compares the recorded request with the row. The answer is an empty
// array throughout: no call here fails on that shape, so the reply never gets in the way of
// checking the request.
void CatalogServiceTest::exactRequests() {
    Services s;
    s.answer(Json::array());
    // The method defaults to GET, so only the row that differs names one. An empty query means
    // that the URL must carry none.
    struct Case {
        const char *name;
        std::function<void()> call;
        QString path;
        QString query;
        QByteArray method = "GET";
    };
    // The lambdas hold s by reference and run in the loop below, while s is still alive. The
    // search rows also pin trimming: "  dune part two \t" loses its outer blanks, while the inner
    // ones stay and are sent as %20, not as a plus sign.
    const QList<Case> cases = {
        {"movies page", [&] { await(s.catalog.fetchLibraryPage(MediaLibraryCategory::Movies, 2, 20)); },
         "/api/v1/movies", "page=2&limit=20"},
        {"series page", [&] { await(s.catalog.fetchLibraryPage(MediaLibraryCategory::Series, 1, 20)); },
         "/api/v1/series", "page=1&limit=20"},
        {"adult page", [&] { await(s.catalog.fetchLibraryPage(MediaLibraryCategory::XMovies, 3, 20)); },
         "/api/v1/x-movies", "page=3&limit=20"},
        {"movie detail",
         [&] {
             await(s.catalog.fetchDetail({"dune", MediaKind::Movie}));
         },
         "/api/v1/content/dune",
         {}},
        {"series detail",
         [&] {
             await(s.catalog.fetchDetail({"dune", MediaKind::Series}));
         },
         "/api/v1/content/dune",
         {}},
        {"live detail",
         [&] {
             await(s.catalog.fetchDetail({"dune", MediaKind::Live}));
         },
         "/api/v1/content/dune",
         {}},
        {"unknown detail",
         [&] {
             await(s.catalog.fetchDetail({"dune", MediaKind::Unknown}));
         },
         "/api/v1/content/dune",
         {}},
        {"adult detail",
         [&] {
             await(s.catalog.fetchDetail({"dune", MediaKind::XMovie}));
         },
         "/api/v1/x-content/dune",
         {}},
        {"season",
         [&] {
             await(s.catalog.fetchSeasonEpisodes({"s1", false}));
         },
         "/api/v1/seasons/s1/episodes",
         {}},
        {"adult season",
         [&] {
             await(s.catalog.fetchSeasonEpisodes({"s1", true}));
         },
         "/api/v1/x-seasons/s1/episodes",
         {}},
        {"actor", [&] { await(s.catalog.fetchActor(ActorKey("ana", false))); }, "/api/v1/actors/ana", {}},
        {"adult actor", [&] { await(s.catalog.fetchActor(ActorKey("ana", true))); }, "/api/v1/x-actors/ana", {}},
        {"live lineup", [&] { await(s.catalog.fetchLiveLineup()); }, "/api/v1/live", {}},
        {"live event", [&] { await(s.catalog.fetchLiveEvent("e7")); }, "/api/v1/live/e7", {}},
        {"search", [&] { await(s.catalog.search("  dune part two \t")); }, "/api/v1/search/all",
         "query=dune%20part%20two"},
        {"adult search", [&] { await(s.catalog.searchAdult(" x ")); }, "/api/v1/search/x-all", "query=x"},
        {"home", [&] { await(s.home.fetchSections()); }, "/api/v1/home", {}},
        {"watch-later page", [&] { await(s.watchLater.fetchPage(4)); }, "/api/v1/user/watch-later", "page=4&limit=20"},
        {"watch-later remove", [&] { await(s.watchLater.remove("m1")); }, "/api/v1/user/watch-later/m1", {}, "DELETE"},
    };
    for (const Case &c : cases) {
        // Without this the size check below would count the requests of earlier rows too.
        s.transport->requests.clear();
        c.call();
        QVERIFY2(s.transport->requests.size() == 1, c.name);
        const auto &request = s.transport->requests.first();
        QVERIFY2(sentPath(request) == c.path, qPrintable(QStringLiteral("%1: %2").arg(c.name, sentPath(request))));
        // The fully encoded form is compared because the default form of QUrl::query() decodes %20
        // to a space, which would hide how the search text was really sent.
        QVERIFY2(request.url.query(QUrl::FullyEncoded) == c.query,
                 qPrintable(QStringLiteral("%1: %2").arg(c.name, request.url.query(QUrl::FullyEncoded))));
        QVERIFY2(request.method == c.method, c.name);
        // Holds for the DELETE row as well: the item to remove is named by the path alone.
        QVERIFY2(request.body.isEmpty(), c.name);
    }

    // Adding sends exactly the two members, in order.
    s.transport->requests.clear();
    await(s.watchLater.add("m9", "XMovie"));
    const auto &post = s.transport->requests.first();
    QCOMPARE(post.method, QByteArray("POST"));
    QCOMPARE(sentPath(post), QStringLiteral("/api/v1/user/watch-later"));
    // Compares raw bytes rather than parsed JSON, so a changed member order, an extra member or
    // added whitespace fails. The type text must also go out with its capitals as given.
    QCOMPARE(post.body, QByteArray(R"({"contentId":"m9","contentType":"XMovie"})"));

    // A blank search asks nothing.
    s.transport->requests.clear();
    QVERIFY(await(s.catalog.search(" \t ")).empty());
    QVERIFY(await(s.catalog.searchAdult("")).empty());
    // The answer in force is an empty array, so the two empty results would look the same had the
    // searches been sent. Only the empty log proves that they were not.
    QVERIFY(s.transport->requests.isEmpty());
}

// Sends each awkward identifier through five calls that place it in a path and expects exactly one
// percent-encoded segment each time. The calls mix adult and regular variants so that both
// families of paths are covered.
void CatalogServiceTest::identifiersStayInOneSegment() {
    Services s;
    s.answer(Json::object());
    struct Case {
        QString id;
        QString segment;
    };
    // Letters, digits and the characters - . _ ~ stay as they are; the rest is encoded byte by
    // byte as UTF-8. So é becomes %C3%A9, and the percent sign itself becomes %25, turning "50%"
    // into "50%25". In "../users/me" the dots stay, but the encoded slashes keep it from climbing
    // to another path. Three dots have no special meaning in a path and pass unchanged.
    const QList<Case> cases = {
        {"a/b", "a%2Fb"},
        {"../users/me", "..%2Fusers%2Fme"},
        {"x?admin=1", "x%3Fadmin%3D1"},
        {"a#b", "a%23b"},
        {"50%", "50%25"},
        {"été 2", "%C3%A9t%C3%A9%202"},
        {"...", "..."},
        {"plain-slug_1.2~x", "plain-slug_1.2~x"},
    };
    for (const Case &c : cases) {
        s.transport->requests.clear();
        await(s.catalog.fetchDetail({c.id, MediaKind::XMovie}));
        await(s.catalog.fetchSeasonEpisodes({c.id, false}));
        await(s.catalog.fetchActor(ActorKey(c.id, true)));
        await(s.catalog.fetchLiveEvent(c.id));
        await(s.watchLater.remove(c.id));
        // Follows the order of the five calls above, since the lists are compared element by
        // element. A new call needs its entry at the same position.
        const QStringList expected = {
            "/api/v1/x-content/" + c.segment,        "/api/v1/seasons/" + c.segment + "/episodes",
            "/api/v1/x-actors/" + c.segment,         "/api/v1/live/" + c.segment,
            "/api/v1/user/watch-later/" + c.segment,
        };
        QStringList sent;
        for (const auto &request : s.transport->requests) {
            sent << sentPath(request);
            // A raw ? or # in an identifier would end the path and move the remainder into the
            // query or fragment, as in "x?admin=1" or "a#b".
            QVERIFY2(!request.url.hasQuery() && !request.url.hasFragment(), qPrintable(c.id));
            // The signed path is the one sent.
            QCOMPARE(QString::fromUtf8(request.header("x-path")), sentPath(request));
        }
        QCOMPARE(sent, expected);
    }
}

// Encoding cannot help with "." and "..": dots are not escaped, and URL handling resolves such
// segments away, which would change the path. These two identifiers must therefore raise an
// ApiException before anything is sent.
void CatalogServiceTest::dotIdentifiersAreRefused() {
    Services s;
    s.answer(Json::object());
    for (const QString &id : {QStringLiteral("."), QStringLiteral("..")}) {
        // The lambdas refer to the loop's id, so they are built and called within the same
        // iteration.
        const QList<std::function<void()>> calls = {
            [&] {
                await(s.catalog.fetchDetail({id, MediaKind::Movie}));
            },
            [&] {
                await(s.catalog.fetchSeasonEpisodes({id, true}));
            },
            [&] { await(s.catalog.fetchActor(ActorKey(id, false))); },
            [&] { await(s.catalog.fetchLiveEvent(id)); },
            [&] { await(s.watchLater.remove(id)); },
        };
        for (const auto &call : calls) {
            try {
                call();
                // Reached only when the call returns without throwing. An exception of another
                // type is not caught below, so it also fails the test.
                QFAIL("an identifier of dots was sent");
            } catch (const net::ApiException &e) {
                QCOMPARE(e.message(), QStringLiteral("Invalid identifier."));
            }
        }
    }
    // The log is never cleared in this test, so this covers all ten calls and tells a refusal
    // before sending from an error raised afterwards.
    QVERIFY(s.transport->requests.isEmpty());
}

// The page is taken from the first key present and not null: the category's own key, then data,
// then items. Once a key is chosen there is no falling back, so {"series": {}, "data": [...]}
// gives an empty page although data holds titles. A null value counts as absent, so there data is
// used.
void CatalogServiceTest::libraryEnvelopes() {
    struct Case {
        const char *name;
        MediaLibraryCategory category;
        Json body;
        QStringList ids;
    };
    // Holds the ids m1 and m2. The row with both data and items uses titles(1, 5), whose single id
    // m5 shows which of the two lists was read.
    const Json two = test::titles(2);
    const QList<Case> cases = {
        {"series from data", MediaLibraryCategory::Series, Json{{"data", two}}, {"m1", "m2"}},
        {"series key not a list", MediaLibraryCategory::Series, Json{{"series", Json::object()}, {"data", two}}, {}},
        {"movies null, then data",
         MediaLibraryCategory::Movies,
         Json{{"movies", nullptr}, {"data", two}},
         {"m1", "m2"}},
        {"items last", MediaLibraryCategory::Movies, Json{{"items", two}}, {"m1", "m2"}},
        {"data before items", MediaLibraryCategory::Movies, Json{{"data", test::titles(1, 5)}, {"items", two}}, {"m5"}},
        {"movies key for series ignored", MediaLibraryCategory::Series, Json{{"movies", two}}, {}},
        {"adult list under movies", MediaLibraryCategory::XMovies, Json{{"movies", two}}, {"m1", "m2"}},
        {"bare array", MediaLibraryCategory::Movies, two, {}},
        {"text", MediaLibraryCategory::Movies, Json("movies"), {}},
    };
    for (const Case &c : cases) {
        const auto items = readLibraryPage(c.body, c.category);
        QVERIFY2(ids(items) == c.ids, c.name);
    }
    // Items take the list's kind.
    QCOMPARE(readLibraryPage(Json{{"movies", two}}, MediaLibraryCategory::XMovies).front().kind, MediaKind::XMovie);
    QCOMPARE(readLibraryPage(Json{{"series", two}}, MediaLibraryCategory::Series).front().kind, MediaKind::Series);
    // A missing body gives an empty page, not an exception.
    QVERIFY(readLibraryPage(std::nullopt, MediaLibraryCategory::Movies).empty());
    // A wrongly typed member fails the whole page.
    Json broken = two;
    // Only the second title is damaged; the first would still read well, so the exception below
    // shows that no partial page is returned.
    broken[1]["isPremium"] = "yes";
    QVERIFY_THROWS_EXCEPTION(JsonTypeError, readLibraryPage(Json{{"movies", broken}}, MediaLibraryCategory::Movies));
}

void CatalogServiceTest::liveLineupShapes() {
    struct Case {
        const char *name;
        Json body;
        QStringList matches;
        QStringList channels;
    };
    // An empty matches list does not end the search here, so streams can supply the matches.
    // Channels with entries do end it: with matches empty and channels holding c, the items list
    // is left alone. Among the fallbacks a null value is skipped, but one of the wrong type stops
    // the search, so {"items": null, "streams": {}, "data": [...]} gives nothing. Unlike a library
    // page, a bare array is accepted and read as matches.
    const QList<Case> cases = {
        {"matches and channels", Json{{"matches", events({"a"})}, {"channels", events({"c"})}}, {"a"}, {"c"}},
        {"matches empty, streams used",
         Json{{"matches", Json::array()}, {"streams", events({"s1", "s2"})}},
         {"s1", "s2"},
         {}},
        {"channels only, items ignored",
         Json{{"matches", Json::array()}, {"channels", events({"c"})}, {"items", events({"i"})}},
         {},
         {"c"}},
        {"matches not a list, channels given", Json{{"matches", "x"}, {"channels", events({"c"})}}, {}, {"c"}},
        {"items null, streams an object",
         Json{{"items", nullptr}, {"streams", Json::object()}, {"data", events({"d"})}},
         {},
         {}},
        {"data last", Json{{"data", events({"d"})}}, {"d"}, {}},
        {"bare array", events({"x", "y", "z"}), {"x", "y", "z"}, {}},
        {"text", Json("live"), {}, {}},
    };
    for (const Case &c : cases) {
        const LiveLineup lineup = readLiveLineup(c.body);
        QVERIFY2(titlesOf(lineup.matches) == c.matches, c.name);
        QVERIFY2(titlesOf(lineup.channels) == c.channels, c.name);
    }
    QCOMPARE(readLiveLineup(std::nullopt), LiveLineup{});
    // Elements of a list must be objects.
    QVERIFY_THROWS_EXCEPTION(JsonTypeError, readLiveLineup(Json::array({1})));
}

void CatalogServiceTest::homeSections() {
    // Each section covers one case: a match without a title of its own, a null contentType with an
    // item using id instead of _id, an item without any id, and a rating given as a number.
    const Json body = Json::parse(R"({"sections": [
        {"title": "Tonight", "contentType": "match", "items": [
            {"_id": "e1", "leagueTitle": "Cup", "homeTeamTitle": "A", "awayTeamTitle": "B",
             "matchTime": "2024-05-01T20:00:00Z", "logo": "l.png"}]},
        {"contentType": null, "items": [{"id": "u1", "title": "U", "slug": "u", "posterUrl": "p", "isAdult": "x"}]},
        {"title": "Empty", "contentType": "Movie", "items": [{"title": "no id"}]},
        {"title": "Films", "contentType": "movie", "items": [{"_id": "f1", "rating": 7.5, "year": 2021}]}
    ]})");
    const auto sections = readHomeSections(body);
    // No section is dropped by the reader, not even the one left without items. Removing empty
    // sections is left to visibleHomeSections().
    QCOMPARE(sections.size(), std::size_t(4));
    QCOMPARE(sections[0].kind, MediaKind::Live);
    // The item has team and league names but no title, so a match falls back to this fixed text.
    QCOMPARE(sections[0].items.at(0).title, QStringLiteral("Live"));
    QVERIFY(sections[0].items.at(0).match);
    QCOMPARE(sections[0].items.at(0).match->leagueTitle, std::optional<QString>("Cup"));
    QCOMPARE(sections[0].items.at(0).wideImageUrl, std::optional<QString>("l.png"));
    // No contentType: unknown, never adult ("isAdult" not read).
    QCOMPARE(sections[1].title, QStringLiteral("Untitled"));
    QCOMPARE(sections[1].kind, MediaKind::Unknown);
    QCOMPARE(sections[1].items.at(0).id, QStringLiteral("u1"));
    QVERIFY(!sections[1].items.at(0).isAdult);
    // A section whose items were all dropped stays, empty.
    QCOMPARE(sections[2].title, QStringLiteral("Empty"));
    QVERIFY(sections[2].items.empty());
    // A numeric rating is accepted and kept as text, 7.5 becoming "7.5". Not every member is this
    // lenient: the numeric resolution further down is a type error.
    QCOMPARE(sections[3].items.at(0).rating, std::optional<QString>("7.5"));

    QVERIFY(readHomeSections(Json::array({Json{{"title", "t"}}})).empty());
    // Null counts as no sections and gives an empty feed, while a value of another type under the
    // same key throws, as the next check shows.
    QVERIFY(readHomeSections(Json{{"sections", nullptr}}).empty());
    QVERIFY_THROWS_EXCEPTION(JsonTypeError, readHomeSections(Json{{"sections", Json::object()}}));
    // A body that is not JSON reaches the reader as its text.
    QVERIFY_THROWS_EXCEPTION(JsonTypeError, readHomeSections(Json("{\"sections\": [")));
    QVERIFY_THROWS_EXCEPTION(JsonTypeError, readHomeSections(Json{{"sections", Json::array({"x"})}}));
    // One bad member in one item fails the whole feed; neither the item nor its section is quietly
    // skipped.
    QVERIFY_THROWS_EXCEPTION(JsonTypeError,
                             readHomeSections(Json::parse(
                                 R"({"sections":[{"contentType":"movie","items":[{"_id":"a","resolution":1080}]}]})")));
}

void CatalogServiceTest::visibleSections() {
    // Kind and adult mark are set separately because the filters look at both: x1 below is an
    // XMovie that is not marked adult, and a is a Movie that is.
    auto title = [](const char *id, MediaKind kind, bool adult) {
        ContentSummary s;
        s.id = id;
        s.kind = kind;
        s.isAdult = adult;
        return s;
    };
    const std::vector<HomeSection> sections = {
        {"Adult only",
         MediaKind::XMovie,
         {title("x1", MediaKind::XMovie, false), title("x2", MediaKind::XMovie, true)}},
        {"Mixed", MediaKind::Movie, {title("a", MediaKind::Movie, true), title("r", MediaKind::Movie, false)}},
        {"Empty", MediaKind::Series, {}},
    };
    // With adult content off, Adult only disappears although x1 carries no mark, Mixed shrinks
    // from two titles to r, and the section that was already empty goes as well. One section of
    // three remains.
    const auto hidden = visibleHomeSections(sections, false);
    QCOMPARE(hidden.size(), std::size_t(1));
    QCOMPARE(hidden[0].title, QStringLiteral("Mixed"));
    QCOMPARE(ids(hidden[0].items), QStringList{"r"});
    QCOMPARE(hidden[0].kind, MediaKind::Movie);
    // Adult content allowed: everything, the empty section included.
    QCOMPARE(visibleHomeSections(sections, true), sections);

    // The libraries keep xMovie titles that are not marked adult.
    const std::vector<ContentSummary> items = {title("x", MediaKind::XMovie, false), title("a", MediaKind::Movie, true),
                                               title("m", MediaKind::Movie, false)};
    QCOMPARE(ids(withoutAdultTitles(items, false)), (QStringList{"x", "m"}));
    // Without the second argument the filter also removes titles by kind: x goes for being an
    // XMovie, a for its mark, and only m is left.
    QCOMPARE(ids(withoutAdultTitles(items)), QStringList{"m"});
}

// A response whose outer shape is not the expected one ends as an empty optional, list or page
// instead of an exception. Wrong types inside an element still throw, which failuresPropagate()
// checks.
void CatalogServiceTest::unexpectedShapesAreNotFailures() {
    Services s;
    s.answer(Json::array({Json{{"_id", "x"}}}));
    QCOMPARE(await(s.catalog.fetchDetail({"dune", MediaKind::Movie})), std::nullopt);
    QCOMPARE(await(s.catalog.fetchActor(ActorKey("ana", false))), std::nullopt);
    QCOMPARE(await(s.catalog.fetchLiveEvent("e1")), std::nullopt);
    // The same array that means no detail, actor or event is a valid lineup, where its one object
    // is read as a match.
    QCOMPARE(await(s.catalog.fetchLiveLineup()).matches.size(), std::size_t(1));
    QCOMPARE(await(s.watchLater.fetchPage(1)).items.size(), std::size_t(0)); // entry without "item"

    s.answer(Json{{"episodes", Json::array()}});
    QVERIFY(await(s.catalog.fetchSeasonEpisodes({"s1", false})).empty());
    QVERIFY(await(s.catalog.search("dune")).empty());
    QCOMPARE(await(s.watchLater.fetchPage(1)), WatchLaterPage{});

    // An actor whose "actor" object is empty has no profile; without "actor"
    // the response is the person.
    s.answer(Json{{"actor", Json::object()}, {"name", "Ana"}});
    QCOMPARE(await(s.catalog.fetchActor(ActorKey("ana", false))), std::nullopt);
    s.answer(Json{{"name", "Ana"}, {"content", test::titles(1)}});
    const auto actor = await(s.catalog.fetchActor(ActorKey("ana", true)));
    // Must come before the uses of actor below: a failed QVERIFY leaves the function, so an empty
    // optional is not dereferenced.
    QVERIFY(actor);
    QCOMPARE(actor->name, QStringLiteral("Ana"));
    QVERIFY(actor->filmography.at(0).isAdult); // the adult actor page

    // An adult detail keeps only direct sources.
    s.answer(Json::parse(
        R"({"_id":"d","videoSources":[{"provider":"Direct"},{"provider":"vidhost"},{"provider":"direct"}]})"));
    // The provider is compared without regard to case, so "Direct" and "direct" both stay and
    // "vidhost" goes, leaving two. The same body read as a movie keeps all three.
    QCOMPARE(await(s.catalog.fetchDetail({"d", MediaKind::XMovie}))->videoSources.size(), std::size_t(2));
    QCOMPARE(await(s.catalog.fetchDetail({"d", MediaKind::Movie}))->videoSources.size(), std::size_t(3));

    // Search: results without slug never arrive; the adult search marks all adult.
    s.answer(Json::parse(
        R"([{"_id":"a","slug":"a"},{"_id":"b"},{"_id":"c","slug":""},{"id":"d","slug":"d","isSeries":true}])"));
    const auto regular = await(s.catalog.search("q"));
    // b has no slug and c has an empty one, so both are dropped; d is kept although its identifier
    // comes under id.
    QCOMPARE(ids(regular), (QStringList{"a", "d"}));
    // The kind comes from the item's isSeries flag, as this search has no list kind to apply.
    QCOMPARE(regular[1].kind, MediaKind::Series);
    const auto adult = await(s.catalog.searchAdult("q"));
    QCOMPARE(adult[0].kind, MediaKind::XMovie);
    QVERIFY(adult[0].isAdult && adult[1].isAdult);
}

void CatalogServiceTest::failuresPropagate() {
    Services s;
    s.answer(Json{{"message", "Content locked"}}, 403);
    // Written as try and catch because the message and status are checked as well; the macro used
    // further down tests only the exception type.
    try {
        await(s.catalog.fetchDetail({"dune", MediaKind::Movie}));
        QFAIL("no failure");
    } catch (const net::ApiException &e) {
        QCOMPARE(e.message(), QStringLiteral("Content locked"));
        QCOMPARE(e.statusCode(), std::optional<int>(403));
    }
    // The status is back to 200 here, so the failure comes from reading the body: the outer array
    // is right, but the numeric _id is a type error that the service must pass on.
    s.answer(Json::array({Json{{"_id", 5}}}));
    QVERIFY_THROWS_EXCEPTION(JsonTypeError, await(s.catalog.fetchSeasonEpisodes({"s", false})));
    s.answer(Json{{"sections", "none"}});
    QVERIFY_THROWS_EXCEPTION(JsonTypeError, await(s.home.fetchSections()));
}

// Supplies a main() with a QCoreApplication, which gives the awaited tasks an event loop without
// needing a display.
QTEST_GUILESS_MAIN(CatalogServiceTest)
#include "tst_catalog_service.moc"
