// The library pagers through their providers, over the in-memory transport:
// page numbers, hasMore at a full page, the two guards, failures of the first
// and of further pages, refresh, and disposal when no screen watches.

#include "CatalogWorld.h"
#include "catalog/CatalogProviders.h"
#include "support/Await.h"

#include <QSignalSpy>
#include <QTest>

using namespace kivo;
using namespace kivo::catalog;
using kivo::test::await;
using kivo::test::jsonResponse;

namespace {

const QString kMovies = QStringLiteral("/api/v1/movies");

struct PagerWorld : test::CatalogWorld {
    // Page n of the movies list holds pageSizes[n - 1] titles (none beyond).
    QList<int> pageSizes;
    // Pages that fail with a 500 (once each, then they succeed).
    QList<int> failOnce;

    PagerWorld() {
        route(kMovies, [this](const net::HttpRequest &request) {
            const int page = test::pageOf(request);
            if (failOnce.removeOne(page))
                return jsonResponse(Json{{"message", "Catalogue unavailable"}}, 500);
            const int count = page <= pageSizes.size() ? pageSizes[page - 1] : 0;
            return jsonResponse(Json{{"movies", test::titles(count, (page - 1) * 20 + 1)}});
        });
    }

    std::shared_ptr<CatalogPager> watchMovies(core::Subscription &watch) {
        watch = scope->watch(moviesPagerProvider);
        return scope->read(moviesPagerProvider);
    }

    QList<int> pagesAsked() const {
        QList<int> pages;
        for (const auto &request : transport->requestsTo(kMovies))
            pages << test::pageOf(request);
        return pages;
    }
};

} // namespace

class CatalogPagerTest : public QObject {
    Q_OBJECT
private slots:
    void pagesUntilOneIsShort();
    void guardsKeepRequestsApart();
    void firstPageFailure();
    void furtherPageFailureKeepsItems();
    void refreshStartsOver();
    void discardedWhenUnwatched();
    void categoriesUseTheirLists();
};

void CatalogPagerTest::pagesUntilOneIsShort() {
    PagerWorld w;
    w.pageSizes = {20, 0};
    core::Subscription watch;
    auto pager = w.watchMovies(watch);
    QTRY_VERIFY(!pager->isLoading());
    QCOMPARE(pager->count(), 20);
    QVERIFY(pager->hasMore()); // exactly 20: there may be more
    QCOMPARE(pager->page(), 1);
    QCOMPARE(w.transport->requests.last().url.query(), QStringLiteral("page=1&limit=20"));

    await(pager->loadMoreAsync());
    QCOMPARE(pager->count(), 20);
    QVERIFY(!pager->hasMore());
    QCOMPARE(pager->page(), 2);
    await(pager->loadMoreAsync()); // nothing more to ask for
    QCOMPARE(w.pagesAsked(), (QList<int>{1, 2}));

    // A short first page ends paging at once; its page number is 1, an empty one 0.
    for (const auto &[size, page] : {std::pair{19, 1}, std::pair{0, 0}}) {
        w.pageSizes = {size};
        await(pager->refreshAsync());
        QCOMPARE(pager->count(), size);
        QVERIFY(!pager->hasMore());
        QCOMPARE(pager->page(), page);
    }
}

void CatalogPagerTest::guardsKeepRequestsApart() {
    PagerWorld w;
    w.pageSizes = {20, 20, 20};
    w.transport->held.insert(kMovies);
    core::Subscription watch;
    auto pager = w.watchMovies(watch);
    QTRY_COMPARE(w.transport->requests.size(), 1);

    // While the first page loads: no further page, no second load.
    pager->loadMore();
    pager->load();
    QTest::qWait(10);
    QCOMPARE(w.pagesAsked(), QList<int>{1});
    QVERIFY(!pager->isLoadingMore());
    w.transport->release();
    QTRY_VERIFY(!pager->isLoading());

    // Two quick calls: one request.
    w.transport->held.insert(kMovies);
    pager->loadMore();
    QVERIFY(pager->isLoadingMore());
    pager->loadMore();
    QTest::qWait(10);
    QCOMPARE(w.pagesAsked(), (QList<int>{1, 2}));
    w.transport->release();
    QTRY_VERIFY(!pager->isLoadingMore());
    QCOMPARE(pager->count(), 40);
    QCOMPARE(pager->state()->items->at(20).id, QStringLiteral("m21"));

    // The guards are clear again.
    await(pager->loadMoreAsync());
    QCOMPARE(w.pagesAsked(), (QList<int>{1, 2, 3}));
    QCOMPARE(pager->page(), 3);
}

