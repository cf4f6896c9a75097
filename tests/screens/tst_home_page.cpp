// The home page's controller: what fills the page for each state of the feed,
// the resume entry and adult mode; rows and titles that come and go with
// adult mode as row inserts and removes; what selecting a card or the resume
// card opens; the feed's failures as the page shows them.

#include "catalog/CatalogWorld.h"
#include "support/Await.h"

#include "account/AccountProviders.h"
#include "catalog/CatalogProviders.h"
#include "catalog/model/ContentReaders.h"
#include "net/ApiException.h"
#include "screens/HomePageController.h"
#include "ui/UiProviders.h"

#include <QSignalSpy>
#include <QTest>
#include <kivo/BuildConfig.h>

using namespace kivo;
using screens::HomeArea;
using screens::HomeTarget;

namespace {

// Kind and adult flag are set independently, so a test can build a title that is adult by only one
// of them. Passing std::nullopt as the slug gives a title without a page to open.
catalog::ContentSummary title(const QString &id, catalog::MediaKind kind, bool adult = false,
                              std::optional<QString> slug = QStringLiteral("slug")) {
    catalog::ContentSummary s;
    s.id = id;
    s.title = QStringLiteral("Title ") + id;
    s.kind = kind;
    s.isAdult = adult;
    s.slug = std::move(slug);
    return s;
}

catalog::HomeSection section(const QString &name, catalog::MediaKind kind, std::vector<catalog::ContentSummary> items) {
    return catalog::HomeSection{name, kind, std::move(items)};
}

// Wraps the rows as a loaded feed, in the shared pointer to const that the provider's value uses,
// so homeView can be tested with no service or controller.
core::AsyncValue<catalog::HomeSectionsValue> feedOf(std::vector<catalog::HomeSection> sections) {
    return core::AsyncValue<catalog::HomeSectionsValue>::data(
        std::make_shared<const std::vector<catalog::HomeSection>>(std::move(sections)));
}

// A position of 45000 in 100000 gives the 45 percent that the card shows. No video source is set,
// so opening this entry leads to its detail page unless a test adds one.
catalog::WatchProgress halfWatched(bool adult = false) {
    catalog::WatchProgress entry;
    entry.contentId = QStringLiteral("m1");
    entry.title = QStringLiteral("Glass Harbour");
    entry.contentKind = QStringLiteral("movie");
    entry.slug = QStringLiteral("glass-harbour");
    entry.isAdult = adult;
    entry.positionMs = 45000;
    entry.durationMs = 100000;
    return entry;
}

// Premium is fixed to true, which leaves "enabled" as the only thing that varies between the two
// states.
account::AdultModeState adultMode(bool allowed) {
    account::AdultModeState s;
    s.isPremium = true;
    s.enabled = allowed;
    return s;
}

// A feed of three rows: movies (one adult title), an adult-only row, live.
Json homeBody() {
    // Adult content comes in two forms: "Two" is flagged inside an ordinary row, while "Late" has
    // no flag and is adult through its row's type. With adult mode off this leaves two rows, the
    // first with two titles; with it on, three rows, the first with three. The live item has a
    // logo and no slug or away logo, which openingCardsOfTheFeed relies on.
    return Json{
        {"sections",
         Json::array(
             {Json{{"title", "Trending"},
                   {"contentType", "movie"},
                   {"items", Json::array({Json{{"_id", "m1"}, {"title", "One"}, {"slug", "one"}},
                                          Json{{"_id", "m2"}, {"title", "Two"}, {"slug", "two"}, {"isAdult", true}},
                                          Json{{"_id", "m3"}, {"title", "Three"}, {"slug", "three"}}})}},
              Json{{"title", "After Dark"},
                   {"contentType", "xMovie"},
                   {"items", Json::array({Json{{"_id", "x1"}, {"title", "Late"}, {"slug", "late"}}})}},
              Json{{"title", "Live Now"},
                   {"contentType", "live"},
                   {"items", Json::array({Json{{"_id", "ev1"},
                                               {"title", "Harbour vs Northgate"},
                                               {"logo", "https://img.test/ev1.png"},
                                               {"isPremium", true},
                                               {"leagueTitle", "Coastal League"},
                                               {"homeTeamLogo", "https://img.test/h.png"},
                                               {"matchTime", "2026-03-14T19:30:00Z"}}})}}})}};
}

// Looks the role up by its name, as a QML delegate does, so the test does not depend on role
// numbers and also notices a renamed role.
QStringList rowTitles(const QAbstractItemModel *model) {
    QStringList out;
    for (int row = 0; row < model->rowCount(); ++row)
        out << model->data(model->index(row, 0), model->roleNames().key("title")).toString();
    return out;
}

} // namespace

