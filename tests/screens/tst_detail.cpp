// The detail and actor pages' decisions: actions and chips per kind, the
// server rows by plan, what an episode does, the free cut of a season, the
// watch-later texts; and both controllers over the in-memory service: loading,
// failure and retry, "not found", fetched versus embedded seasons, the
// watch-later toggle, and the actor lookup with its filmography.

#include "catalog/CatalogWorld.h"
#include "screens/ActorController.h"
#include "screens/DetailController.h"
#include "support/Await.h"

#include <QSignalSpy>
#include <QTest>

using namespace kivo;
using catalog::ContentDetail;
using catalog::MediaKind;
using screens::DetailArea;
using screens::EpisodeChoice;
using screens::EpisodesArea;
using test::jsonResponse;

namespace {

// The number links label and address: source(2) is "Server 2" at ".../2.m3u8". The defaulted
// quality and provider can be passed as empty strings to bring out the placeholders that
// serverRowsByPlan checks.
catalog::VideoSource source(int i, const QString &quality = QStringLiteral("1080p"),
                            const QString &provider = QStringLiteral("kivo")) {
    return catalog::VideoSource{QStringLiteral("Server %1").arg(i), provider, quality,
                                QStringLiteral("https://media.test/%1.m3u8").arg(i), false};
}

// Sets the kind and leaves isAdult untouched, which metaChips relies on to tell an adult kind from
// an adult flag. Sources are numbered from 1, so index 0 holds "Server 1"; with sources at 0 the
// list stays empty.
ContentDetail title(MediaKind kind, int sources) {
    ContentDetail d;
    d.id = QStringLiteral("t1");
    d.title = QStringLiteral("Glass Harbour");
    d.kind = kind;
    for (int i = 0; i < sources; ++i)
        d.videoSources.push_back(source(i + 1));
    return d;
}

// The number of sources is the part that matters to episodeChoice: 0, 1 and 2 give its three
// answers.
catalog::Episode episode(int number, int sources) {
    catalog::Episode e;
    e.id = QStringLiteral("e%1").arg(number);
    e.title = QStringLiteral("Chapter %1").arg(number);
    e.episodeNumber = number;
    for (int i = 0; i < sources; ++i)
        e.videoSources.push_back(source(i + 1));
    return e;
}

// The service's form of an episode list, with ids e1, e2 and so on. The ids start again at e1 for
// each call, so the two seasons of the series share ids and only their season tells them apart.
// The sources of one episode are identical because the tests count them and never compare them.
Json episodesJson(int count, int sources = 1) {
    Json list = Json::array();
    for (int n = 1; n <= count; ++n) {
        Json e{{"_id", "e" + std::to_string(n)}, {"title", "Chapter " + std::to_string(n)}, {"episodeNumber", n}};
        Json s = Json::array();
        for (int k = 0; k < sources; ++k)
            s.push_back(Json{{"label", "Server"}, {"provider", "direct"}, {"url_or_key", "https://media.test/e.m3u8"}});
        e["videoSources"] = s;
        list.push_back(e);
    }
    return list;
}

const QString kMovie = QStringLiteral("/api/v1/content/glass-harbour");
const QString kSeries = QStringLiteral("/api/v1/content/night-shift");
// The "s2" in this path is the "_id" of the second season in seriesJson; change one and the other
// has to follow, or the fetch ends in a 404.
const QString kSeason2 = QStringLiteral("/api/v1/seasons/s2/episodes");

// Has a year and a rating but no length or resolution, so the page shows two chips. Two sources
// are the fewest that bring up the server list, and the second cast member has no slug, which
// stands for an actor without a page.
Json movieJson() {
    return Json{{"_id", "m1"},
                {"title", "Glass Harbour"},
                {"slug", "glass-harbour"},
                {"year", 2021},
                {"rating", 7.4},
                {"videoSources",
                 Json::array({Json{{"label", "One"}, {"provider", "direct"}, {"url_or_key", "https://m.test/1"}},
                              Json{{"label", "Two"}, {"provider", "kivo"}, {"url_or_key", "k2"}}})},
                {"cast", Json::array({Json{{"name", "Ada Stone"}, {"slug", "ada-stone"}}, Json{{"name", "No Page"}}})}};
}

// A series: season 1 carries five episodes, season 2 is fetched.
Json seriesJson() {
    // Season 2 has no "episodes" key at all, and that is what sends the controller to the season's
    // own path. Five episodes in season 1 lie above the free limit of three, so the cut shows
    // there.
    return Json{{"_id", "s"},
                {"title", "Night Shift"},
                {"slug", "night-shift"},
                {"isSeries", true},
                {"seasons", Json::array({Json{{"_id", "s1"}, {"seasonNumber", 1}, {"episodes", episodesJson(5)}},
                                         Json{{"_id", "s2"}, {"seasonNumber", 2}}})}};
}

// True for Failed and NotFound as well as Ready. Tests wait on it when the load may end in any of
// these, then compare the exact area, so that a wrong ending is reported as such and not as a
// timeout.
bool ready(const screens::DetailController &page) { return page.area() != DetailArea::Loading; }

} // namespace