void CatalogPagerTest::firstPageFailure() {
    PagerWorld w;
    w.pageSizes = {20};
    w.failOnce = {1};
    core::Subscription watch;
    auto pager = w.watchMovies(watch);
    QTRY_VERIFY(!pager->isLoading());
    QCOMPARE(pager->errorMessage(), QStringLiteral("Catalogue unavailable"));
    QCOMPARE(pager->count(), 0);
    QVERIFY(pager->hasMore());
    QCOMPARE(pager->page(), 0);

    // A failure that is not an ApiException (here a format error) has the
    // generic wording, and a failed refresh empties a loaded list.
    await(pager->refreshAsync());
    QCOMPARE(pager->count(), 20);
    QVERIFY(pager->errorMessage().isEmpty());
    w.route(kMovies, Json{{"movies", Json::array({Json{{"_id", "x"}, {"isPremium", "yes"}}})}});
    await(pager->refreshAsync());
    QCOMPARE(pager->errorMessage(), QStringLiteral("Something went wrong. Please try again."));
    QCOMPARE(pager->count(), 0);
}

void CatalogPagerTest::furtherPageFailureKeepsItems() {
    PagerWorld w;
    w.pageSizes = {20, 5};
    w.failOnce = {2};
    core::Subscription watch;
    auto pager = w.watchMovies(watch);
    QTRY_VERIFY(!pager->isLoading());

    await(pager->loadMoreAsync());
    QCOMPARE(pager->loadMoreError(), QStringLiteral("Catalogue unavailable"));
    QVERIFY(pager->errorMessage().isEmpty());
    QCOMPARE(pager->count(), 20);
    QCOMPARE(pager->page(), 1);
    QVERIFY(pager->hasMore());

    // The same page is asked for again, and the error goes.
    await(pager->loadMoreAsync());
    QCOMPARE(w.pagesAsked(), (QList<int>{1, 2, 2}));
    QCOMPARE(pager->count(), 25);
    QVERIFY(pager->loadMoreError().isEmpty());
    QVERIFY(!pager->hasMore());
}

void CatalogPagerTest::refreshStartsOver() {
    PagerWorld w;
    w.pageSizes = {20, 20};
    core::Subscription watch;
    auto pager = w.watchMovies(watch);
    QTRY_VERIFY(!pager->isLoading());
    await(pager->loadMoreAsync());
    QCOMPARE(pager->page(), 2);

    // A refresh empties the list at once, bypasses a running load and asks
    // for page 1 again.
    w.transport->held.insert(kMovies);
    QSignalSpy changes(pager.get(), &CatalogPager::stateChanged);
    pager->refresh();
    QCOMPARE(pager->count(), 0);
    QVERIFY(pager->isLoading());
    QCOMPARE(pager->page(), 0);
    pager->refresh();
    QTest::qWait(10);
    QCOMPARE(w.pagesAsked(), (QList<int>{1, 2, 1, 1}));
    w.transport->release();
    QTRY_VERIFY(!pager->isLoading());
    QCOMPARE(pager->count(), 20);
    QCOMPARE(pager->page(), 1);
    QVERIFY(changes.size() >= 2);
}

void CatalogPagerTest::discardedWhenUnwatched() {
    PagerWorld w;
    w.pageSizes = {20};
    w.transport->held.insert(kMovies);
    core::Subscription watch;
    auto first = w.watchMovies(watch);
    QTRY_COMPARE(w.transport->requests.size(), 1);

    // The screen goes: the pager is discarded on the next turn.
    watch.reset();
    QTRY_VERIFY(!w.scope->isCreated(moviesPagerProvider));
    QVERIFY(first->isDisposed());
    QSignalSpy changes(first.get(), &CatalogPager::stateChanged);
    w.transport->release();
    QTest::qWait(20);
    QCOMPARE(changes.size(), 0); // its late page is not published
    QVERIFY(first->isLoading());

    // Watched again: a new pager with a new first load.
    auto second = w.watchMovies(watch);
    QVERIFY(second != first);
    QTRY_VERIFY(!second->isLoading());
    QCOMPARE(second->count(), 20);
    QCOMPARE(w.pagesAsked(), (QList<int>{1, 1}));

    // A screen that rebuilds (drops and takes the watch in one turn) keeps it.
    watch.reset();
    watch = w.scope->watch(moviesPagerProvider);
    QTest::qWait(20);
    QCOMPARE(w.scope->read(moviesPagerProvider), second);
}

void CatalogPagerTest::categoriesUseTheirLists() {
    test::CatalogWorld w;
    w.route("/api/v1/series", Json{{"series", test::titles(3, 1, "s")}});
    w.route("/api/v1/x-movies", Json{{"movies", test::titles(2, 1, "x")}});
    struct Case {
        MediaLibraryCategory category;
        MediaKind kind;
        int count;
    };
    for (const Case &c : {Case{MediaLibraryCategory::Series, MediaKind::Series, 3},
                          Case{MediaLibraryCategory::XMovies, MediaKind::XMovie, 2}}) {
        const auto watch = w.scope->watch(pagerProviderFor(c.category));
        const auto pager = w.scope->read(pagerProviderFor(c.category));
        QTRY_VERIFY(!pager->isLoading());
        QCOMPARE(pager->count(), c.count);
        QCOMPARE(pager->state()->items->front().kind, c.kind);
    }
    QCOMPARE(&pagerProviderFor(MediaLibraryCategory::Movies), &moviesPagerProvider);
}

QTEST_GUILESS_MAIN(CatalogPagerTest)
#include "tst_catalog_pager.moc"
