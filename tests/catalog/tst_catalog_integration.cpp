// The catalogue layer against the real demo service over HTTPS (through the
// pin check), signed in as the premium demo viewer: library pages, details
// with seasons, episodes fetched per season, actors, the home feed, the live
// lineup, search with and without adult mode, and the watch-later list.
// The service's catalogue is generated the same way on every start, so the
// slugs and counts below are fixed.

#include "account/AccountProviders.h"
#include "account/ServiceProviders.h"
#include "catalog/CatalogProviders.h"
#include "support/Await.h"
#include "support/DemoService.h"
#include "support/FakePlatform.h"

#include <kivo/BuildConfig.h>

#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

using namespace kivo;
using namespace kivo::catalog;

namespace {

// Upper limit for a single wait, in milliseconds. The waits return as soon as their condition
// holds, so a quick answer does not cost the full time.
constexpr int settleMs = 30000;

// Watches a future provider until it has settled and returns what it holds.
template<typename V>
core::AsyncValue<V> settled(core::Scope &scope, const core::Provider<core::AsyncValue<V>> &provider) {
    // Held until the function returns, so the provider stays in use while the event loop runs and
    // its request completes.
    const auto watch = scope.watch(provider);
    // Still loading after the wait shows as neither value nor error.
    (void)QTest::qWaitFor([&] { return !scope.read(provider).isLoading(); }, settleMs);
    return scope.read(provider);
}

// A detail that must exist on the service.
DetailValue detailOf(core::Scope &scope, const QString &slug, MediaKind kind) {
    // A failure is logged and returned as a null value, because QVERIFY cannot leave a function
    // that returns something. Callers must check the result before dereferencing it.
    const auto value = settled(scope, contentDetailProvider({slug, kind}));
    if (!value.hasValue())
        qWarning() << "detail" << slug << value.errorMessage();
    return value.hasValue() ? *value.value() : DetailValue();
}

// Order and repeats are lost, so this suits membership checks, not counts.
QSet<QString> titlesOf(const std::vector<ContentSummary> &items) {
    QSet<QString> titles;
    for (const ContentSummary &item : items)
        titles.insert(item.title);
    return titles;
}

// False for an empty list, so callers asserting that nothing is adult also check separately that
// the list holds something.
bool anyAdult(const std::vector<ContentSummary> &items) {
    return std::any_of(items.begin(), items.end(), [](const ContentSummary &i) { return isAdultTitle(i); });
}

} // namespace

// The tests share one service, one scope and one signed-in session, and Qt Test runs them in
// declaration order. A test that changes shared state, such as adult mode or the watch-later list,
// puts it back at its end.
class CatalogIntegrationTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void libraryPages();
    void seriesSeasonsAndEpisodes_data();
    void seriesSeasonsAndEpisodes();
    void actorFromCast();
    void homeFeed();
    void liveLineupAndEvent();
    void searchWithAdultMode();
    void watchLaterAddAndRemove();

private:
    // Members are destroyed in reverse order, so the directory, declared first, is removed after
    // the service that was given paths inside it.
    QTemporaryDir m_dir;
    std::unique_ptr<test::DemoService> m_service;
    std::unique_ptr<test::FakePlatform> m_fakes;
    std::unique_ptr<core::Scope> m_scope;
};

// A failure here makes Qt Test skip the test functions, so they can rely on a running service and
// a premium session.
void CatalogIntegrationTest::initTestCase() {
    QVERIFY(m_dir.isValid());
    m_service = std::make_unique<test::DemoService>(m_dir.filePath("data"), m_dir.filePath("media"));
    QVERIFY(m_service->start());

    m_fakes = std::make_unique<test::FakePlatform>();
    m_scope = std::make_unique<test::TestScope>(m_fakes->platform());
    const QString baseUrl = m_service->baseUrl();
    // Installed before the first provider is read, so nothing is built on a client with the
    // build's own address. The other settings stay as built. The address is captured by value
    // because the factory runs later, when the provider is first needed.
    m_scope->overrideWith<std::shared_ptr<net::ApiClient>>(account::apiClientProvider, [baseUrl](core::Ref &ref) {
        auto settings = net::ApiSettings::fromBuild();
        settings.baseUrl = baseUrl;
        return std::make_shared<net::ApiClient>(ref.watch(account::secureStoreProvider), settings);
    });
    const auto session = m_scope->read(account::sessionProvider);
    // The initial restore has to end before signing in, so that its outcome cannot mix with that
    // of the login.
    QVERIFY(QTest::qWaitFor([&] { return !session->isLoading(); }, settleMs));
    test::await(session->login(test::premiumEmail, test::premiumPassword, true));
    // The awaited login does not by itself prove success, so the resulting status is checked, and
    // then the premium flag that the adult mode test depends on.
    QCOMPARE(session->state()->status, account::AuthStatus::Authenticated);
    QVERIFY(session->state()->session->user.isPremium());
}