// Makes the enum known to Qt's meta-type system, through which addColumn and QFETCH pass table
// values. The macro has to stand outside any namespace and ahead of the first use of the type in a
// column.
Q_DECLARE_METATYPE(catalog::MediaKind)

class TstDetail : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // QTest finds a table by the "_data" suffix: it runs this slot first and then calls
    // actionsPerKind once for each row it added.
    void actionsPerKind_data();
    void actionsPerKind();
    void metaChips();
    void serverRowsByPlan();
    void episodeRules();
    void watchLaterTexts();

    void loadsFailsAndRetries();
    void unknownTitleIsNotFound();
    void seasonsEmbeddedAndFetched();
    void watchLaterToggle();
    void watchLiveOpensTheLivePlayer();
    void actorPage();
};

// Play depends on having a source, whatever the kind. Watch Later belongs to the two movie kinds
// even with no source, Watch Live to live titles even with no source, and the server list needs a
// movie kind with at least two sources.
void TstDetail::actionsPerKind_data() {
    QTest::addColumn<MediaKind>("kind");
    QTest::addColumn<int>("sources");
    QTest::addColumn<bool>("play");
    QTest::addColumn<bool>("watchLater");
    QTest::addColumn<bool>("watchLive");
    QTest::addColumn<bool>("servers");
    // clang-format off
    QTest::newRow("movie, one source: Play, no servers") << MediaKind::Movie << 1 << true << true << false << false;
    QTest::newRow("movie, two sources") << MediaKind::Movie << 2 << true << true << false << true;
    QTest::newRow("movie without sources") << MediaKind::Movie << 0 << false << true << false << false;
    QTest::newRow("adult movie") << MediaKind::XMovie << 3 << true << true << false << true;
    QTest::newRow("series without sources: nothing") << MediaKind::Series << 0 << false << false << false << false;
    // Play is offered here although the sources belong to the series itself; two sources would
    // open the server list for a movie, so this row shows that the kind is checked as well as the
    // count.
    QTest::newRow("series with sources: no server list") << MediaKind::Series << 2 << true << false << false << false;
    QTest::newRow("live with a source: Play and Watch Live") << MediaKind::Live << 1 << true << false << true << false;
    // Watch Live does not depend on a source: the live player can be opened with an event that has
    // no stream address, as watchLiveOpensTheLivePlayer shows.
    QTest::newRow("live without") << MediaKind::Live << 0 << false << false << true << false;
    // clang-format on
}

