// The library page's decisions: which content area shows, which titles pass
// the adult rule, the trailing cell and the endless-scroll trigger; and the
// controller over a real pager, whose pages reach the grid as row inserts.

#include "GridFixtures.h"
#include "account/AccountProviders.h"
#include "catalog/CatalogProviders.h"
#include "core/Notifier.h"
#include "net/ApiException.h"
#include "screens/LibraryController.h"
#include "support/FakePlatform.h"

#include <QCoro/QCoroSignal>
#include <QSignalSpy>
#include <QTest>

using namespace kivo;
using catalog::MediaLibraryCategory;
using screens::LibraryArea;
using screens::LibraryTail;

using test::adultMode;
using test::ids;
using test::list;
using test::title;

Q_DECLARE_METATYPE(catalog::CatalogPageState)
Q_DECLARE_METATYPE(account::AdultModeState)

class TstLibrary : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void contentArea_data() {
        QTest::addColumn<MediaLibraryCategory>("category");
        QTest::addColumn<catalog::CatalogPageState>("page");
        QTest::addColumn<account::AdultModeState>("adult");
        QTest::addColumn<LibraryArea>("area");
        QTest::addColumn<LibraryTail>("tail");

        const auto mixed = list({title(QStringLiteral("a")), title(QStringLiteral("x"), true)});
        const auto adultOnly = list({title(QStringLiteral("x"), true)});
        const QString failure = QStringLiteral("Server down");
        auto page = [](catalog::SummaryList items, bool loading = false, std::optional<QString> error = {}) {
            catalog::CatalogPageState s;
            s.items = std::move(items);
            s.isLoading = loading;
            s.errorMessage = std::move(error);
            return s;
        };
        const auto none = catalog::emptySummaryList();
        const auto movies = MediaLibraryCategory::Movies;
        const auto xMovies = MediaLibraryCategory::XMovies;

        // clang-format off
        QTest::newRow("first page loading") << movies << page(none, true) << adultMode(false) << LibraryArea::Loading << LibraryTail::None;
        QTest::newRow("first page failed") << movies << page(none, false, failure) << adultMode(true) << LibraryArea::Failed << LibraryTail::None;
        // Loading and failure of the first page come before the lock.
        QTest::newRow("adult page loading before lock") << xMovies << page(none, true) << adultMode(false) << LibraryArea::Loading << LibraryTail::None;
        QTest::newRow("adult page failed before lock") << xMovies << page(none, false, failure) << adultMode(false) << LibraryArea::Failed << LibraryTail::None;
        QTest::newRow("adult page locked with titles") << xMovies << page(adultOnly) << adultMode(false) << LibraryArea::Locked << LibraryTail::None;
        QTest::newRow("adult page while adult mode loads") << xMovies << page(adultOnly) << adultMode(false, true) << LibraryArea::Loading << LibraryTail::None;
        QTest::newRow("adult page open") << xMovies << page(adultOnly) << adultMode(true) << LibraryArea::Grid << LibraryTail::None;
        // Titles received, all of them filtered out.
        QTest::newRow("all adult, hidden") << movies << page(adultOnly) << adultMode(false) << LibraryArea::Empty << LibraryTail::None;
        QTest::newRow("all adult, hidden, refreshing") << movies << page(adultOnly, true) << adultMode(false) << LibraryArea::Loading << LibraryTail::None;
        QTest::newRow("all adult, hidden, failed") << movies << page(adultOnly, false, failure) << adultMode(false) << LibraryArea::Failed << LibraryTail::None;
        QTest::newRow("empty library") << movies << page(none) << adultMode(true) << LibraryArea::Empty << LibraryTail::None;
        QTest::newRow("grid") << movies << page(mixed) << adultMode(false) << LibraryArea::Grid << LibraryTail::None;
        // clang-format on