void CatalogIntegrationTest::cleanupTestCase() {
    // The scope goes first, while the service is still running, so the clients and controllers it
    // holds are released before their server.
    m_scope.reset();
    // The service is null when setup failed before creating it. Only the last 4000 characters of
    // the log are printed, the part nearest to the failure.
    if (m_service && QTest::currentTestFailed())
        qWarning().noquote() << m_service->log().right(4000);
}

void CatalogIntegrationTest::libraryPages() {
    struct Case {
        MediaLibraryCategory category;
        int total; // titles of the generated catalogue
        MediaKind kind;
    };
    const Case cases[] = {{MediaLibraryCategory::Movies, 68, MediaKind::Movie},
                          {MediaLibraryCategory::Series, 13, MediaKind::Series},
                          {MediaLibraryCategory::XMovies, 20, MediaKind::XMovie}};
    for (const Case &c : cases) {
        const auto &provider = pagerProviderFor(c.category);
        const auto watch = m_scope->watch(provider);
        const auto pager = m_scope->read(provider);
        QVERIFY(QTest::qWaitFor([&] { return !pager->isLoading(); }, settleMs));
        QVERIFY2(pager->errorMessage().isEmpty(), qPrintable(pager->errorMessage()));
        QCOMPARE(pager->count(), std::min(c.total, 20));

        // Page through to the end: every title once, and then no further page.
        for (int guard = 0; pager->hasMore() && guard < 10; ++guard) {
            test::await(pager->loadMoreAsync());
            QVERIFY2(pager->loadMoreError().isEmpty(), qPrintable(pager->loadMoreError()));
        }
        QVERIFY(!pager->hasMore());
        const auto items = pager->state()->items;
        QCOMPARE(int(items->size()), c.total);
        QSet<QString> ids;
        for (const ContentSummary &item : *items) {
            QVERIFY(!item.id.isEmpty());
            QVERIFY(item.slug && !item.slug->isEmpty());
            ids.insert(item.id);
        }
        QCOMPARE(int(ids.size()), c.total);
        // The series list holds series; the adult list only adult titles.
        if (c.kind == MediaKind::Series)
            QVERIFY(std::all_of(items->begin(), items->end(), [](auto &i) { return i.kind == MediaKind::Series; }));
        if (c.kind == MediaKind::XMovie)
            QVERIFY(std::all_of(items->begin(), items->end(), [](auto &i) { return isAdultTitle(i); }));
        else
            QVERIFY(!anyAdult(*items));
    }
}

void CatalogIntegrationTest::seriesSeasonsAndEpisodes_data() {
    QTest::addColumn<QString>("slug");
    QTest::addColumn<bool>("adult");
    QTest::addColumn<QList<int>>("episodeCounts"); // per season, in order
    QTest::addColumn<QList<bool>>("embedded");     // which seasons carry their episodes
    // clang-format off
    QTest::newRow("every season fetched") << "harbor-street-stories" << false << QList<int>{7, 8, 4} << QList<bool>{false, false, false};
    QTest::newRow("first season embedded") << "the-quiet-precinct" << false << QList<int>{6, 7} << QList<bool>{true, false};
    QTest::newRow("adult series") << "candlelit-rendezvous" << true << QList<int>{4, 5} << QList<bool>{true, false};
    // clang-format on
}

