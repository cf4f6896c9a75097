// Watch later through watchLaterProvider over the in-memory transport: pages
// and their numbers, the add and remove rules with pending ids, failures that
// keep the list, and the reset on sign-out (requests of the previous session
// publish nothing afterwards).

#include "CatalogWorld.h"
#include "catalog/CatalogProviders.h"
#include "support/Await.h"

#include <QTest>

using namespace kivo;
using namespace kivo::catalog;
using kivo::test::await;
using kivo::test::jsonResponse;

namespace {

const QString kList = QStringLiteral("/api/v1/user/watch-later");

Json entries(int count, int first = 1) {
    Json list = Json::array();
    for (const Json &item : test::titles(count, first))
        list.push_back(Json{{"onModel", "Movie"}, {"item", item}});
    return list;
}

ContentDetail detail(const char *id, MediaKind kind, const char *title = "Saved") {
    ContentDetail d;
    d.id = id;
    d.kind = kind;
    d.title = title;
    d.slug = QStringLiteral("slug-") + id;
    d.backdropUrl = QStringLiteral("backdrop.jpg");
    return d;
}

QStringList ids(const WatchLaterState &state) {
    QStringList out;
    for (const auto &item : *state.items)
        out << item.id;
    return out;
}

// Runs the task without waiting; its result lands in *result.
QCoro::Task<> startInto(bool *result, QCoro::Task<bool> task) { *result = co_await std::move(task); }

struct WatchLaterWorld : test::CatalogWorld {
    QMap<int, Json> pages; // GET answers by page number (empty list beyond)
    QStringList failing;   // "GET", "POST", "DELETE": answered with a 500
    std::shared_ptr<WatchLaterController> list;

    WatchLaterWorld() {
        auto answer = [this](const net::HttpRequest &request) {
            if (failing.contains(QString::fromLatin1(request.method)))
                return jsonResponse(Json{{"message", "List unavailable"}}, 500);
            if (request.method == "GET")
                return jsonResponse(pages.value(test::pageOf(request), Json::array()));
            return jsonResponse(Json{{"ok", true}});
        };
        route(kList, answer);
        for (const char *id : {"m1", "m2", "m3", "x9"})
            route(kList + "/" + id, answer);
    }

    // Signs in and creates the list, which loads its first page.
    void open() {
        signIn();
        list = scope->read(watchLaterProvider);
        QTRY_VERIFY(!list->isLoading());
    }
};

} // namespace

class WatchLaterTest : public QObject {
    Q_OBJECT
private slots:
    void pagesAndNumbers();
    void addRules();
    void removeRules();
    void failuresKeepTheList();
    void signOutResets();
    void requestsOfAnEndedSessionPublishNothing();
};

void WatchLaterTest::pagesAndNumbers() {
    WatchLaterWorld w;
    // 20 entries, one of them unreadable: 19 kept, and no more pages.
    Json first = entries(20);
    first[4] = Json{{"onModel", "Movie"}, {"item", "gone"}};
    w.pages[1] = first;
    w.open();
    QCOMPARE(w.list->count(), 19);
    QVERIFY(!w.list->hasMore());
    QCOMPARE(w.list->page(), 1);
    await(w.list->loadMoreAsync());
    QCOMPARE(w.requestsTo(kList), 1);

    // A full page, then a page repeating two listed ids: only the new one is
    // appended.
    w.pages[1] = entries(20);
    w.pages[2] = entries(3, 19);
    await(w.list->loadAsync());
    QVERIFY(w.list->hasMore());
    await(w.list->loadMoreAsync());
    QCOMPARE(w.list->count(), 21);
    QCOMPARE(ids(*w.list->state()).last(), QStringLiteral("m21"));
    QCOMPARE(w.list->page(), 2);
    QCOMPARE(w.transport->requests.last().url.query(), QStringLiteral("page=2&limit=20"));

    // An empty further page keeps the page number and ends paging.
    w.pages[2] = entries(20, 21);
    await(w.list->loadAsync());
    await(w.list->loadMoreAsync());
    QCOMPARE(w.list->page(), 2);
    await(w.list->loadMoreAsync());
    QCOMPARE(w.list->page(), 2);
    QVERIFY(!w.list->hasMore());
    QCOMPARE(w.list->count(), 40);

    // An empty first page: page 0, and loadMore needs items.
    w.pages.clear();
    await(w.list->loadAsync());
    QCOMPARE(w.list->page(), 0);
    QCOMPARE(w.list->count(), 0);
}

void WatchLaterTest::addRules() {
    WatchLaterWorld w;
    w.pages[1] = entries(2);
    w.open();
    const int before = w.transport->requests.size();

    // Only films can be saved.
    for (MediaKind kind : {MediaKind::Series, MediaKind::Live, MediaKind::Unknown}) {
        QVERIFY(!await(w.list->add(detail("s1", kind))));
        QCOMPARE(w.list->errorMessage(), QStringLiteral("This content cannot be saved for later."));
    }
    QCOMPARE(w.transport->requests.size(), before);

    // An adult film: "XMovie", pending while the request runs, then first.
    w.transport->held.insert(kList);
    bool added = false;
    startInto(&added, w.list->add(detail("x9", MediaKind::XMovie)));
    QVERIFY(w.list->isPending("x9"));
    QVERIFY(!w.list->isSaved("x9"));
    QVERIFY(w.list->errorMessage().isEmpty());
    w.transport->release();
    QTRY_VERIFY(added);
    QCOMPARE(w.transport->requests.last().body, QByteArray(R"({"contentId":"x9","contentType":"XMovie"})"));
    QVERIFY(!w.list->isPending("x9"));
    QCOMPARE(ids(*w.list->state()), (QStringList{"x9", "m1", "m2"}));
    const ContentSummary &saved = w.list->state()->items->front();
    QCOMPARE(saved.kind, MediaKind::XMovie);
    QCOMPARE(saved.posterUrl, std::optional<QString>("backdrop.jpg"));

    // A film already listed is replaced where it stands.
    QVERIFY(await(w.list->add(detail("m2", MediaKind::Movie, "Renamed"))));
    QCOMPARE(w.transport->requests.last().body, QByteArray(R"({"contentId":"m2","contentType":"Movie"})"));
    QCOMPARE(ids(*w.list->state()), (QStringList{"x9", "m1", "m2"}));
    QCOMPARE(w.list->state()->items->at(2).title, QStringLiteral("Renamed"));

    // A failed add lists nothing and says why.
    w.failing = {"POST"};
    QVERIFY(!await(w.list->add(detail("m3", MediaKind::Movie))));
    QVERIFY(!w.list->isSaved("m3") && !w.list->isPending("m3"));
    QCOMPARE(w.list->errorMessage(), QStringLiteral("List unavailable"));
}

