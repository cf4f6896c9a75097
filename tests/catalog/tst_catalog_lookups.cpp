// The keyed lookups and future providers in a scope over the in-memory
// transport: detail and season results cached per key (failures included),
// actor lookups per opening and released with their page, the home feed
// fetched once, the live listing discarded when unwatched, and refreshLive.

#include "CatalogWorld.h"
#include "catalog/CatalogProviders.h"
#include "catalog/services/ServiceSupport.h"
#include "support/Await.h"

#include <QTest>

using namespace kivo;
using namespace kivo::catalog;
using kivo::test::await;
using kivo::test::jsonResponse;

namespace {

// Completes when the task does; `done` tells whether it has.
QCoro::Task<> markDone(bool *done, QCoro::Task<> task) {
    co_await std::move(task);
    *done = true;
}

} // namespace

class CatalogLookupsTest : public QObject {
    Q_OBJECT
private slots:
    void detailsCachedPerKeyWithFailures();
    void seasonsCachedPerKey();
    void actorsPerOpening();
    void homeFetchedOnce();
    void liveListingWhileWatched();
    void refreshLiveFetchesAgain();
};

void CatalogLookupsTest::detailsCachedPerKeyWithFailures() {
    test::CatalogWorld w;
    w.route("/api/v1/content/dune", Json{{"message", "Temporarily unavailable"}}, 503);
    w.route("/api/v1/x-content/dune", Json{{"_id", "d1"}, {"title", "Dune"}});
    w.route("/api/v1/content/list", Json::array());

    auto watch = w.scope->watch(contentDetailProvider({"dune", MediaKind::Movie}));
    QTRY_VERIFY(w.scope->read(contentDetailProvider({"dune", MediaKind::Movie})).hasError());
    QCOMPARE(failureMessage(w.scope->read(contentDetailProvider({"dune", MediaKind::Movie})).exception(), {}),
             QStringLiteral("Temporarily unavailable"));

    // The same title opened again, also after its page went: the same failure, no request.
    w.route("/api/v1/content/dune", Json{{"_id", "d1"}});
    watch.reset();
    QTest::qWait(10);
    QVERIFY(w.scope->read(contentDetailProvider(ContentKey{"dune", MediaKind::Movie})).hasError());
    QCOMPARE(w.requestsTo("/api/v1/content/dune"), 1);

    // Another kind is another key (here the adult path).
    const auto adult = w.scope->watch(contentDetailProvider({"dune", MediaKind::XMovie}));
    QTRY_VERIFY(w.scope->read(contentDetailProvider({"dune", MediaKind::XMovie})).hasValue());
    const DetailValue detail = *w.scope->read(contentDetailProvider({"dune", MediaKind::XMovie})).value();
    QCOMPARE(detail->title, QStringLiteral("Dune"));
    QCOMPARE(detail->kind, MediaKind::XMovie);

    // A response of the wrong shape is no detail, not an error.
    const auto list = w.scope->watch(contentDetailProvider({"list", MediaKind::Movie}));
    QTRY_VERIFY(w.scope->read(contentDetailProvider({"list", MediaKind::Movie})).hasValue());
    QCOMPARE(*w.scope->read(contentDetailProvider({"list", MediaKind::Movie})).value(), DetailValue());
}

void CatalogLookupsTest::seasonsCachedPerKey() {
    test::CatalogWorld w;
    w.route("/api/v1/seasons/s1/episodes", Json::array({Json{{"_id", "e1"}}, Json{{"_id", "e2"}}}));
    w.route("/api/v1/x-seasons/s1/episodes", Json::array());
    for (int i = 0; i < 2; ++i) {
        const auto watch = w.scope->watch(seasonEpisodesProvider({"s1", false}));
        QTRY_VERIFY(w.scope->read(seasonEpisodesProvider({"s1", false})).hasValue());
        QCOMPARE((*w.scope->read(seasonEpisodesProvider({"s1", false})).value())->size(), std::size_t(2));
    }
    const auto adult = w.scope->watch(seasonEpisodesProvider({"s1", true}));
    QTRY_VERIFY(w.scope->read(seasonEpisodesProvider({"s1", true})).hasValue());
    QCOMPARE(w.requestsTo("/api/v1/seasons/s1/episodes"), 1);
    QCOMPARE(w.requestsTo("/api/v1/x-seasons/s1/episodes"), 1);
}