void CatalogIntegrationTest::seriesSeasonsAndEpisodes() {
    QFETCH(QString, slug);
    QFETCH(bool, adult);
    QFETCH(QList<int>, episodeCounts);
    QFETCH(QList<bool>, embedded);

    // An adult series is requested with the XMovie kind but comes back as a Series with its adult
    // flag set, so the requested kind is not simply echoed.
    const DetailValue detail = detailOf(*m_scope, slug, adult ? MediaKind::XMovie : MediaKind::Series);
    QVERIFY(detail);
    QCOMPARE(detail->kind, MediaKind::Series);
    QCOMPARE(detail->isAdult, adult);
    QCOMPARE(detail->slug, std::optional<QString>(slug));
    // Must come before the loop, which indexes the seasons by the expected count.
    QCOMPARE(int(detail->seasons.size()), int(episodeCounts.size()));

    for (int i = 0; i < episodeCounts.size(); ++i) {
        const Season &season = detail->seasons[i];
        QCOMPARE(season.seasonNumber, qint64(i + 1));
        QVERIFY(!season.id.isEmpty());
        QCOMPARE(!season.episodes.empty(), embedded[i]);

        // The seasons path gives the season's episodes, the same as embedded ones.
        const auto fetched = settled(*m_scope, seasonEpisodesProvider({season.id, adult}));
        QVERIFY2(fetched.hasValue(), qPrintable(fetched.errorMessage()));
        const EpisodesValue episodes = *fetched.value();
        QCOMPARE(int(episodes->size()), episodeCounts[i]);
        // Where the detail already carried episodes, the fetched list must equal them field for
        // field, so either source can be used.
        if (embedded[i])
            QCOMPARE(*episodes, season.episodes);
        for (int e = 0; e < int(episodes->size()); ++e) {
            const Episode &episode = (*episodes)[e];
            // Episode numbers run from 1 without gaps, in list order.
            QCOMPARE(episode.episodeNumber, qint64(e + 1));
            QVERIFY(!episode.id.isEmpty());
            QVERIFY(episode.imageUrl);
            QVERIFY(!episode.videoSources.empty());
        }
    }

    // A regular season is not on the adult path.
    if (!adult) {
        // An error is required here; an empty episode list would not pass. The last season exists
        // because the season count was compared with a non-empty list above.
        const auto crossed = settled(*m_scope, seasonEpisodesProvider({detail->seasons.back().id, true}));
        QVERIFY(crossed.hasError());
    }
}

void CatalogIntegrationTest::actorFromCast() {
    struct Case {
        QString slug;
        MediaKind kind;
        bool adult;
    };
    // One title per path: a regular movie with the regular actor lookup, and an adult title with
    // the adult one.
    const Case cases[] = {{QStringLiteral("prism"), MediaKind::Movie, false},
                          {QStringLiteral("velvet-rendezvous"), MediaKind::XMovie, true}};
    for (const Case &c : cases) {
        const DetailValue detail = detailOf(*m_scope, c.slug, c.kind);
        QVERIFY(detail);
        // Checked before front(), which needs a non-empty cast. The member reference points into
        // the detail, which lives until the end of the iteration.
        QVERIFY(!detail->cast.empty());
        const CastMember &member = detail->cast.front();
        QVERIFY(member.slug);

        const auto actor = settled(*m_scope, actorProvider(ActorKey(*member.slug, c.adult)));
        QVERIFY2(actor.hasValue(), qPrintable(actor.errorMessage()));
        // There are two layers to unwrap: the async value can be present and still hold a null
        // profile, so the pointer gets its own check.
        const ActorValue profile = *actor.value();
        QVERIFY(profile);
        QCOMPARE(profile->name, member.name);
        QVERIFY(profile->bio && !profile->bio->isEmpty());
        // The title the actor was found in is in the filmography.
        const auto &films = profile->filmography;
        QVERIFY(std::any_of(films.begin(), films.end(), [&](auto &f) { return f.slug == detail->slug; }));

        // Regular actors are not on the adult path, nor performers on the regular one.
        const auto crossed = settled(*m_scope, actorProvider(ActorKey(*member.slug, !c.adult)));
        // An error and a null profile both count as not found on the wrong path.
        QVERIFY(crossed.hasError() || !*crossed.value());
    }
}