void TstDetail::actionsPerKind() {
    QFETCH(MediaKind, kind);
    QFETCH(int, sources);
    QFETCH(bool, play);
    QFETCH(bool, watchLater);
    QFETCH(bool, watchLive);
    QFETCH(bool, servers);
    const ContentDetail d = title(kind, sources);
    // Compares the three actions as one value, so an action that appears where it should not fails
    // the row just as an absent one does.
    QCOMPARE(screens::detailActions(d), (screens::DetailActions{play, watchLater, watchLive}));
    QCOMPARE(screens::showsServerList(d), servers);
}

void TstDetail::metaChips() {
    ContentDetail d = title(MediaKind::Movie, 1);
    // A title with none of the optional fields gives an empty list, not four blank chips.
    QCOMPARE(screens::detailMetaChips(d), QStringList());
    d.year = QStringLiteral("2021");
    d.durationInMinutes = 104;
    d.rating = QStringLiteral("7.4");
    d.resolution = QStringLiteral("4K");
    QCOMPARE(screens::detailMetaChips(d), (QStringList{QStringLiteral("2021"), QStringLiteral("104 min"),
                                                       QStringLiteral("\u2B50\uFE0F 7.4"), QStringLiteral("4K")}));
    // Clearing the first two fields moves the others up: the list shrinks from four entries to two
    // and keeps its order.
    d.year.reset();
    d.durationInMinutes.reset();
    QCOMPARE(screens::detailMetaChips(d), (QStringList{QStringLiteral("\u2B50\uFE0F 7.4"), QStringLiteral("4K")}));

    // An adult movie not flagged adult shows no "18+", but its actors are
    // looked up in adult mode.
    const ContentDetail x = title(MediaKind::XMovie, 1);
    // The precondition of the next check: with the flag down, only the kind can make isAdultTitle
    // answer true.
    QVERIFY(!x.isAdult);
    QVERIFY(screens::isAdultTitle(x));
    QVERIFY(!screens::isAdultTitle(title(MediaKind::Movie, 1)));
}

void TstDetail::serverRowsByPlan() {
    ContentDetail d = title(MediaKind::Movie, 0);
    // The middle source has neither quality nor provider, and the third differs in quality, so
    // each row's detail text can be traced to its own source.
    d.videoSources = {source(1), source(2, QString(), QString()), source(3, QStringLiteral("720p"))};
    const auto free = screens::serverRows(d, false);
    QCOMPARE(int(free.size()), 3);
    // Rows count from 1, and the provider "kivo" is shown in capitals. For a free account the
    // first server stays open and each later one is locked.
    QCOMPARE(free[0], (screens::ServerRow{1, QStringLiteral("Server 1"), QStringLiteral("1080p • KIVO"), false}));
    // The detail page's placeholders for an empty quality and provider.
    QCOMPARE(free[1], (screens::ServerRow{2, QStringLiteral("Server 2"), QStringLiteral("AUTO • DIRECT"), true}));
    QVERIFY(free[2].locked);
    for (const auto &row : screens::serverRows(d, true))
        QVERIFY(!row.locked);
    // A single source gives no rows at all, in step with showsServerList, which also needs two.
    // The page has nothing to choose from and Play already covers that source.
    QVERIFY(screens::serverRows(title(MediaKind::Movie, 1), false).empty());
}