class TestHomePage : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void whatFillsThePage_data() {
        QTest::addColumn<int>("feed"); // 0 loading, 1 failed, 2 data
        QTest::addColumn<bool>("adultRowsOnly");
        QTest::addColumn<bool>("adultAllowed");
        QTest::addColumn<int>("entry"); // 0 none, 1 loading, 2 half watched, 3 adult half watched
        QTest::addColumn<int>("area");
        QTest::addColumn<int>("rows");
        QTest::addColumn<bool>("card");
        // clang-format off
        QTest::newRow("loading") << 0 << false << false << 2 << int(HomeArea::Loading) << 0 << false;
        // The loading and failed rows both carry a half-watched entry, to show that the card is
        // held back until there is a feed to put it above.
        QTest::newRow("failed") << 1 << false << false << 2 << int(HomeArea::Failed) << 0 << false;
        QTest::newRow("rows, no entry") << 2 << false << false << 0 << int(HomeArea::List) << 2 << false;
        QTest::newRow("rows and the card") << 2 << false << false << 2 << int(HomeArea::List) << 2 << true;
        // An entry that is still loading does not delay the page: the rows appear and the card can
        // join them later.
        QTest::newRow("entry still loading") << 2 << false << false << 1 << int(HomeArea::List) << 2 << false;
        // The same entry as in the next row with adult mode off; only the card changes, the rows
        // do not.
        QTest::newRow("adult entry, adult off") << 2 << false << false << 3 << int(HomeArea::List) << 2 << false;
        QTest::newRow("adult entry, adult on") << 2 << false << true << 3 << int(HomeArea::List) << 2 << true;
        // The entry is an ordinary one that could be shown, yet the page counts as empty: visible
        // rows alone decide between List and Empty, and the card goes with them.
        QTest::newRow("only adult rows, adult off: empty, no card") << 2 << true << false << 2 << int(HomeArea::Empty) << 0 << false;
        QTest::newRow("only adult rows, adult on") << 2 << true << true << 2 << int(HomeArea::List) << 1 << true;
        // clang-format on
    }
    void whatFillsThePage() {
        QFETCH(int, feed);
        QFETCH(bool, adultRowsOnly);
        QFETCH(bool, adultAllowed);
        QFETCH(int, entry);
        QFETCH(int, area);
        QFETCH(int, rows);
        QFETCH(bool, card);
        using Feed = core::AsyncValue<catalog::HomeSectionsValue>;
        std::vector<catalog::HomeSection> sections;
        // The rows are built for every case, but the loading and failed feeds do not use them.
        if (adultRowsOnly) {
            sections.push_back(section(QStringLiteral("After Dark"), catalog::MediaKind::XMovie,
                                       {title(QStringLiteral("x1"), catalog::MediaKind::XMovie)}));
        } else {
            sections.push_back(section(QStringLiteral("Trending"), catalog::MediaKind::Movie,
                                       {title(QStringLiteral("m1"), catalog::MediaKind::Movie)}));
            sections.push_back(section(QStringLiteral("Series"), catalog::MediaKind::Series,
                                       {title(QStringLiteral("s1"), catalog::MediaKind::Series)}));
        }
        // The error carries both a text and the exception behind it; the last check of this test
        // expects the page to show "Down".
        const Feed value = feed == 0 ? Feed::loading()
                           : feed == 1
                               ? Feed::error(QStringLiteral("Down"),
                                             std::make_exception_ptr(net::ApiException(QStringLiteral("Down"), 503)))
                               : feedOf(sections);
        // Codes 2 and 3 are the same half-watched entry and differ only in its adult flag.
        const catalog::ResumeState resume = entry == 0   ? catalog::ResumeState::data(std::nullopt)
                                            : entry == 1 ? catalog::ResumeState::loading()
                                                         : catalog::ResumeState::data(halfWatched(entry == 3));
        const screens::HomeView view = screens::homeView(value, resume, adultMode(adultAllowed));
        QCOMPARE(int(view.area), area);
        // Read for loading and failed feeds too, so homeView must hand back a list in each state,
        // empty when there is nothing to show, and not a null pointer.
        QCOMPARE(int(view.sections->size()), rows);
        QCOMPARE(view.resume.has_value(), card);
        // In each state other than Failed the message must be empty, so a stale text cannot appear
        // on a working page.
        QCOMPARE(view.errorMessage, feed == 1 ? QStringLiteral("Down") : QString());
    }

    void adultRowsComeAndGoInPlace() {
        test::CatalogWorld w;
        // Premium alone does not show adult content: the page starts with two rows although the
        // account may turn the mode on.
        w.signIn(true);
        w.route(QStringLiteral("/api/v1/home"), homeBody());
        screens::HomePageController home(w.scope.get());
        QTRY_COMPARE(home.area(), HomeArea::List);
        auto *rows = home.sectionModel();
        QCOMPARE(rowTitles(rows), (QStringList{QStringLiteral("Trending"), QStringLiteral("Live Now")}));
        QCOMPARE(home.sectionModel()->titlesOf(0)->count(), 2);
        // Kept to prove later that the surviving row still has this very model object, since a
        // view bound to it would lose its place if it were replaced.
        auto *trending = home.sectionModel()->titlesOf(0);

        // Attached after the first load, so the initial fill of the models is not counted.
        QSignalSpy resets(rows, &QAbstractItemModel::modelReset);
        QSignalSpy inserted(rows, &QAbstractItemModel::rowsInserted);
        QSignalSpy titleResets(trending, &QAbstractItemModel::modelReset);
        QSignalSpy titleInserts(trending, &QAbstractItemModel::rowsInserted);
        auto adult = w.scope->read(account::adultModeProvider);
        // Adult mode loads its own state asynchronously; the test lets that finish so that
        // enabling starts from a settled state.
        QTRY_VERIFY(!adult->isLoading());
        QVERIFY(test::await(adult->enable(QString::fromUtf8(build::adultPin))));
        QTRY_COMPARE(rows->rowCount(), 3);
        QCOMPARE(rowTitles(rows),
                 (QStringList{QStringLiteral("Trending"), QStringLiteral("After Dark"), QStringLiteral("Live Now")}));
        // A reset would make a view drop its delegates and its scroll position. The change has to
        // arrive as inserts instead.
        QCOMPARE(resets.count(), 0);
        // One signal, for "After Dark" going in between the two rows that were already there.
        QCOMPARE(inserted.count(), 1);
        // The row that stays keeps its model, which inserts the adult title.
        QCOMPARE(home.sectionModel()->titlesOf(0), trending);
        QCOMPARE(trending->count(), 3);
        QCOMPARE(titleResets.count(), 0);
        // One insert again: "Two" takes its place between "One" and "Three", and the count goes
        // from 2 to 3.
        QCOMPARE(titleInserts.count(), 1);

        QSignalSpy removed(rows, &QAbstractItemModel::rowsRemoved);
        test::await(adult->disable());
        QTRY_COMPARE(rows->rowCount(), 2);
        // Turning the mode off is the exact reverse: one removal and no reset. The count below is
        // read through the pointer taken at the start, so the row's model has lived through both
        // changes.
        QCOMPARE(removed.count(), 1);
        QCOMPARE(resets.count(), 0);
        QCOMPARE(trending->count(), 2);
    }

    // Kinds and targets travel as int, which needs no meta-type declaration, and the test casts
    // them back. An empty slug in the table stands for no slug.
    void openItemRule_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("adult");
        QTest::addColumn<QString>("slug");
        QTest::addColumn<bool>("allowed");
        QTest::addColumn<int>("target");
        const int movie = int(catalog::MediaKind::Movie), live = int(catalog::MediaKind::Live),
                  xMovie = int(catalog::MediaKind::XMovie), series = int(catalog::MediaKind::Series);
        // clang-format off
        QTest::newRow("movie") << movie << false << "one" << false << int(HomeTarget::Detail);
        QTest::newRow("series") << series << false << "night" << false << int(HomeTarget::Detail);
        QTest::newRow("no slug") << movie << false << "" << false << int(HomeTarget::Nothing);
        QTest::newRow("adult flag, adult off") << movie << true << "two" << false << int(HomeTarget::Refused);
        // The flag is down and the title is still refused: the kind alone makes it adult.
        QTest::newRow("xMovie, adult off") << xMovie << false << "late" << false << int(HomeTarget::Refused);
        QTest::newRow("xMovie, adult on") << xMovie << false << "late" << true << int(HomeTarget::Detail);
        // Adult mode is checked before the slug. Without that order this title would give Nothing,
        // and the viewer would see no reason for the card not opening.
        QTest::newRow("adult without slug, adult off") << movie << true << "" << false << int(HomeTarget::Refused);
        // A live card needs no slug, because it opens from the event's own data and not from a
        // detail page.
        QTest::newRow("live") << live << false << "" << false << int(HomeTarget::Live);
        // clang-format on
    }
    void openItemRule() {
        QFETCH(int, kind);
        QFETCH(bool, adult);
        QFETCH(QString, slug);
        QFETCH(bool, allowed);
        QFETCH(int, target);
        // Turns the table's empty text into an unset optional, the form a title without a slug
        // has.
        const auto item = title(QStringLiteral("t1"), catalog::MediaKind(kind), adult,
                                slug.isEmpty() ? std::nullopt : std::optional<QString>(slug));
        const screens::HomeOpening opening = screens::homeItemOpening(item, allowed);
        QCOMPARE(int(opening.target), target);
        // Slug, kind and title are compared only for a detail page; the other targets leave by
        // different means and promise nothing about these fields.
        if (opening.target == HomeTarget::Detail) {
            QCOMPARE(opening.slug, slug);
            QCOMPARE(opening.kindName, catalog::mediaKindName(catalog::MediaKind(kind)));
            QCOMPARE(opening.title, item.title);
        }
    }

    // Selecting cards of the feed: a live card's event for the feed chooser,
    // and the snack bar for a refused title.
    void openingCardsOfTheFeed() {
        test::CatalogWorld w;
        w.signIn(false);
        w.route(QStringLiteral("/api/v1/home"), homeBody());
        screens::HomePageController home(w.scope.get());
        QTRY_COMPARE(home.area(), HomeArea::List);
        QCOMPARE(home.sectionModel()->count(), 2); // a free viewer: no adult rows

        // The index counts the rows as shown. "After Dark" is hidden from this account, so "Live
        // Now" is row 1 here although it is third in the body.
        const screens::HomeOpening live = home.openItem(1, 0);
        QCOMPARE(live.target, HomeTarget::Live);
        // Must come before the dereference below; the reference then stays valid because "live" is
        // a local that outlives it.
        QVERIFY(live.live.event);
        const catalog::LiveEvent &event = *live.live.event;
        QCOMPARE(event.id, QStringLiteral("ev1"));
        QCOMPARE(event.title, QStringLiteral("Harbour vs Northgate"));
        QCOMPARE(event.logoUrl.value_or(QString()), QStringLiteral("https://img.test/ev1.png"));
        QVERIFY(event.isPremium);
        QCOMPARE(event.leagueTitle.value_or(QString()), QStringLiteral("Coastal League"));
        QCOMPARE(event.homeTeamLogo.value_or(QString()), QStringLiteral("https://img.test/h.png"));
        // The body names only a home logo. The away logo stays unset and is not filled in with an
        // empty text.
        QVERIFY(!event.awayTeamLogo);
        // If the time were not read, the fallback would be an invalid date, which cannot equal the
        // expected one, so the check cannot pass by accident.
        QCOMPARE(event.matchTime.value_or(QDateTime()),
                 QDateTime::fromString(QStringLiteral("2026-03-14T19:30:00Z"), Qt::ISODate));
        // The feed gives no stream for the event, so the address and the links are both empty and
        // have to come from elsewhere before playback.
        QVERIFY(!event.streamUrl);
        QVERIFY(event.streamingLinks.empty());

        auto bar = w.scope->read(ui::snackBarProvider);
        QVERIFY(!bar->visible());
        // An ordinary title opens without a message; the snack bar is kept for refusals.
        QCOMPARE(home.openItem(0, 0).target, HomeTarget::Detail);
        QVERIFY(!bar->visible());
        // A view may ask with an index from before the rows changed, so a row out of range gives
        // Nothing rather than an invalid access.
        QCOMPARE(home.openItem(7, 0).target, HomeTarget::Nothing); // no such row
    }

    // The posters asked for ahead of the cards: the first screen's, in the
    // order it shows them, each once; live rows count as rows but bring none.
    void firstScreenPosters() {
        // An empty url leaves posterUrl unset, which is how "b" becomes a title without a poster.
        const auto poster = [](const QString &id, catalog::MediaKind kind, const QString &url) {
            catalog::ContentSummary item = title(id, kind);
            if (!url.isEmpty())
                item.posterUrl = url;
            return item;
        };
        const auto movie = catalog::MediaKind::Movie;
        const std::vector<catalog::HomeSection> sections{
            section(QStringLiteral("Trending"), movie,
                    {poster(QStringLiteral("a"), movie, QStringLiteral("p/a")),
                     poster(QStringLiteral("b"), movie, QString()),
                     poster(QStringLiteral("c"), movie, QStringLiteral("p/c")),
                     poster(QStringLiteral("d"), movie, QStringLiteral("p/d"))}),
            section(QStringLiteral("Live"), catalog::MediaKind::Live,
                    {poster(QStringLiteral("l"), catalog::MediaKind::Live, QStringLiteral("p/l"))}),
            section(QStringLiteral("Again"), movie,
                    {poster(QStringLiteral("c"), movie, QStringLiteral("p/c")),
                     poster(QStringLiteral("e"), movie, QStringLiteral("p/e"))}),
            section(QStringLiteral("Below"), movie, {poster(QStringLiteral("f"), movie, QStringLiteral("p/f"))}),
        };
        // Three rows of three cards. The first row gives p/a and p/c: "b" has no poster but still
        // takes a place, so "d" is fourth and falls outside. The live row uses up the second place
        // and gives nothing. The third row repeats p/c, which is skipped, and adds p/e. "Below" is
        // the fourth row and is not reached.
        QCOMPARE(screens::firstScreenPosters(sections, 3, 3),
                 (QStringList{QStringLiteral("p/a"), QStringLiteral("p/c"), QStringLiteral("p/e")}));
        QCOMPARE(screens::firstScreenPosters({}, 3, 3), QStringList());
    }

    // A feed that failed before a new sign-in (an expired session) is
    // fetched again once signed in; a feed that loaded is kept.
    void newSignInFetchesAFailedFeedAgain() {
        test::CatalogWorld w;
        w.signIn(false);
        // The page must first settle in Failed with this answer, so that the later success can
        // only come from a second request.
        w.route(QStringLiteral("/api/v1/home"), Json{{"message", "Invalid access token."}}, 401);
        screens::HomePageController home(w.scope.get());
        QTRY_COMPARE(home.area(), HomeArea::Failed);
        QCOMPARE(home.errorMessage(), QStringLiteral("Invalid access token."));

        w.route(QStringLiteral("/api/v1/home"), homeBody());
        // The test never calls a retry: signing in again is what makes the page fetch. The new
        // answer is routed beforehand so that this fetch finds it.
        w.session->signOut();
        w.session->signIn(false);
        QTRY_COMPARE(home.area(), HomeArea::List);
        // The refused request and the one after signing in.
        QCOMPARE(w.requestsTo(QStringLiteral("/api/v1/home")), 2);

        w.session->signOut();
        w.session->signIn(false);
        // There is no change to wait for, so the test gives an unwanted request time to go out.
        // Comparing at once would pass even if the feed were being fetched again.
        QTest::qWait(50);
        QCOMPARE(home.area(), HomeArea::List);
        QCOMPARE(w.requestsTo(QStringLiteral("/api/v1/home")), 2);
    }

    // The stored source spells its address "urlOrKey", unlike the service's "url_or_key". An entry
    // plays directly only with a usable source; otherwise it falls back to the detail page, and
    // with no slug either to nothing.
    void resumeRule_data() {
        QTest::addColumn<QByteArray>("source"); // JSON, empty for none
        QTest::addColumn<QString>("slug");
        QTest::addColumn<int>("target");
        // clang-format off
        QTest::newRow("stored source") << QByteArray("{\"provider\":\"direct\",\"urlOrKey\":\"https://m.test/a.m3u8\"}") << "glass-harbour" << int(HomeTarget::Player);
        QTest::newRow("source without a URL or key") << QByteArray("{\"provider\":\"direct\",\"urlOrKey\":\"\"}") << "glass-harbour" << int(HomeTarget::Detail);
        // A number where text is expected makes the source unreadable. That is treated like having
        // none: the entry still opens its detail page and no error reaches the viewer.
        QTest::newRow("unreadable source") << QByteArray("{\"provider\":\"direct\",\"urlOrKey\":42}") << "glass-harbour" << int(HomeTarget::Detail);
        QTest::newRow("no source") << QByteArray() << "glass-harbour" << int(HomeTarget::Detail);
        QTest::newRow("neither source nor slug") << QByteArray() << "" << int(HomeTarget::Nothing);
        // clang-format on
    }
    void resumeRule() {
        QFETCH(QByteArray, source);
        QFETCH(QString, slug);
        QFETCH(int, target);
        catalog::WatchProgress entry = halfWatched();
        // A kind other than the helper's "movie" shows that the stored text is carried over: it
        // becomes the enum for the player and stays text for the detail page. No adult mode is
        // passed in here, since homeView has already decided whether the card is shown.
        entry.contentKind = QStringLiteral("xMovie");
        entry.slug = slug.isEmpty() ? std::nullopt : std::optional<QString>(slug);
        // Empty text is not valid JSON and must not reach the parser; the entry simply keeps no
        // source.
        if (!source.isEmpty())
            entry.videoSource = Json::parse(source.toStdString());
        const screens::HomeOpening opening = screens::homeResumeOpening(entry);
        QCOMPARE(int(opening.target), target);
        if (opening.target == HomeTarget::Player) {
            // Playback resumes at the stored position. The fallback of -1 makes an unset position
            // fail the comparison.
            QCOMPARE(opening.player.startPositionMs.value_or(-1), qint64(45000));
            QCOMPARE(opening.player.arguments.contentId, QStringLiteral("m1"));
            QCOMPARE(opening.player.arguments.kind, catalog::MediaKind::XMovie);
            QCOMPARE(opening.player.arguments.source.urlOrKey, QStringLiteral("https://m.test/a.m3u8"));
        } else if (opening.target == HomeTarget::Detail) {
            QCOMPARE(opening.slug, slug);
            QCOMPARE(opening.kindName, QStringLiteral("xMovie"));
            QCOMPARE(opening.title, QStringLiteral("Glass Harbour"));
        }
    }

    // The card follows the stored entry, and "Remove" hides it before the
    // entry is deleted.
    void resumeCardAndRemove() {
        test::CatalogWorld w;
        w.signIn(false);
        w.route(QStringLiteral("/api/v1/home"), homeBody());
        auto resume = w.scope->read(catalog::continueWatchingProvider);
        // The stored entry is read asynchronously at first; saving after that has finished keeps
        // the two from overlapping.
        QTRY_VERIFY(!resume->isLoading());
        catalog::WatchProgress entry = halfWatched();
        entry.episodeNumber = 2;
        // The spaces around the title are there to be trimmed: the detail line below joins
        // "Episode 2", "The Call" and "Premium" with no gaps left over.
        entry.episodeTitle = QStringLiteral(" The Call ");
        entry.isPremium = true;
        test::await(resume->saveAsync(entry));
        screens::HomePageController home(w.scope.get());
        QTRY_COMPARE(home.area(), HomeArea::List);
        QVERIFY(home.showsResume());
        QCOMPARE(home.resumeTitle(), QStringLiteral("Glass Harbour"));
        QCOMPARE(home.resumeDetail(), QStringLiteral("Episode 2 • The Call • Premium"));
        // 45000 of 100000 is 45 as a whole percentage and 0.45 as the fraction for the bar.
        QCOMPARE(home.resumePercent(), 45);
        QCOMPARE(home.resumeProgress(), 0.45);
        // The entry has a slug but no stored source, so the card leads to the detail page and not
        // straight to the player.
        QCOMPARE(home.openResume().target, HomeTarget::Detail);

        home.removeResume();
        QVERIFY(!home.showsResume()); // at once
        // Deleting the stored entry takes longer than hiding the card, so this check waits while
        // the one above does not.
        QTRY_VERIFY(!w.fakes.prefs->entries.contains(QStringLiteral("kivo_last_watched")));
        // Once removed, the entry can no longer be opened, even by a tap that arrives late.
        QCOMPARE(home.openResume().target, HomeTarget::Nothing);
    }

    void feedFailures_data() {
        // An empty message means that the wording is left open: the page must then show some text,
        // but the test does not say which.
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("message");
        // clang-format off
        QTest::newRow("server error") << 503 << QByteArray("{\"message\":\"Service down\"}") << "Service down";
        // A 200 with the wrong shape is a failure and not an empty feed; otherwise the page would
        // claim that there is nothing to watch.
        QTest::newRow("wrong type") << 200 << QByteArray("{\"sections\":\"none\"}") << "";
        // One row that cannot be read fails the whole feed; it is not skipped.
        QTest::newRow("row not an object") << 200 << QByteArray("{\"sections\":[7]}") << "";
        QTest::newRow("not JSON") << 200 << QByteArray("{\"sections\": [{\"title\"") << "";
        // clang-format on
    }
    void feedFailures() {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, message);
        test::CatalogWorld w;
        w.signIn(false);
        // Answers with raw bytes, because the cut-off body of the last row could not be built as a
        // Json value. Status and body are captured by copy, so the handler does not depend on the
        // test's locals.
        w.route(QStringLiteral("/api/v1/home"), [body, status](const net::HttpRequest &) {
            return net::HttpResponse{status, body, "application/json"};
        });
        screens::HomePageController home(w.scope.get());
        QTRY_COMPARE(home.area(), HomeArea::Failed);
        QVERIFY(!home.errorMessage().isEmpty());
        if (!message.isEmpty())
            QCOMPARE(home.errorMessage(), message);
        // A failed feed leaves the row model empty, so a view cannot show rows beside the error.
        QCOMPARE(home.sectionModel()->count(), 0);
        QVERIFY(!home.showsResume());
    }
};

QTEST_MAIN(TestHomePage)
#include "tst_home_page.moc"