void CatalogIntegrationTest::homeFeed() {
    const auto home = settled(*m_scope, homeSectionsProvider);
    QVERIFY2(home.hasValue(), qPrintable(home.errorMessage()));
    const HomeSectionsValue sections = *home.value();
    QVERIFY(sections);
    QStringList titles;
    for (const HomeSection &s : *sections) {
        titles << s.title;
        // A row without items fails, with its title as the message.
        QVERIFY2(!s.items.empty(), qPrintable(s.title));
    }
    // Both the set of rows and their order are fixed here. The index checks below build on this: 1
    // is "Live Now" and 5 is "Late Night".
    QCOMPARE(titles, (QStringList{"Trending Now", "Live Now", "New Series", "Premium Picks", "Editor's Picks",
                                  "Late Night", "24/7 Channels", "Sound and Colour"}));
    QCOMPARE(sections->at(1).kind, MediaKind::Live);
    QVERIFY(sections->at(1).items.front().match);
    QCOMPARE(sections->at(5).kind, MediaKind::XMovie);

    // Without adult content the adult row goes, the others stay whole.
    const auto visible = visibleHomeSections(*sections, false);
    // The filter works on the sections already fetched. Exactly one row may go, so a filter that
    // also dropped a regular row would fail on the count.
    QCOMPARE(int(visible.size()), int(sections->size()) - 1);
    for (const HomeSection &s : visible) {
        QVERIFY(s.title != QLatin1String("Late Night"));
        QVERIFY(!anyAdult(s.items));
    }
    // With adult content allowed the filter must return the list unchanged, order included.
    QCOMPARE(visibleHomeSections(*sections, true), *sections);
}

void CatalogIntegrationTest::liveLineupAndEvent() {
    const auto listing = settled(*m_scope, liveEventsProvider);
    QVERIFY2(listing.hasValue(), qPrintable(listing.errorMessage()));
    const LiveLineupValue lineup = *listing.value();
    // Also makes front() valid further down, where the first match is fetched again by its id.
    QVERIFY(!lineup->matches.empty());
    QCOMPARE(int(lineup->channels.size()), 5);
    QCOMPARE(lineup->channels.front().title, QStringLiteral("Kivo Sports 24/7"));
    for (const LiveEvent &match : lineup->matches) {
        QVERIFY(match.leagueTitle);
        QVERIFY(match.streamUrl);
    }
    // Every channel plays: its feeds, or its own stream URL when it has none.
    for (const LiveEvent &channel : lineup->channels)
        QVERIFY2(!channel.streamingLinks.empty() || channel.streamUrl, qPrintable(channel.title));

    // A single event by id is the listing's record.
    const LiveEvent &first = lineup->matches.front();
    const auto single = settled(*m_scope, liveEventProvider(first.id));
    QVERIFY2(single.hasValue(), qPrintable(single.errorMessage()));
    QVERIFY(*single.value());
    // The first dereference opens the async value, the second the event pointer. Whole records are
    // compared, so the single-event path must give the same fields as the listing.
    QCOMPARE(**single.value(), first);
}

void CatalogIntegrationTest::searchWithAdultMode() {
    const auto adultMode = m_scope->read(account::adultModeProvider);
    // The visibility flag is read only after loading has ended, when the stored choice is known.
    QVERIFY(QTest::qWaitFor([&] { return !adultMode->isLoading(); }, settleMs));
    QVERIFY(adultMode->isPremium());
    // A premium account alone does not show adult titles; the mode has to be enabled with the PIN
    // first.
    QVERIFY(!adultMode->adultVisible());

    const auto search = m_scope->read(searchProvider);
    // "Velvet" names regular movies and adult titles.
    test::await(search->searchAsync(QStringLiteral("  Velvet "), adultMode->adultVisible()));
    QVERIFY2(search->errorMessage().isEmpty(), qPrintable(search->errorMessage()));
    // The controller stores the trimmed text, so "  Velvet " becomes "Velvet".
    QCOMPARE(search->query(), QStringLiteral("Velvet"));
    // This pointer is held across the next search, because the first results are later compared
    // with the start of the second ones.
    const auto regular = search->state()->results;
    QVERIFY(!regular->empty());
    QVERIFY(!anyAdult(*regular));
    QVERIFY(std::all_of(regular->begin(), regular->end(), [](auto &i) { return i.title.contains("Velvet"); }));

    QVERIFY(test::await(adultMode->enable(QString::fromUtf8(build::adultPin))));
    QVERIFY(adultMode->adultVisible());
    test::await(search->searchAsync(QStringLiteral("Velvet"), adultMode->adultVisible()));
    QVERIFY2(search->errorMessage().isEmpty(), qPrintable(search->errorMessage()));
    const auto all = search->state()->results;
    // The regular results first, in the same order, then the adult ones.
    QVERIFY(all->size() > regular->size());
    // This form of std::equal reads as many items from the second list as the first one has, so
    // the size check above must come first.
    QVERIFY(std::equal(regular->begin(), regular->end(), all->begin()));
    // Starts right after the regular results. The adult part may mix single titles and series, but
    // each item must carry the adult flag.
    QVERIFY(std::all_of(all->begin() + regular->size(), all->end(), [](auto &i) {
        return i.isAdult && (i.kind == MediaKind::XMovie || i.kind == MediaKind::Series);
    }));
    QVERIFY(titlesOf(*all).contains(QStringLiteral("Velvet Rendezvous")));

    // A word only adult titles carry finds nothing without adult mode.
    test::await(search->searchAsync(QStringLiteral("Rendezvous"), false));
    QVERIFY(search->state()->results->empty());
    test::await(search->searchAsync(QStringLiteral("Rendezvous"), true));
    // The exact count depends on the generated catalogue, like the totals in libraryPages.
    QCOMPARE(int(search->count()), 5);

    // Switched off again because the scope, and with it this controller, is shared with the next
    // test.
    test::await(adultMode->disable());
    QVERIFY(!adultMode->adultVisible());
}