void TstDetail::episodeRules() {
    // No source means a tap does nothing, one plays directly, and from two on the viewer is asked
    // for a server first.
    QCOMPARE(screens::episodeChoice(episode(1, 0)), EpisodeChoice::Nothing);
    QCOMPARE(screens::episodeChoice(episode(1, 1)), EpisodeChoice::Play);
    QCOMPARE(screens::episodeChoice(episode(1, 2)), EpisodeChoice::ChooseServer);

    struct Cut {
        int total;
        bool premium;
        int shown;
    };
    // The cut is a limit of three, not a share: 3 stays 3, while 4 and 9 both become 3. Premium
    // lifts it, so 9 stays 9, and an empty season stays at 0 on the free plan.
    for (const Cut &c : {Cut{3, false, 3}, Cut{4, false, 3}, Cut{9, false, 3}, Cut{9, true, 9}, Cut{0, false, 0}})
        QCOMPARE(screens::visibleEpisodeCount(c.total, c.premium), c.shown);

    // The arguments are the selected index and the number of seasons. With no seasons the answer
    // is -1; otherwise the index is brought into range, so 5 of 2 becomes 1, the last, and -1
    // becomes 0. Callers have to test for -1 before using it as an index.
    QCOMPARE(screens::shownSeason(0, 0), -1);
    QCOMPARE(screens::shownSeason(5, 2), 1);
    QCOMPARE(screens::shownSeason(-1, 2), 0);

    // The same season goes into both keys, so the adult mark can only come from the title it
    // belongs to.
    ContentDetail adult = title(MediaKind::XMovie, 0);
    catalog::Season season;
    season.id = QStringLiteral("s9");
    QVERIFY(screens::seasonKey(adult, season).adult);
    QVERIFY(!screens::seasonKey(title(MediaKind::Series, 0), season).adult);
}

void TstDetail::watchLaterTexts() {
    const auto none = std::optional<QString>();
    // The arguments are whether the title was listed before, whether the change succeeded, and the
    // error text if there is one. The first picks between "Added" and "Removed", so it must be
    // read before the toggle changes it.
    QCOMPARE(screens::watchLaterFeedback(false, true, none), QStringLiteral("Added to Watch Later."));
    // After a success an error text left from an earlier attempt is ignored.
    QCOMPARE(screens::watchLaterFeedback(true, true, QStringLiteral("stale")),
             QStringLiteral("Removed from Watch Later."));
    QCOMPARE(screens::watchLaterFeedback(false, false, QStringLiteral("List unavailable")),
             QStringLiteral("List unavailable"));
    QCOMPARE(screens::watchLaterFeedback(true, false, none), QStringLiteral("Unable to update watch later list."));
    // An optional that holds an empty string counts as no message, so the viewer gets the general
    // text and not a blank notice.
    QCOMPARE(screens::watchLaterFeedback(true, false, QString()), QStringLiteral("Unable to update watch later list."));
}