void WatchLaterTest::removeRules() {
    WatchLaterWorld w;
    Json list = entries(3);
    list.push_back(list[0]); // listed twice
    w.pages[1] = list;
    w.open();
    QCOMPARE(w.list->count(), 4);

    // A failed remove keeps the entry and clears its pending mark.
    w.failing = {"DELETE"};
    w.transport->held.insert(kList + "/m1");
    bool removed = true;
    startInto(&removed, w.list->remove("m1"));
    QVERIFY(w.list->isPending("m1"));
    QVERIFY(w.list->isSaved("m1")); // unchanged until the service answered
    w.transport->release();
    QTRY_VERIFY(!w.list->isPending("m1"));
    QVERIFY(!removed);
    QVERIFY(w.list->isSaved("m1"));
    QCOMPARE(w.list->errorMessage(), QStringLiteral("List unavailable"));

    // Success drops every entry with the id.
    w.failing.clear();
    QVERIFY(await(w.list->remove("m1")));
    QCOMPARE(ids(*w.list->state()), (QStringList{"m2", "m3"}));
    QCOMPARE(w.transport->requests.last().method, QByteArray("DELETE"));
    QVERIFY(w.list->errorMessage().isEmpty());
}

void WatchLaterTest::failuresKeepTheList() {
    WatchLaterWorld w;
    w.pages[1] = entries(20);
    w.open();

    w.failing = {"GET"};
    await(w.list->loadMoreAsync());
    QCOMPARE(w.list->errorMessage(), QStringLiteral("List unavailable"));
    QCOMPARE(w.list->count(), 20);
    QCOMPARE(w.list->page(), 1);
    QVERIFY(!w.list->isLoadingMore());

    await(w.list->loadAsync());
    QCOMPARE(w.list->errorMessage(), QStringLiteral("List unavailable"));
    QCOMPARE(w.list->count(), 20);
    QVERIFY(!w.list->isLoading());
    QVERIFY(w.list->hasMore());

    // A failure that is not an ApiException has the generic wording.
    w.failing.clear();
    w.pages[1] = Json::array({Json{{"onModel", "Movie"}, {"item", Json{{"_id", "z"}, {"isPremium", "yes"}}}}});
    await(w.list->loadAsync());
    QCOMPARE(w.list->errorMessage(), QStringLiteral("Something went wrong. Please try again."));
    QCOMPARE(w.list->count(), 20);

    // So is an answer that is not JSON: the list stays, it is not emptied.
    w.route(kList, [](const net::HttpRequest &) {
        net::HttpResponse response = jsonResponse(Json::array());
        response.body = "[{\"onModel\": \"Movie\", \"item\": {";
        return response;
    });
    await(w.list->loadAsync());
    QCOMPARE(w.list->errorMessage(), QStringLiteral("Something went wrong. Please try again."));
    QCOMPARE(w.list->count(), 20);
}

void WatchLaterTest::signOutResets() {
    WatchLaterWorld w;
    w.pages[1] = entries(20);
    w.open();
    QCOMPARE(w.list->count(), 20);

    w.session->signOut();
    const WatchLaterState &initial = *w.list->state();
    QVERIFY(initial.items->empty() && initial.hasMore && !initial.isLoading && !initial.errorMessage);
    QVERIFY(initial.pendingIds.isEmpty());
    QCOMPARE(w.list->page(), 0);

    // Signed in again: still empty until load runs.
    const int requests = w.requestsTo(kList);
    w.session->signIn();
    QTest::qWait(20);
    QCOMPARE(w.list->count(), 0);
    QCOMPARE(w.requestsTo(kList), requests);
    QCOMPARE(w.scope->read(watchLaterProvider), w.list);
    await(w.list->loadAsync());
    QCOMPARE(w.list->count(), 20);
}

void WatchLaterTest::requestsOfAnEndedSessionPublishNothing() {
    WatchLaterWorld w;
    w.pages[1] = entries(2);
    w.open();

    w.transport->held.insert(kList);
    w.list->load();
    bool added = false;
    startInto(&added, w.list->add(detail("m3", MediaKind::Movie)));
    QVERIFY(w.list->isLoading() && w.list->isPending("m3"));
    w.session->signOut();
    w.transport->release();
    QTRY_VERIFY(added); // the service did save it
    QTest::qWait(20);
    // ... but the signed-out list shows nothing of the previous viewer.
    QCOMPARE(w.list->count(), 0);
    QVERIFY(!w.list->isLoading());
    QVERIFY(w.list->state()->pendingIds.isEmpty());
}

QTEST_GUILESS_MAIN(WatchLaterTest)
#include "tst_watch_later.moc"