void CatalogIntegrationTest::watchLaterAddAndRemove() {
    const auto watchLater = m_scope->read(watchLaterProvider);
    QVERIFY(QTest::qWaitFor([&] { return !watchLater->isLoading(); }, settleMs));
    QVERIFY2(watchLater->errorMessage().isEmpty(), qPrintable(watchLater->errorMessage()));
    // Later counts are compared relative to this one, so the test does not depend on the list
    // being empty.
    const int before = watchLater->count(); // a fresh service: empty

    // One regular and one adult title, so the reload below can show that both kinds survive
    // storage.
    const DetailValue movie = detailOf(*m_scope, QStringLiteral("prism"), MediaKind::Movie);
    const DetailValue adult = detailOf(*m_scope, QStringLiteral("velvet-rendezvous"), MediaKind::XMovie);
    QVERIFY(movie && adult);
    // Confirms the starting point; otherwise the first add could be a repeat and the count would
    // rise by one instead of two.
    QVERIFY(!watchLater->isSaved(movie->id));

    QVERIFY(test::await(watchLater->add(*movie)));
    QVERIFY(test::await(watchLater->add(*adult)));
    QCOMPARE(watchLater->count(), before + 2);
    QVERIFY(watchLater->isSaved(movie->id));
    QVERIFY(watchLater->isSaved(adult->id));
    // Saving a saved title again changes nothing.
    QVERIFY(test::await(watchLater->add(*movie)));
    QCOMPARE(watchLater->count(), before + 2);

    // The service kept them: a reload lists both with their kinds.
    test::await(watchLater->loadAsync());
    QVERIFY2(watchLater->errorMessage().isEmpty(), qPrintable(watchLater->errorMessage()));
    QCOMPARE(watchLater->count(), before + 2);
    // One snapshot serves both the lookups and the end() comparisons, since iterators from
    // different vectors must not be compared.
    const auto items = watchLater->state()->items;
    const auto find = [&](const QString &id) {
        return std::find_if(items->begin(), items->end(), [&](auto &i) { return i.id == id; });
    };
    // Checked before the result is dereferenced, because a missing id gives end().
    QVERIFY(find(movie->id) != items->end());
    QCOMPARE(find(movie->id)->kind, MediaKind::Movie);
    QCOMPARE(find(movie->id)->title, movie->title);
    QVERIFY(find(adult->id) != items->end());
    QCOMPARE(find(adult->id)->kind, MediaKind::XMovie);

    QVERIFY(test::await(watchLater->remove(movie->id)));
    QVERIFY(test::await(watchLater->remove(adult->id)));
    QCOMPARE(watchLater->count(), before);
    QVERIFY(!watchLater->isSaved(movie->id));
    // Removing what is not listed any more fails on the service and says so.
    QVERIFY(!test::await(watchLater->remove(movie->id)));
    // A refused removal is reported in two ways: the awaited result is false and the controller
    // keeps a message.
    QVERIFY(!watchLater->errorMessage().isEmpty());

    // Reloading shows that the removals reached the service and not just the local list, and that
    // the refused one changed nothing.
    test::await(watchLater->loadAsync());
    QCOMPARE(watchLater->count(), before);
}

// Runs with a QCoreApplication: the network requests need an event loop, but no window is opened.
QTEST_GUILESS_MAIN(CatalogIntegrationTest)
#include "tst_catalog_integration.moc"