void CatalogLookupsTest::actorsPerOpening() {
    test::CatalogWorld w;
    w.route("/api/v1/actors/ana", Json{{"name", "Ana"}, {"content", test::titles(2)}});
    const ActorKey first("ana", false);
    const ActorKey copy = first;
    const ActorKey second("ana", false);
    QVERIFY(first == copy && !(first == second));

    auto page = w.scope->watch(actorProvider(first));
    QTRY_VERIFY(w.scope->read(actorProvider(copy)).hasValue());
    QCOMPARE((*w.scope->read(actorProvider(first)).value())->filmography.size(), std::size_t(2));
    QCOMPARE(w.requestsTo("/api/v1/actors/ana"), 1);

    // A second opening fetches again.
    const auto again = w.scope->watch(actorProvider(second));
    QTRY_COMPARE(w.requestsTo("/api/v1/actors/ana"), 2);

    // The first page goes, and its value with it.
    page.reset();
    QTRY_VERIFY(!w.scope->isCreated(actorProvider(first)));
    QVERIFY(w.scope->isCreated(actorProvider(second)));
}

void CatalogLookupsTest::homeFetchedOnce() {
    test::CatalogWorld w;
    w.route("/api/v1/home",
            Json{{"sections",
                  Json::array({Json{{"title", "Top"}, {"contentType", "movie"}, {"items", test::titles(2)}}})}});
    {
        const auto watch = w.scope->watch(homeSectionsProvider);
        QTRY_VERIFY(w.scope->read(homeSectionsProvider).hasValue());
    }
    QTest::qWait(10);
    const auto sections = *w.scope->read(homeSectionsProvider).value();
    QCOMPARE(sections->at(0).title, QStringLiteral("Top"));
    QCOMPARE(sections->at(0).items.size(), std::size_t(2));
    QCOMPARE(w.requestsTo("/api/v1/home"), 1);

    // A failed feed stays failed for the run.
    test::CatalogWorld failing;
    failing.route("/api/v1/home", Json{{"sections", Json::object()}});
    const auto watch = failing.scope->watch(homeSectionsProvider);
    QTRY_VERIFY(failing.scope->read(homeSectionsProvider).hasError());
    failing.scope->read(homeSectionsProvider);
    QCOMPARE(failing.requestsTo("/api/v1/home"), 1);
}

void CatalogLookupsTest::liveListingWhileWatched() {
    test::CatalogWorld w;
    w.route("/api/v1/live", Json{{"matches", Json::array({Json{{"_id", "e1"}, {"title", "Final"}}})}});
    auto watch = w.scope->watch(liveEventsProvider);
    QTRY_VERIFY(w.scope->read(liveEventsProvider).hasValue());
    QCOMPARE((*w.scope->read(liveEventsProvider).value())->matches.at(0).title, QStringLiteral("Final"));

    // Leaving the page discards it; returning fetches again.
    watch.reset();
    QTRY_VERIFY(!w.scope->isCreated(liveEventsProvider));
    watch = w.scope->watch(liveEventsProvider);
    QTRY_VERIFY(w.scope->read(liveEventsProvider).hasValue());
    QCOMPARE(w.requestsTo("/api/v1/live"), 2);

    // A failure is the listing's error state.
    w.route("/api/v1/live", Json{{"message", "Live is down"}}, 500);
    await(refreshLive(*w.scope));
    QCOMPARE(failureMessage(w.scope->read(liveEventsProvider).exception(), {}), QStringLiteral("Live is down"));
}

void CatalogLookupsTest::refreshLiveFetchesAgain() {
    test::CatalogWorld w;
    w.route("/api/v1/live", Json::array({Json{{"_id", "e1"}}}));
    w.route("/api/v1/live/e1", Json{{"_id", "e1"}, {"title", "Final"}});
    w.route("/api/v1/live/e2", Json{{"_id", "e2"}});
    const auto listing = w.scope->watch(liveEventsProvider);
    const auto chooser = w.scope->watch(liveEventProvider("e1"));
    const auto other = w.scope->watch(liveEventProvider("e2"));
    QTRY_VERIFY(w.scope->read(liveEventProvider("e1")).hasValue());
    QCOMPARE((*w.scope->read(liveEventProvider("e1")).value())->title, QStringLiteral("Final"));

    // Completes only once the new listing is there.
    w.transport->held.insert("/api/v1/live");
    bool done = false;
    markDone(&done, refreshLive(*w.scope));
    QTest::qWait(10);
    QVERIFY(!done);
    QVERIFY(w.scope->read(liveEventsProvider).isLoading());
    w.transport->release();
    QTRY_VERIFY(done);
    QVERIFY(w.scope->read(liveEventsProvider).hasValue());
    QCOMPARE(w.requestsTo("/api/v1/live"), 2);
    QTRY_COMPARE(w.requestsTo("/api/v1/live/e1"), 2);
    QCOMPARE(w.requestsTo("/api/v1/live/e2"), 2);

    // Without a watcher it still fetches and completes.
    test::CatalogWorld idle;
    idle.route("/api/v1/live", Json::array());
    await(refreshLive(*idle.scope));
    QCOMPARE(idle.requestsTo("/api/v1/live"), 1);
}

QTEST_GUILESS_MAIN(CatalogLookupsTest)
#include "tst_catalog_lookups.moc"
