// Search through searchProvider over the in-memory transport: trimming and
// the idle state, the adult results after the regular ones, deduplication by
// kind and slug, failure wording, and that only the newest search publishes.

#include "CatalogWorld.h"
#include "catalog/CatalogProviders.h"
#include "support/Await.h"

#include <QTest>

using namespace kivo;
using namespace kivo::catalog;
using kivo::test::await;
using kivo::test::jsonResponse;

namespace {

const QString kRegular = QStringLiteral("/api/v1/search/all");
const QString kAdult = QStringLiteral("/api/v1/search/x-all");

QStringList described(const SearchState &state) {
    QStringList out;
    for (const auto &item : *state.results)
        out << item.slug.value_or("-") + u':' + mediaKindName(item.kind);
    return out;
}

struct SearchWorld : test::CatalogWorld {
    std::shared_ptr<SearchController> search;
    SearchWorld() {
        route(kRegular, test::wordsFound);
        route(kAdult, test::wordsFound);
        search = scope->read(searchProvider);
    }
};

} // namespace

class SearchControllerTest : public QObject {
    Q_OBJECT
private slots:
    void idleAndTrimming();
    void adultResultsFollowAndDeduplicate();
    void failuresKeepEarlierResults();
    void onlyTheNewestSearchPublishes();
};

void SearchControllerTest::idleAndTrimming() {
    SearchWorld w;
    await(w.search->searchAsync(QStringLiteral("  dune \n"), false));
    QCOMPARE(w.search->query(), QStringLiteral("dune"));
    QCOMPARE(described(*w.search->state()), QStringList{"dune:movie"});
    QCOMPARE(test::searchQueryOf(w.transport->requests.last()), QStringLiteral("dune"));
    QCOMPARE(w.requestsTo(kAdult), 0); // adult mode off: the regular search only

    // Blanks return to idle without a request; one character searches.
    await(w.search->searchAsync(QStringLiteral(" \t "), true));
    const SearchState idle = *w.search->state();
    QVERIFY(idle.query.isEmpty() && idle.results->empty() && !idle.isLoading && !idle.errorMessage);
    QCOMPARE(w.transport->requests.size(), 1);
    await(w.search->searchAsync(QStringLiteral("x"), false));
    QCOMPARE(w.search->count(), 1);

    // The same controller for the whole run.
    QCOMPARE(w.scope->read(searchProvider), w.search);
}

void SearchControllerTest::adultResultsFollowAndDeduplicate() {
    SearchWorld w;
    w.route(kRegular, Json::parse(R"([
        {"_id": "1", "slug": "dune"},
        {"_id": "2", "slug": "saga", "isSeries": true},
        {"_id": "3"}, {"_id": "3"},
        {"_id": "4", "slug": "dune"}])"));
    w.route(kAdult, Json::parse(R"([
        {"_id": "5", "slug": "dune"},
        {"_id": "6", "slug": "saga", "isSeries": true},
        {"_id": "7", "slug": "night"}])"));

    // The adult request waits for the regular one.
    w.transport->held.insert(kRegular);
    w.search->search(QStringLiteral("d"), true);
    QTRY_COMPARE(w.requestsTo(kRegular), 1);
    QTest::qWait(10);
    QCOMPARE(w.requestsTo(kAdult), 0);
    QVERIFY(w.search->isLoading());
    w.transport->release();
    QTRY_VERIFY(!w.search->isLoading());

    // Same slug: twice when the kinds differ, once when both are series.
    QCOMPARE(described(*w.search->state()), (QStringList{"dune:movie", "saga:series", "dune:xMovie", "night:xMovie"}));
    QVERIFY(w.search->state()->results->at(2).isAdult);
    QCOMPARE(w.search->state()->results->at(0).id, QStringLiteral("1"));
}

void SearchControllerTest::failuresKeepEarlierResults() {
    SearchWorld w;
    await(w.search->searchAsync(QStringLiteral("a b"), true));
    QCOMPARE(w.search->count(), 4);

    struct Case {
        const char *name;
        QString failingPath;
        test::Responder failure;
        QString message;
    };
    const QList<Case> cases = {
        {"service failure", kRegular,
         [](const net::HttpRequest &) {
             return jsonResponse(Json{{"message", "Search is resting"}}, 503);
         },
         "Search is resting"},
        {"format error", kRegular,
         [](const net::HttpRequest &) {
             return jsonResponse(Json::array({Json{{"slug", 7}}}));
         },
         "Search failed. Please try again."},
        {"adult failure after regular success", kAdult,
         [](const net::HttpRequest &) {
             return jsonResponse(Json{{"error", "Adult search down"}}, 500);
         },
         "Adult search down"},
    };
    for (const Case &c : cases) {
        w.route(kRegular, test::wordsFound);
        w.route(kAdult, test::wordsFound);
        w.route(c.failingPath, c.failure);
        await(w.search->searchAsync(QStringLiteral("c"), true));
        const SearchState &state = *w.search->state();
        QVERIFY2(state.errorMessage == c.message, c.name);
        QVERIFY2(!state.isLoading, c.name);
        QCOMPARE(state.query, QStringLiteral("c"));
        // The results of "a b" stay under the error.
        QVERIFY2(described(state) == (QStringList{"a:movie", "b:movie", "a:xMovie", "b:xMovie"}), c.name);
    }

    // The next search clears the error while it loads.
    w.route(kRegular, test::wordsFound);
    w.route(kAdult, test::wordsFound);
    w.transport->held.insert(kRegular);
    w.search->search(QStringLiteral("d"), false);
    QVERIFY(w.search->isLoading());
    QVERIFY(!w.search->state()->errorMessage);
    QCOMPARE(w.search->count(), 4);
    w.transport->release();
    QTRY_COMPARE(described(*w.search->state()), QStringList{"d:movie"});
}

void SearchControllerTest::onlyTheNewestSearchPublishes() {
    SearchWorld w;
    // "slow" is held; "fast" starts later and completes first.
    w.transport->held.insert(kRegular);
    w.search->search(QStringLiteral("slow"), false);
    QTRY_COMPARE(w.requestsTo(kRegular), 1);
    w.transport->held.clear();
    await(w.search->searchAsync(QStringLiteral("fast"), false));
    QCOMPARE(described(*w.search->state()), QStringList{"fast:movie"});

    const auto settled = w.search->state();
    w.transport->release();
    QTest::qWait(20);
    QCOMPARE(w.search->state(), settled); // nothing published by "slow"
    QCOMPARE(w.search->query(), QStringLiteral("fast"));

    // Nor over the idle state of a cleared query, nor with a failure.
    w.transport->held.insert(kRegular);
    w.route(kRegular, [](const net::HttpRequest &) { return jsonResponse(Json{{"message", "late"}}, 500); });
    w.search->search(QStringLiteral("late"), false);
    QTRY_COMPARE(w.requestsTo(kRegular), 3);
    await(w.search->searchAsync(QString(), false));
    w.transport->release();
    QTest::qWait(20);
    QVERIFY(w.search->query().isEmpty());
    QVERIFY(!w.search->isLoading());
    QVERIFY(w.search->errorMessage().isEmpty());
}

QTEST_GUILESS_MAIN(SearchControllerTest)
#include "tst_search_controller.moc"