void TstDetail::loadsFailsAndRetries() {
    test::CatalogWorld w;
    w.signIn();
    int calls = 0;
    // The first request fails and later ones succeed, so reaching Ready proves that retry sent a
    // new request. The counter also shows whether anything else asked for the title.
    w.route(kMovie, [&](const net::HttpRequest &) {
        return ++calls == 1 ? jsonResponse(Json{{"message", "Catalogue is resting"}}, 503) : jsonResponse(movieJson());
    });
    // The hold must be in place before the controller exists, because creating the controller is
    // what starts the load; otherwise the answer could arrive before Loading is checked.
    w.transport->held << kMovie;
    screens::DetailController page(w.scope.get(), QStringLiteral("glass-harbour"), MediaKind::Movie,
                                   QStringLiteral("Glass Harbour"));
    // Runs the event loop for a moment. The page is still loading afterwards because the answer is
    // held, not because nothing had time to happen.
    QTest::qWait(20);
    QCOMPARE(page.area(), DetailArea::Loading);
    // No detail has arrived yet, so this title is the one handed to the constructor.
    QCOMPARE(page.detailTitle(), QStringLiteral("Glass Harbour"));
    w.transport->release();
    QTRY_VERIFY(ready(page));
    QCOMPARE(page.area(), DetailArea::Failed);
    QCOMPARE(page.errorMessage(), QStringLiteral("Catalogue is resting"));
    // Without a loaded title there is nothing to play, and the actions stay hidden until the retry
    // succeeds.
    QVERIFY(!page.hasPlay());

    page.retry();
    QTRY_COMPARE(page.area(), DetailArea::Ready);
    // One failed request and one retry: the 503 is not repeated behind the page's back.
    QCOMPARE(calls, 2);
    QCOMPARE(page.metaChips(), (QStringList{QStringLiteral("2021"), QStringLiteral("\u2B50\uFE0F 7.4")}));
    QVERIFY(page.hasPlay() && page.hasWatchLater() && !page.hasWatchLive() && page.showsServers());
    QCOMPARE(page.servers()->rowCount(), 2);
    // Row indexes start at 0, so this is the second server, locked because the account is on the
    // free plan.
    QVERIFY(page.serverLocked(1));
    // A locked row answers with a default request instead of a playable one, so the lock holds
    // even if a view asks for the row directly.
    QCOMPARE(page.serverRequest(1), playback::PlayerRequest());
    const auto play = page.playRequest();
    // Play takes the first source, the one that is open on either plan.
    QCOMPARE(play.arguments.source.label, QStringLiteral("One"));
    QCOMPARE(play.arguments.contentId, QStringLiteral("m1"));
    QCOMPARE(play.arguments.slug, std::optional<QString>(QStringLiteral("glass-harbour")));
    QVERIFY(!play.startPositionMs);

    // The cast: an actor with a page, and one without.
    QCOMPARE(page.actorSlug(0), QStringLiteral("ada-stone"));
    // An empty slug is how the page says that a cast entry leads nowhere.
    QCOMPARE(page.actorSlug(1), QString());
    QVERIFY(!page.actorAdult());

    // The next opening of the title is served from the lookup at once.
    screens::DetailController again(w.scope.get(), QStringLiteral("glass-harbour"), MediaKind::Movie, QString());
    // A plain compare, with no waiting: the controller must be Ready as soon as it is built,
    // without passing through Loading. The unchanged count below confirms that no request was
    // sent.
    QCOMPARE(again.area(), DetailArea::Ready);
    QCOMPARE(calls, 2);
}

// "Watch Live" pushes the live player with an event made from the title:
// its poster as the logo, its first source as the stream, no links.
void TstDetail::watchLiveOpensTheLivePlayer() {
    ContentDetail live;
    live.id = QStringLiteral("e1");
    live.title = QStringLiteral("Harbour Derby");
    live.kind = MediaKind::Live;
    live.isPremium = true;
    live.posterUrl = QStringLiteral("https://img.test/derby.jpg");
    // Only the first source gets an address. Picking the second would give an empty stream address
    // and fail the check below.
    live.videoSources.resize(2);
    live.videoSources[0].urlOrKey = QStringLiteral("https://live.test/derby.m3u8");
    const playback::LiveRequest request = screens::watchLiveRequestFor(live);
    // Guards the dereferences that follow: QVERIFY leaves the test at once if the request has no
    // event.
    QVERIFY(request.event);
    QCOMPARE(request.eventId(), QStringLiteral("e1"));
    QCOMPARE(request.title(), QStringLiteral("Harbour Derby"));
    QCOMPARE(request.feedIndex(), 0);
    QVERIFY(request.event->isPremium);
    QCOMPARE(request.event->logoUrl, live.posterUrl);
    QCOMPARE(request.event->streamUrl, std::optional<QString>(QStringLiteral("https://live.test/derby.m3u8")));
    QVERIFY(request.event->streamingLinks.empty());

    // Without sources there is no stream address; a film has no live player.
    live.videoSources.clear();
    // The address is an unset optional, not an empty string, so the player can tell "no stream" by
    // testing it.
    QVERIFY(!screens::watchLiveRequestFor(live).event->streamUrl);
    live.kind = MediaKind::Movie;
    // The kind decides whether there is an event; id, title and poster are still set here and are
    // not enough.
    QVERIFY(!screens::watchLiveRequestFor(live).event);
}