        auto more = page(mixed);
        more.isLoadingMore = true;
        // clang-format off
        QTest::newRow("loading more") << movies << more << adultMode(false) << LibraryArea::Grid << LibraryTail::LoadingMore;
        // clang-format on
        auto failedMore = page(mixed);
        failedMore.loadMoreError = failure;
        // clang-format off
        QTest::newRow("further page failed") << movies << failedMore << adultMode(false) << LibraryArea::Grid << LibraryTail::LoadMoreFailed;
        // clang-format on
    }
    void contentArea() {
        QFETCH(MediaLibraryCategory, category);
        QFETCH(catalog::CatalogPageState, page);
        QFETCH(account::AdultModeState, adult);
        const auto view = screens::libraryView(category, page, adult);
        QTEST(view.area, "area");
        QTEST(view.tail, "tail");
    }

    void adultFilter() {
        const auto items = list({title(QStringLiteral("a")), title(QStringLiteral("x"), true),
                                 title(QStringLiteral("b")), title(QStringLiteral("y"), true)});
        const QStringList all{QStringLiteral("a"), QStringLiteral("x"), QStringLiteral("b"), QStringLiteral("y")};
        const QStringList clean{QStringLiteral("a"), QStringLiteral("b")};
        QCOMPARE(ids(screens::libraryItems(MediaLibraryCategory::Movies, items, false)), clean);
        QCOMPARE(ids(screens::libraryItems(MediaLibraryCategory::Series, items, false)), clean);
        QCOMPARE(ids(screens::libraryItems(MediaLibraryCategory::Movies, items, true)), all);
        QCOMPARE(ids(screens::libraryItems(MediaLibraryCategory::XMovies, items, false)), all);
        // An adult-kind title without the adult flag stays in the movies.
        auto unflagged = title(QStringLiteral("k"));
        unflagged.kind = catalog::MediaKind::XMovie;
        QCOMPARE(ids(screens::libraryItems(MediaLibraryCategory::Movies, list({unflagged}), false)),
                 QStringList{QStringLiteral("k")});
        // Nothing filtered: the same list, so the grid sees no change.
        const auto plain = list({title(QStringLiteral("a"))});
        QCOMPARE(screens::libraryItems(MediaLibraryCategory::Movies, plain, false), plain);
    }

    void texts() {
        QCOMPARE(screens::libraryTitle(MediaLibraryCategory::Movies), QStringLiteral("Movies"));
        QCOMPARE(screens::libraryTitle(MediaLibraryCategory::Series), QStringLiteral("Series"));
        QCOMPARE(screens::libraryTitle(MediaLibraryCategory::XMovies), QStringLiteral("X Movies"));
        QCOMPARE(screens::libraryEmptyText(QStringLiteral("Movies")),
                 QStringLiteral("No Movies content available yet."));
    }

    // The endless scroll of both grids (library and watch later).
    void scrollTrigger() {
        screens::EndlessScroll scroll;
        QVERIFY(!scroll.wantsMore(799, 1000, false));
        QVERIFY(scroll.wantsMore(800, 1000, false));
        QVERIFY(scroll.wantsMore(0, -50, false)); // content shorter than the view
        // A further page failed at the end: reports while the grid stays
        // there ask for nothing (the rest of the scroll that met the
        // failure); a scroll away and back to the end asks once more.
        screens::EndlessScroll failed;
        QVERIFY(failed.wantsMore(900, 1000, false));
        QVERIFY(!failed.wantsMore(950, 1000, true));
        QVERIFY(!failed.wantsMore(1000, 1000, true));
        QVERIFY(!failed.wantsMore(600, 1000, true));
        QVERIFY(failed.wantsMore(1000, 1000, true));
        QVERIFY(!failed.wantsMore(1000, 1000, true));
        QVERIFY(!failed.wantsMore(0, -50, true)); // shorter than the view: only "Try again"
    }

    // Over a real pager: a further page is one insert at the end, the tail
    // cell comes and goes as a row, a failed page keeps the titles, and
    // scrolling while a page is in flight asks for nothing more.
    void controllerOverPager() {
        test::FakePlatform fakes;
        test::TestScope scope(fakes.platform());
        QStringList requests;
        std::vector<QString> answers{QStringLiteral("20"), QStringLiteral("fail"), QStringLiteral("3")};
        std::size_t next = 0;
        test::OpeningGate gate; // each release lets one page request answer
        scope.overrideWith<std::shared_ptr<catalog::CatalogPager>>(catalog::moviesPagerProvider, [&](core::Ref &ref) {
            auto pager =
                core::notifying(ref, std::make_shared<catalog::CatalogPager>(
                                         [&](int pageNo, int) -> QCoro::Task<std::vector<catalog::ContentSummary>> {
                                             requests << QString::number(pageNo);
                                             const QString answer = answers.at(next++);
                                             co_await qCoro(&gate, &test::OpeningGate::released);
                                             if (answer == QLatin1String("fail"))
                                                 throw net::ApiException(QStringLiteral("No more today"), 500);
                                             std::vector<catalog::ContentSummary> items;
                                             for (int i = 0; i < answer.toInt(); ++i)
                                                 items.push_back(title(QStringLiteral("%1-%2").arg(pageNo).arg(i)));
                                             co_return items;
                                         }));
            pager->load();
            return pager;
        });
        auto answer = [&] { Q_EMIT gate.released(); };

        screens::LibraryController library(&scope, MediaLibraryCategory::Movies);
        QCOMPARE(library.area(), LibraryArea::Loading);
        answer();
        QTRY_COMPARE(library.area(), LibraryArea::Grid);
        QCOMPARE(library.cells()->rowCount(), 20);

        QSignalSpy resets(library.cells(), &QAbstractItemModel::modelReset);
        QSignalSpy inserts(library.cells(), &QAbstractItemModel::rowsInserted);
        library.scrolled(100, 1000); // far from the end
        QCOMPARE(requests, QStringList{QStringLiteral("1")});
        library.scrolled(900, 1000);
        library.scrolled(1000, 1000);
        QTRY_COMPARE(requests.size(), 2); // one page in flight
        QTest::qWait(10);
        QCOMPARE(requests, (QStringList{QStringLiteral("1"), QStringLiteral("2")}));
        QCOMPARE(library.tail(), LibraryTail::LoadingMore);
        QCOMPARE(library.cells()->rowCount(), 21);

        answer(); // page 2 fails
        // A report whose turn comes after the failure asks for nothing.
        library.scrolled(1000, 1000);
        QTRY_COMPARE(library.tail(), LibraryTail::LoadMoreFailed);
        QCOMPARE(library.loadMoreError(), QStringLiteral("No more today"));
        QCOMPARE(library.itemCount(), 20);
        QCOMPARE(library.cells()->rowCount(), 21);
        library.scrolled(1000, 1000); // still at the end: nothing
        QTest::qWait(10);
        QCOMPARE(requests.size(), 2);

        // A later scroll to the end tries once more.
        library.scrolled(600, 1000);
        library.scrolled(1000, 1000);
        QTRY_COMPARE(requests.size(), 3);
        QCOMPARE(requests.last(), QStringLiteral("2"));
        answer();
        QTRY_COMPARE(library.itemCount(), 23);
        QCOMPARE(library.tail(), LibraryTail::None);
        QCOMPARE(library.cells()->rowCount(), 23);
        QCOMPARE(resets.count(), 0);
        QCOMPARE(library.cells()->index(0, 0).data(Qt::UserRole + 2).toString(), QStringLiteral("Title 1-0"));
        // A short page ends the library.
        library.scrolled(1000, 1000);
        QTest::qWait(10);
        QCOMPARE(requests.size(), 3);
        QVERIFY(inserts.count() >= 2);
        QCOMPARE(library.open(20), QStringLiteral("2-0"));
    }
};

QTEST_MAIN(TstLibrary)
#include "tst_library.moc"
