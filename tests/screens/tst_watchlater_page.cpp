// The watch-later page's decisions: which content area shows, the adult
// filter and its note, the trailing cell and the endless-scroll trigger; and
// the controller over the real watch-later list, whose pages and changes
// reach the grid as row inserts and removes.

#include "GridFixtures.h"
#include "catalog/CatalogProviders.h"
#include "catalog/CatalogWorld.h"
#include "screens/WatchLaterPageController.h"
#include "support/Await.h"
#include "ui/UiProviders.h"

#include <QSignalSpy>
#include <QTest>

using namespace kivo;
using screens::WatchLaterArea;
using screens::WatchLaterTail;
using test::adultMode;
using test::ids;
using test::list;
using test::title;

namespace {

const QString kList = QStringLiteral("/api/v1/user/watch-later");

catalog::ContentSummary titleOfKind(const QString &id, catalog::MediaKind kind) {
    auto s = test::title(id);
    s.kind = kind;
    return s;
}

Json entries(int count, int first = 1) {
    Json out = Json::array();
    for (const Json &item : test::titles(count, first))
        out.push_back(Json{{"onModel", "Movie"}, {"item", item}});
    return out;
}

} // namespace

Q_DECLARE_METATYPE(catalog::WatchLaterState)

class TstWatchLaterPage : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void contentArea_data() {
        QTest::addColumn<catalog::WatchLaterState>("state");
        QTest::addColumn<bool>("adultVisible");
        QTest::addColumn<WatchLaterArea>("area");
        QTest::addColumn<WatchLaterTail>("tail");
        QTest::addColumn<bool>("headerError");
        QTest::addColumn<bool>("adultHidden");

        const auto films = list({title(QStringLiteral("a")), title(QStringLiteral("b"))});
        const auto adultOnly = list({title(QStringLiteral("x"), true)});
        auto state = [](catalog::SummaryList items, bool loading = false, bool failed = false, bool more = true) {
            catalog::WatchLaterState s;
            s.items = std::move(items);
            s.isLoading = loading;
            s.hasMore = more;
            if (failed)
                s.errorMessage = QStringLiteral("List unavailable");
            return s;
        };
        const auto none = catalog::emptySummaryList();
        using A = WatchLaterArea;
        using T = WatchLaterTail;

