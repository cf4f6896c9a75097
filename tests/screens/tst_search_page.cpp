// The search page's decisions: which panel shows for a search state, the
// adult filter, what a chosen result opens; and the controller over the real
// search state on a fake clock: the pause before a search, leaving the page,
// confirming the field, blank text, adult mode, and failures that keep the
// results on screen.

#include "GridFixtures.h"
#include "account/AccountProviders.h"
#include "catalog/CatalogProviders.h"
#include "catalog/CatalogWorld.h"
#include "screens/SearchPageController.h"
#include "support/Await.h"
#include "support/FakePlayerClock.h"

#include <kivo/BuildConfig.h>

#include <QTest>

using namespace kivo;
using screens::SearchPanel;
using test::ids;
using test::list;
using test::title;

namespace {

const QString kRegular = QStringLiteral("/api/v1/search/all");
const QString kAdult = QStringLiteral("/api/v1/search/x-all");

QStringList queriesSent(const test::CatalogWorld &w, const QString &path = kRegular) {
    QStringList out;
    for (const auto &request : w.transport->requestsTo(path))
        out << test::searchQueryOf(request);
    return out;
}

// A signed-in world whose search answers with the query's words, and a page
// on a fake clock.
struct SearchPageWorld : test::CatalogWorld {
    std::shared_ptr<test::FakePlayerClock> clock = std::make_shared<test::FakePlayerClock>();
    std::unique_ptr<screens::SearchPageController> page;

    explicit SearchPageWorld(bool premium = false) {
        route(kRegular, test::wordsFound);
        route(kAdult, test::wordsFound);
        signIn(premium);
        page = std::make_unique<screens::SearchPageController>(scope.get(), clock);
    }
    std::shared_ptr<catalog::SearchController> search() const { return scope->read(catalog::searchProvider); }
    // Types the text one letter at a time, `gapMs` apart.
    void type(const QString &text, int gapMs) {
        for (qsizetype i = 1; i <= text.size(); ++i) {
            page->edit(text.left(i));
            clock->advance(gapMs);
        }
    }
    void setAdult(bool on) {
        auto adult = scope->read(account::adultModeProvider);
        QTRY_VERIFY(!adult->isLoading());
        if (on)
            QVERIFY(test::await(adult->enable(QString::fromUtf8(build::adultPin))));
        else
            test::await(adult->disable());
    }
};

catalog::ContentSummary ofKind(const QString &id, catalog::MediaKind kind, bool adultFlag = false) {
    auto s = title(id);
    s.kind = kind;
    s.isAdult = adultFlag;
    return s;
}

} // namespace

Q_DECLARE_METATYPE(catalog::SearchState)

class TstSearchPage : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void panel_data() {
        QTest::addColumn<catalog::SearchState>("state");
        QTest::addColumn<bool>("includeAdult");
        QTest::addColumn<SearchPanel>("panel");
        QTest::addColumn<QStringList>("shown");

        auto state = [](const QString &query, catalog::SummaryList results, bool loading = false, bool failed = false) {
            catalog::SearchState s;
            s.query = query;
            s.results = std::move(results);
            s.isLoading = loading;
            if (failed)
                s.errorMessage = QStringLiteral("Search is down");
            return s;
        };
        const auto none = catalog::emptySummaryList();
        const auto films = list({title(QStringLiteral("a")), title(QStringLiteral("b"))});
        // Adult by flag, by kind, and both; with one regular film between.
        const auto mixed =
            list({ofKind(QStringLiteral("f"), catalog::MediaKind::Movie, true), title(QStringLiteral("c")),
                  ofKind(QStringLiteral("x"), catalog::MediaKind::XMovie), title(QStringLiteral("y"), true)});
        const auto adultOnly = list({title(QStringLiteral("x"), true)});
        const QString q = QStringLiteral("harbour");
        using P = SearchPanel;