void TstDetail::unknownTitleIsNotFound() {
    test::CatalogWorld w;
    w.signIn();
    // Unrouted paths answer 404; a null body is no title either.
    w.route(QStringLiteral("/api/v1/content/blank"), Json());
    // A 404 and a null body end in the same area. Neither counts as a failure, so the page shows
    // its "not found" text and not an error.
    for (const QString &slug : {QStringLiteral("nowhere"), QStringLiteral("blank")}) {
        screens::DetailController page(w.scope.get(), slug, MediaKind::Movie, QStringLiteral("Lost Reel"));
        QTRY_VERIFY(ready(page));
        QCOMPARE(page.area(), DetailArea::NotFound);
        // No title came back from the service, so the name in the text is the one given by the
        // opener.
        QCOMPARE(page.notFoundText(), QStringLiteral("Content not found: Lost Reel"));
    }
}

void TstDetail::seasonsEmbeddedAndFetched() {
    test::CatalogWorld w;
    w.signIn();
    w.route(kSeries, seriesJson());
    int calls = 0;
    // Fails once, then sends three episodes of two sources each. That differs from season 1 in
    // both counts, so episodes shown for the wrong season would be noticed.
    w.route(kSeason2, [&](const net::HttpRequest &) {
        return ++calls == 1 ? jsonResponse(Json{{"message", "Season unavailable"}}, 500)
                            : jsonResponse(episodesJson(3, 2));
    });
    screens::DetailController page(w.scope.get(), QStringLiteral("night-shift"), MediaKind::Series, QString());
    QTRY_COMPARE(page.area(), DetailArea::Ready);
    QCOMPARE(page.seasons(), (QStringList{QStringLiteral("Season 1"), QStringLiteral("Season 2")}));

    // Season 1 is embedded: five episodes, three shown to a free account.
    QCOMPARE(page.episodesArea(), EpisodesArea::Grid);
    // Five embedded episodes, limited to three; episodesCut reports that some were held back.
    QCOMPARE(page.episodes()->rowCount(), 3);
    QVERIFY(page.episodesCut());
    // Loading the series must not ask for season 2 ahead of time; its request goes out when the
    // season is selected.
    QCOMPARE(w.requestsTo(kSeason2), 0);
    QCOMPARE(page.episodeChoice(0), EpisodeChoice::Play);
    // The player's title is built from the series title and the episode number; the episode's own
    // title, "Chapter 1", is not used.
    QCOMPARE(page.episodeRequest(0).arguments.title, QStringLiteral("Night Shift • Episode 1"));

    // Season 2 is fetched; its failure shows, its retry recovers.
    w.transport->held << kSeason2;
    page.selectSeason(1);
    QTest::qWait(20);
    QCOMPARE(page.episodesArea(), EpisodesArea::Loading);
    w.transport->release();
    QTRY_COMPARE(page.episodesArea(), EpisodesArea::Failed);
    QCOMPARE(page.episodesError(), QStringLiteral("Season unavailable"));
    page.retryEpisodes();
    QTRY_COMPARE(page.episodesArea(), EpisodesArea::Grid);
    QCOMPARE(page.episodes()->rowCount(), 3);
    // Three episodes equal the limit exactly: all are shown and nothing is cut, even on the free
    // plan.
    QVERIFY(!page.episodesCut());
    QCOMPARE(page.episodeChoice(2), EpisodeChoice::ChooseServer);
    const auto servers = page.episodeServers(2);
    QCOMPARE(servers.count(), 2);
    // The chooser is told the plan along with the servers, so it can lock rows by the same rule as
    // the detail page.
    QVERIFY(!servers.isPremiumUser);

    // Back to season 1, then premium: every episode, no cut.
    page.selectSeason(0);
    QCOMPARE(page.episodes()->rowCount(), 3);
    // The plan changes while the page is open. The checks below do not wait, so the episode model
    // must follow the session at once, going from 3 rows to 5.
    w.session->signIn(true);
    QVERIFY(page.isPremiumUser());
    QCOMPARE(page.episodes()->rowCount(), 5);
    QVERIFY(!page.episodesCut());
    // Still the failure and its retry: going back to season 1 and changing the plan fetched
    // nothing.
    QCOMPARE(calls, 2);
}