        // clang-format off
        QTest::newRow("first page loading") << state(none, true) << false << A::Loading << T::None << false << false;
        QTest::newRow("first page failed") << state(none, false, true) << false << A::Failed << T::None << false << false;
        QTest::newRow("nothing saved") << state(none, false, false, false) << false << A::Empty << T::None << false << false;
        // Saved titles that are all hidden count as nothing shown.
        QTest::newRow("only adult, hidden, loading") << state(adultOnly, true) << false << A::Loading << T::None << false << true;
        QTest::newRow("only adult, hidden, failed") << state(adultOnly, false, true) << false << A::Failed << T::None << false << true;
        QTest::newRow("only adult, hidden") << state(adultOnly, false, false, false) << false << A::Empty << T::None << false << true;
        QTest::newRow("only adult, visible") << state(adultOnly) << true << A::Grid << T::None << false << false;
        // With titles shown, a refresh keeps the grid; a failure goes to the
        // header, and when a further page failed (more pages exist) to the
        // trailing cell.
        QTest::newRow("refreshing with titles") << state(films, true) << false << A::Grid << T::None << false << false;
        QTest::newRow("failed with titles and more") << state(films, false, true) << false << A::Grid << T::None << true << false;
        // clang-format on
        auto moreFailed = state(films, false, true);
        moreFailed.moreFailed = true;
        // clang-format off
        QTest::newRow("further page failed") << moreFailed << false << A::Grid << T::LoadMoreFailed << true << false;
        QTest::newRow("failed with titles, no more") << state(films, false, true, false) << false << A::Grid << T::None << true << false;
        // clang-format on
        auto more = state(films);
        more.isLoadingMore = true;
        QTest::newRow("loading more") << more << false << A::Grid << T::LoadingMore << false << false;
    }
    void contentArea() {
        QFETCH(catalog::WatchLaterState, state);
        QFETCH(bool, adultVisible);
        const auto view = screens::watchLaterView(state, adultMode(adultVisible));
        QTEST(view.area, "area");
        QTEST(view.tail, "tail");
        QTEST(view.headerError, "headerError");
        QTEST(view.adultHidden, "adultHidden");
    }

    void adultFilter() {
        // Flagged adult, or of the adult kind without the flag: both hidden.
        auto flagged = title(QStringLiteral("x"));
        flagged.isAdult = true;
        const auto items =
            list({title(QStringLiteral("a")), flagged, titleOfKind(QStringLiteral("k"), catalog::MediaKind::XMovie),
                  titleOfKind(QStringLiteral("s"), catalog::MediaKind::Series)});
        QCOMPARE(ids(screens::watchLaterShownItems(items, false)), (QStringList{"a", "s"}));
        QCOMPARE(ids(screens::watchLaterShownItems(items, true)), (QStringList{"a", "x", "k", "s"}));
        // Nothing hidden: the same list, so the grid sees no change.
        const auto plain = list({title(QStringLiteral("a"))});
        QCOMPARE(screens::watchLaterShownItems(plain, false), plain);
        // Only a premium viewer with adult mode on sees them.
        account::AdultModeState premiumOff = adultMode(false);
        premiumOff.isPremium = true;
        catalog::WatchLaterState saved;
        saved.items = items;
        QCOMPARE(screens::watchLaterView(saved, premiumOff).items->size(), 2u);
    }

    // Over the real list: a full page lets exactly one more request happen,
    // scrolling while it is in flight asks for nothing more, a failed page
    // keeps the titles and offers "Retry", and the next page is one insert.
    void pagesReachTheGrid() {
        test::CatalogWorld w;
        QMap<int, Json> pages{{1, entries(20)}, {2, entries(3, 21)}};
        bool failing = false;
        w.route(kList, [&](const net::HttpRequest &request) {
            if (failing)
                return test::jsonResponse(Json{{"message", "List unavailable"}}, 500);
            return test::jsonResponse(pages.value(test::pageOf(request), Json::array()));
        });
        w.signIn();
        w.transport->held.insert(kList);
        screens::WatchLaterPageController page(w.scope.get());
        QCOMPARE(page.area(), WatchLaterArea::Loading);
        QVERIFY(page.loading());
        w.transport->release();
        QTRY_COMPARE(page.area(), WatchLaterArea::Grid);
        QCOMPARE(page.cells()->rowCount(), 20);

        QSignalSpy resets(page.cells(), &QAbstractItemModel::modelReset);
        // A change that failed elsewhere (a detail page's toggle) holds
        // nothing back.
        catalog::ContentDetail film;
        film.id = QStringLiteral("m9");
        film.title = QStringLiteral("Saved");
        film.slug = QStringLiteral("saved");
        film.kind = catalog::MediaKind::Movie;
        failing = true;
        QVERIFY(!test::await(w.scope->read(catalog::watchLaterProvider)->add(film)));
        failing = false;
        QCOMPARE(page.errorMessage(), QStringLiteral("List unavailable"));
        const int before = w.requestsTo(kList); // the first page and the refused change
        QCOMPARE(page.tail(), WatchLaterTail::None);
        page.scrolled(100, 1000); // far from the end
        w.transport->held.insert(kList);
        failing = true;
        page.scrolled(900, 1000);
        QTRY_COMPARE(w.requestsTo(kList), before + 1);
        page.scrolled(1000, 1000);
        page.loadMore();
        QTest::qWait(10);
        QCOMPARE(w.requestsTo(kList), before + 1); // one page in flight
        QCOMPARE(page.tail(), WatchLaterTail::LoadingMore);
        QCOMPARE(page.cells()->rowCount(), 21);

        // A report queued while the page is in flight, whose turn comes
        // after the failure: it asks for nothing.
        w.transport->release();
        page.scrolled(1000, 1000);
        QTRY_COMPARE(page.tail(), WatchLaterTail::LoadMoreFailed);
        QVERIFY(page.headerError());
        QCOMPARE(page.errorMessage(), QStringLiteral("List unavailable"));
        QCOMPARE(page.itemCount(), 20);
        QCOMPARE(page.cells()->rowCount(), 21);
        page.scrolled(1000, 1000);
        QTest::qWait(10);
        QCOMPARE(w.requestsTo(kList), before + 1);

        // A later scroll to the end tries once more.
        failing = false;
        page.scrolled(700, 1000);
        page.scrolled(1000, 1000);
        QTRY_COMPARE(page.itemCount(), 23);
        QCOMPARE(page.tail(), WatchLaterTail::None);
        QVERIFY(!page.headerError());
        QCOMPARE(page.cells()->rowCount(), 23);
        QCOMPARE(test::pageOf(w.transport->requests.last()), 2);
        // A short page ends the list.
        page.scrolled(1000, 1000);
        QTest::qWait(10);
        QCOMPARE(w.requestsTo(kList), before + 2);
        QCOMPARE(resets.count(), 0);
    }

    // "Refresh" does nothing while the first page loads; added and removed
    // titles come and go as single rows.
    void refreshAndChanges() {
        test::CatalogWorld w;
        w.route(kList, entries(2));
        w.route(kList + "/m9", Json{{"ok", true}});
        w.route(kList + "/m1", Json{{"ok", true}});
        w.signIn();
        w.transport->held.insert(kList);
        screens::WatchLaterPageController page(w.scope.get());
        QTRY_COMPARE(w.requestsTo(kList), 1);
        page.refresh();
        page.refresh();
        QTest::qWait(10);
        QCOMPARE(w.requestsTo(kList), 1);
        w.transport->release();
        QTRY_COMPARE(page.itemCount(), 2);
        QVERIFY(!page.loading());

        QSignalSpy inserts(page.cells(), &QAbstractItemModel::rowsInserted);
        QSignalSpy removes(page.cells(), &QAbstractItemModel::rowsRemoved);
        QSignalSpy resets(page.cells(), &QAbstractItemModel::modelReset);
        auto list = w.scope->read(catalog::watchLaterProvider);
        catalog::ContentDetail film;
        film.id = QStringLiteral("m9");
        film.title = QStringLiteral("Saved");
        film.slug = QStringLiteral("saved");
        film.kind = catalog::MediaKind::Movie;
        QVERIFY(test::await(list->add(film)));
        QCOMPARE(inserts.count(), 1);
        QCOMPARE(inserts.first().at(1).toInt(), 0);
        QVERIFY(test::await(list->remove(QStringLiteral("m1"))));
        QCOMPARE(removes.count(), 1);
        QCOMPARE(removes.first().at(1).toInt(), 1);
        QCOMPARE(page.itemCount(), 2);
        QCOMPARE(resets.count(), 0);

        // Refresh again: the service's list replaces the local one.
        page.refresh();
        QTRY_VERIFY(!page.loading());
        QCOMPARE(w.transport->requests.last().method, QByteArray("GET"));
        QCOMPARE(ids(w.scope->read(catalog::watchLaterProvider)->state()->items), (QStringList{"m1", "m2"}));
    }

    // A title without a slug opens nothing and says so.
    void openingATitle() {
        test::CatalogWorld w;
        Json saved = entries(2);
        saved[1]["item"].erase("slug");
        w.route(kList, saved);
        w.signIn();
        screens::WatchLaterPageController page(w.scope.get());
        QTRY_COMPARE(page.itemCount(), 2);
        auto bar = w.scope->read(ui::snackBarProvider);
        QCOMPARE(page.open(0), QStringLiteral("slug-m1"));
        QVERIFY(!bar->visible());
        QCOMPARE(page.open(1), QString());
        QVERIFY(bar->visible());
        QCOMPARE(bar->text(), QStringLiteral("Details for this title are unavailable."));
        QCOMPARE(page.open(7), QString());
    }
};

QTEST_MAIN(TstWatchLaterPage)
#include "tst_watchlater_page.moc"