        // clang-format off
        QTest::newRow("nothing searched yet") << state({}, none) << false << P::Idle << QStringList();
        QTest::newRow("first search loading") << state(q, none, true) << false << P::Loading << QStringList();
        // Loading is decided before the failure and the idle prompt.
        QTest::newRow("loading after a failure") << state(q, none, true, true) << false << P::Loading << QStringList();
        QTest::newRow("failure, nothing to keep") << state(q, none, false, true) << false << P::Error << QStringList();
        QTest::newRow("failure keeps earlier results") << state(q, films, false, true) << false << P::Grid << QStringList{"a", "b"};
        QTest::newRow("next search keeps results while loading") << state(q, films, true) << false << P::Grid << QStringList{"a", "b"};
        QTest::newRow("nothing found") << state(q, none) << false << P::Empty << QStringList();
        QTest::newRow("adult hidden") << state(q, mixed) << false << P::Grid << QStringList{"c"};
        QTest::newRow("adult included") << state(q, mixed) << true << P::Grid << QStringList{"f", "c", "x", "y"};
        QTest::newRow("only adult found, hidden") << state(q, adultOnly) << false << P::Empty << QStringList();
        QTest::newRow("only adult found, hidden, loading") << state(q, adultOnly, true) << false << P::Loading << QStringList();
        QTest::newRow("only adult found, hidden, failed") << state(q, adultOnly, false, true) << false << P::Empty << QStringList();
        // clang-format on
    }
    void panel() {
        QFETCH(catalog::SearchState, state);
        QFETCH(bool, includeAdult);
        const auto view = screens::searchView(state, includeAdult);
        QTEST(view.panel, "panel");
        QTEST(ids(view.items), "shown");
    }

    void openRule() {
        QCOMPARE(screens::searchResultSlug(title(QStringLiteral("glass-harbour"))), QStringLiteral("glass-harbour"));
        QCOMPARE(screens::searchResultSlug(ofKind(QStringLiteral("x1"), catalog::MediaKind::XMovie)),
                 QStringLiteral("x1"));
        QCOMPARE(screens::searchResultSlug(ofKind(QStringLiteral("ev1"), catalog::MediaKind::Live)), QString());
        auto noSlug = title(QStringLiteral("m1"));
        noSlug.slug.reset();
        QCOMPARE(screens::searchResultSlug(noSlug), QString());
        noSlug.slug = QString();
        QCOMPARE(screens::searchResultSlug(noSlug), QString());
    }

    // Three letters within the pause send one search, 400 ms after the last.
    void pauseBeforeSearching() {
        SearchPageWorld w;
        QCOMPARE(w.page->panel(), SearchPanel::Idle);
        w.type(QStringLiteral("abc"), 150); // the last letter at 300 ms, clock at 450
        QVERIFY(w.page->pending());
        QCOMPARE(w.clock->pending(), 1);
        w.clock->advance(249);
        QCoreApplication::processEvents();
        QCOMPARE(w.requestsTo(kRegular), 0);
        w.clock->advance(1);
        QVERIFY(!w.page->pending());
        QTRY_COMPARE(w.page->panel(), SearchPanel::Grid);
        QCOMPARE(queriesSent(w), QStringList{"abc"});
        QCOMPARE(w.page->itemCount(), 1);
        QCOMPARE(w.page->resultModel()->at(0).slug, QStringLiteral("abc"));
        QCOMPARE(w.page->open(0), QStringLiteral("abc"));
        QCOMPARE(w.page->open(1), QString());
        // Only the regular search goes out while adult mode is off.
        QCOMPARE(w.requestsTo(kAdult), 0);

        // A text with blanks around it is searched trimmed.
        w.page->edit(QStringLiteral("  b c "));
        w.clock->advance(400);
        QTRY_COMPARE(w.page->itemCount(), 2);
        QCOMPARE(queriesSent(w), (QStringList{"abc", "b c"}));
        QCOMPARE(w.search()->query(), QStringLiteral("b c"));
    }

    // Blank text returns to the idle prompt after the pause, sending nothing.
    void blankTextIsIdle() {
        SearchPageWorld w;
        w.page->edit(QStringLiteral("abc"));
        w.clock->advance(400);
        QTRY_COMPARE(w.page->panel(), SearchPanel::Grid);
        w.page->edit(QStringLiteral("   "));
        QCOMPARE(w.page->panel(), SearchPanel::Grid);
        w.clock->advance(400);
        QCOMPARE(w.page->panel(), SearchPanel::Idle);
        QCOMPARE(w.page->itemCount(), 0);
        QCOMPARE(w.search()->query(), QString());
        QCOMPARE(w.requestsTo(kRegular), 1);
        w.page->submit(QString());
        QCOMPARE(w.page->panel(), SearchPanel::Idle);
        QCOMPARE(w.requestsTo(kRegular), 1);
    }

    // Leaving the page cancels the pending search; one already sent still
    // publishes, and the next page starts with its query and results.
    void leavingCancels() {
        SearchPageWorld w;
        w.type(QStringLiteral("ab"), 100);
        QCOMPARE(w.clock->pending(), 1);
        w.page.reset();
        QCOMPARE(w.clock->pending(), 0);
        // Going (disabled while it fades out) does the same, and nothing
        // typed or confirmed then searches.
        w.page = std::make_unique<screens::SearchPageController>(w.scope.get(), w.clock);
        w.page->edit(QStringLiteral("ab"));
        w.page->setActive(false);
        QCOMPARE(w.clock->pending(), 0);
        w.page->edit(QStringLiteral("abc"));
        w.page->submit(QStringLiteral("abc"));
        QVERIFY(!w.page->pending());
        w.clock->advance(2000);
        QCoreApplication::processEvents();
        QCOMPARE(w.requestsTo(kRegular), 0);
        QCOMPARE(w.search()->query(), QString());

        w.page = std::make_unique<screens::SearchPageController>(w.scope.get(), w.clock);
        w.transport->held.insert(kRegular);
        w.page->submit(QStringLiteral("glass"));
        QTRY_COMPARE(w.requestsTo(kRegular), 1);
        w.page.reset();
        w.transport->release();
        QTRY_COMPARE(w.search()->count(), 1);
        w.page = std::make_unique<screens::SearchPageController>(w.scope.get(), w.clock);
        QCOMPARE(w.page->initialText(), QStringLiteral("glass"));
        QCOMPARE(w.page->panel(), SearchPanel::Grid);
        QCOMPARE(w.page->itemCount(), 1);
        // The field starting with that text is no change: nothing waits.
        w.page->edit(QStringLiteral("glass"));
        QVERIFY(!w.page->pending());
    }

    // Enter searches at once; the pending search of the same text would only
    // repeat it and is dropped. Typing on starts a new pause.
    void submitSearchesAtOnce() {
        SearchPageWorld w;
        w.type(QStringLiteral("ab"), 100);
        w.page->submit(QStringLiteral("ab"));
        QCOMPARE(w.requestsTo(kRegular), 1);
        QVERIFY(!w.page->pending());
        QCOMPARE(w.clock->pending(), 0);
        w.clock->advance(1000);
        QCoreApplication::processEvents();
        QCOMPARE(queriesSent(w), QStringList{"ab"});

        w.page->edit(QStringLiteral("abc"));
        w.clock->advance(400);
        QTRY_COMPARE(queriesSent(w), (QStringList{"ab", "abc"}));
        // Enter with nothing pending searches again: the viewer asked.
        w.page->submit(QStringLiteral("abc"));
        QTRY_COMPARE(queriesSent(w), (QStringList{"ab", "abc", "abc"}));
    }

    // The on-screen keyboard's Done: the pending search goes out now, once;
    // with none pending (the pause ended) nothing repeats it.
    void flushSendsOnlyWhatWaits() {
        SearchPageWorld w;
        w.page->edit(QStringLiteral("ha"));
        w.page->flush();
        QVERIFY(!w.page->pending());
        QTRY_COMPARE(queriesSent(w), QStringList{"ha"});
        w.clock->advance(1000);
        w.page->flush();
        w.page->edit(QStringLiteral("har"));
        w.clock->advance(400);
        w.page->flush();
        QCoreApplication::processEvents();
        QTRY_COMPARE(queriesSent(w), (QStringList{"ha", "har"}));
        QCOMPARE(w.clock->pending(), 0);
    }

    // With adult mode on, the adult search follows and its titles show;
    // switched off, they disappear from the grid without a new search.
    void adultMode() {
        SearchPageWorld w(/*premium=*/true);
        w.setAdult(true);
        w.page->submit(QStringLiteral("dusk"));
        QTRY_COMPARE(w.page->itemCount(), 2);
        QCOMPARE(w.requestsTo(kAdult), 1);
        QCOMPARE(w.page->resultModel()->at(1).kind, catalog::MediaKind::XMovie);
        w.setAdult(false);
        QTRY_COMPARE(w.page->itemCount(), 1);
        QCOMPARE(w.page->resultModel()->at(0).kind, catalog::MediaKind::Movie);
        QCOMPARE(w.requestsTo(kRegular), 1);
        w.page->submit(QStringLiteral("dusk"));
        QTRY_COMPARE(w.requestsTo(kRegular), 2);
        QTRY_VERIFY(!w.search()->isLoading());
        QCOMPARE(w.requestsTo(kAdult), 1);
    }

    // A failing service keeps the results on screen; with none, its message
    // (or the fixed text) shows.
    void failuresKeepResults() {
        SearchPageWorld w;
        w.page->submit(QStringLiteral("a b"));
        QTRY_COMPARE(w.page->itemCount(), 2);
        w.route(kRegular, Json{{"message", "Search is resting."}}, 503);
        w.page->submit(QStringLiteral("c"));
        QTRY_VERIFY(!w.search()->isLoading());
        QCOMPARE(w.page->panel(), SearchPanel::Grid);
        QCOMPARE(w.page->itemCount(), 2);
        QCOMPARE(w.page->errorMessage(), QStringLiteral("Search is resting."));

        // With nothing to keep: a body that is no JSON, or no text, fails.
        struct Case {
            const char *name;
            QByteArray body;
            SearchPanel panel;
        };
        for (const Case &c : {Case{"malformed", "[{\"slug\": ", SearchPanel::Error},
                              Case{"invalid UTF-8", "[{\"slug\": \"\xff\xfe\"}]", SearchPanel::Error}}) {
            SearchPageWorld fresh;
            fresh.route(kRegular, [body = c.body](const net::HttpRequest &) {
                return net::HttpResponse{200, body, "application/json"};
            });
            fresh.page->submit(QStringLiteral("c"));
            QTRY_VERIFY(!fresh.search()->isLoading());
            QVERIFY2(fresh.page->panel() == c.panel, c.name);
            QCOMPARE(fresh.page->errorMessage().isEmpty(), c.panel != SearchPanel::Error);
        }
    }

    // A slow search for an earlier text never replaces the later one's
    // results, whichever answers last.
    void olderQueryNeverShows() {
        SearchPageWorld w;
        w.transport->held.insert(kRegular);
        w.page->submit(QStringLiteral("a"));
        QTRY_COMPARE(w.requestsTo(kRegular), 1);
        w.transport->held.clear(); // "a" still waits; the next one answers
        w.page->edit(QStringLiteral("ab"));
        w.clock->advance(400);
        QTRY_COMPARE(w.page->itemCount(), 1);
        QVERIFY(!w.search()->isLoading());
        w.transport->release();
        QTRY_COMPARE(w.transport->inFlight, 0);
        QCoreApplication::processEvents();
        QCOMPARE(w.page->itemCount(), 1);
        QCOMPARE(w.page->resultModel()->at(0).slug, QStringLiteral("ab"));
        QCOMPARE(w.search()->query(), QStringLiteral("ab"));
    }
};

QTEST_GUILESS_MAIN(TstSearchPage)
#include "tst_search_page.moc"