void TstDetail::watchLaterToggle() {
    test::CatalogWorld w;
    const QString list = QStringLiteral("/api/v1/user/watch-later");
    bool failing = false;
    w.route(kMovie, movieJson());
    // Serves both watch-later paths. Reading gives an empty list whatever the flag says; any other
    // method succeeds or fails by "failing", which is captured by reference so that the test can
    // change the answer between toggles.
    auto answer = [&](const net::HttpRequest &request) {
        if (request.method == "GET")
            return jsonResponse(Json::array());
        return failing ? jsonResponse(Json{{"message", "List unavailable"}}, 500) : jsonResponse(Json{{"ok", true}});
    };
    w.route(list, answer);
    w.route(list + QStringLiteral("/m1"), answer);
    w.signIn();
    screens::DetailController page(w.scope.get(), QStringLiteral("glass-harbour"), MediaKind::Movie, QString());
    QTRY_COMPARE(page.area(), DetailArea::Ready);
    // Whether a toggle adds or removes depends on the loaded list, so the test waits for it before
    // reading the label or toggling.
    QTRY_VERIFY(!w.scope->read(catalog::watchLaterProvider)->isLoading());
    QSignalSpy notices(&page, &screens::DetailController::notice);

    QCOMPARE(page.watchLaterLabel(), QStringLiteral("Add to Watch Later"));
    bool busyWhileAdding = false;
    // The busy state has ended by the time await returns, so it has to be caught on the way,
    // through the change signal. The "or" keeps it once seen, since the last signal may already
    // report that the page is idle.
    connect(&page, &screens::DetailController::watchLaterChanged, &page,
            [&] { busyWhileAdding = busyWhileAdding || page.watchLaterBusy(); });
    QVERIFY(test::await(page.toggleWatchLaterAsync()));
    QVERIFY(busyWhileAdding);
    QVERIFY(page.inWatchLater() && !page.watchLaterBusy());
    QCOMPARE(page.watchLaterLabel(), QStringLiteral("Remove from Watch Later"));
    // takeLast removes the notice, so each later check reads one sent by its own toggle and not a
    // leftover.
    QCOMPARE(notices.takeLast(), (QVariantList{QStringLiteral("Added to Watch Later."), 2000}));

    // A failing removal keeps the title listed and says why.
    failing = true;
    // The result is false and the title stays listed: a refused removal must leave page and
    // service in agreement.
    QVERIFY(!test::await(page.toggleWatchLaterAsync()));
    QVERIFY(page.inWatchLater());
    QCOMPARE(page.watchLaterLabel(), QStringLiteral("Remove from Watch Later"));
    QCOMPARE(notices.takeLast().first().toString(), QStringLiteral("List unavailable"));

    failing = false;
    QVERIFY(test::await(page.toggleWatchLaterAsync()));
    QVERIFY(!page.inWatchLater());
    QCOMPARE(notices.takeLast().first().toString(), QStringLiteral("Removed from Watch Later."));
}

void TstDetail::actorPage() {
    test::CatalogWorld w;
    w.signIn();
    // Four titles: a movie, a series, one without a slug and an adult one. Both actor paths send
    // this same body, so any difference in what the two pages list is made on the client.
    const Json profile{
        {"actor", Json{{"name", "Ada Stone"}, {"bio", "Began on stage."}}},
        {"content",
         Json::array({Json{{"_id", "m1"}, {"title", "Glass Harbour"}, {"slug", "glass-harbour"}},
                      Json{{"_id", "s1"}, {"title", "Night Shift"}, {"slug", "night-shift"}, {"isSeries", true}},
                      Json{{"_id", "m9"}, {"title", "Lost Reel"}},
                      Json{{"_id", "x1"},
                           {"title", "Velvet Hours"},
                           {"slug", "velvet-hours"},
                           {"isAdult", true},
                           {"posterUrl", "https://img.test/velvet.jpg"}}})}};
    w.route(QStringLiteral("/api/v1/actors/ada-stone"), profile);
    w.route(QStringLiteral("/api/v1/x-actors/ada-stone"), profile);

    w.transport->held << QStringLiteral("/api/v1/actors/ada-stone");
    screens::ActorController page(w.scope.get(), QStringLiteral("ada-stone"), false, QStringLiteral("A. Stone"));
    QTest::qWait(20);
    QCOMPARE(page.area(), DetailArea::Loading);
    // The name given by the opener fills the page until the profile arrives, and the profile's own
    // name then replaces it.
    QCOMPARE(page.shownName(), QStringLiteral("A. Stone"));
    w.transport->release();
    QTRY_COMPARE(page.area(), DetailArea::Ready);
    QCOMPARE(page.shownName(), QStringLiteral("Ada Stone"));
    QCOMPARE(page.bio(), QStringLiteral("Began on stage."));
    // A title without a slug has no page: the reader leaves it out; an
    // adult title is not listed (nor its poster shown) while adult content
    // is hidden.
    QCOMPARE(page.titleCount(), 2);
    for (int row = 0; row < page.titleCount(); ++row)
        QVERIFY(!page.titles()->at(row).isAdult);
    QCOMPARE(page.open(0), QStringLiteral("glass-harbour"));
    // Movies wide, series as posters.
    QCOMPARE(page.titles()->at(1).kind, MediaKind::Series);
    QCOMPARE(page.aspectOf(0), 16.0 / 9);
    QCOMPARE(page.aspectOf(1), 2.0 / 3);

    // The same actor from an adult title is a request of its own, on the
    // adult path; another opening of a page fetches again.
    screens::ActorController adult(w.scope.get(), QStringLiteral("ada-stone"), true, QString());
    QTRY_COMPARE(adult.area(), DetailArea::Ready);
    QCOMPARE(w.requestsTo(QStringLiteral("/api/v1/x-actors/ada-stone")), 1);
    // The adult page keeps "Velvet Hours" and still drops the title without a slug, so 4 becomes
    // 3.
    QCOMPARE(adult.titleCount(), 3);
    screens::ActorController again(w.scope.get(), QStringLiteral("ada-stone"), false, QString());
    QTRY_COMPARE(again.area(), DetailArea::Ready);
    // One request for the first page and one for this one, unlike a detail page, whose second
    // opening is answered without a request.
    QCOMPARE(w.requestsTo(QStringLiteral("/api/v1/actors/ada-stone")), 2);

    // Unknown actors are "not available"; failures retry.
    screens::ActorController unknown(w.scope.get(), QStringLiteral("nobody"), false, QString());
    QTRY_COMPARE(unknown.area(), DetailArea::NotFound);
    int calls = 0;
    w.route(QStringLiteral("/api/v1/actors/flaky"), [&](const net::HttpRequest &) {
        return ++calls == 1 ? jsonResponse(Json{{"message", "Try later"}}, 502) : jsonResponse(profile);
    });
    screens::ActorController flaky(w.scope.get(), QStringLiteral("flaky"), false, QString());
    QTRY_COMPARE(flaky.area(), DetailArea::Failed);
    QCOMPARE(flaky.errorMessage(), QStringLiteral("Try later"));
    // The second answer is the full profile, so Ready shows that a failed lookup is asked again
    // and its error is not kept.
    flaky.retry();
    QTRY_COMPARE(flaky.area(), DetailArea::Ready);
}

// The moc output is included below because the Q_OBJECT class is defined in this .cpp; without it
// the test's meta-object, and with it the list of slots to run, would not be there to link.
QTEST_MAIN(TstDetail)
#include "tst_detail.moc"
