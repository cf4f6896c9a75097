// The live centre's controller and the feed chooser's model over the
// in-memory service: what fills the page for each listing, the cards of
// matches and channels, refresh after a failure, the feeds of an event
// loaded afresh after a refresh, and the options' texts.

#include "catalog/CatalogWorld.h"
#include "support/Await.h"

#include "catalog/CatalogProviders.h"
#include "playback/FeedChoice.h"
#include "screens/LiveCentreController.h"
#include "screens/LiveTiles.h"
#include "ui/Icons.h"

#include <QTest>

#include <ctime>

using namespace kivo;
using screens::LiveCentreArea;

namespace {

// Builds one match as the listing sends it. Each match gets the same kick-off time and league, so
// the tile checks below can expect a time and "Coastal League" whatever id was passed.
Json match(const std::string &id, const std::string &title) {
    return Json{
        {"_id", id}, {"title", title}, {"matchTime", "2026-03-14T19:30:00Z"}, {"leagueTitle", "Coastal League"}};
}
// A channel carries only an id and a title: no match time and no league.
Json channel(const std::string &id, const std::string &title) { return Json{{"_id", id}, {"title", title}}; }

// Finds the role number by searching roleNames() for its name, as QML does. A name the model lacks
// gives key 0, which is Qt::DisplayRole, so a misspelt role reads another value instead of failing
// here.
QString modelText(QAbstractItemModel *model, int row, const QByteArray &role) {
    const QHash<int, QByteArray> roles = model->roleNames();
    return model->data(model->index(row, 0), roles.key(role)).toString();
}

} // namespace

// Qt Test runs the private slots in order of declaration and feeds each test from the slot of the
// same name ending in _data. Tests that need a service build their own CatalogWorld, so requests
// and routes don't carry over; the time zone set in initTestCase is what they share.
class TestLiveCentre : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Runs once before the first test. In TZ the sign counts the other way round: "KVT-2" means
    // local time less two hours is UTC, so 19:05 UTC shows as 21:05.
    void initTestCase() {
        // A fixed local zone two hours east of UTC, without summer time.
        qputenv("TZ", "KVT-2");
        // Makes the C library read TZ again; setting the variable alone may leave a zone it has
        // already cached in use.
        tzset();
    }

    // The area is carried as an int, so the rows and the check both cast it.
    void showsWhatTheListingHolds_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("area");
        QTest::addColumn<int>("matches");
        QTest::addColumn<int>("channels");
        const auto both = Json{{"matches", Json::array({match("m1", "Harbour vs Northgate")})},
                               {"channels", Json::array({channel("c1", "Kivo News"), channel("c2", "Kivo Kids")})}};
        // Here the "channels" key is absent, while the last case sends both keys with empty
        // arrays. Both forms have to count as no entries.
        const auto onlyMatches = Json{{"matches", Json::array({match("m1", "Harbour vs Northgate")})}};
        const auto onlyChannels = Json{{"channels", Json::array({channel("c1", "Kivo News")})}};
        const auto none = Json{{"matches", Json::array()}, {"channels", Json::array()}};
        // clang-format off
        QTest::newRow("both") << QByteArray::fromStdString(both.dump()) << int(LiveCentreArea::List) << 1 << 2;
        QTest::newRow("matches only") << QByteArray::fromStdString(onlyMatches.dump()) << int(LiveCentreArea::List) << 1 << 0;
        QTest::newRow("channels only") << QByteArray::fromStdString(onlyChannels.dump()) << int(LiveCentreArea::List) << 0 << 1;
        QTest::newRow("nothing live") << QByteArray::fromStdString(none.dump()) << int(LiveCentreArea::Empty) << 0 << 0;
        // clang-format on
    }
    void showsWhatTheListingHolds() {
        QFETCH(QByteArray, body);
        QFETCH(int, area);
        QFETCH(int, matches);
        QFETCH(int, channels);
        // Declared before the controller, so it is destroyed after it: the controller works on the
        // scope this world owns.
        test::CatalogWorld w;
        w.signIn();
        w.route(QStringLiteral("/api/v1/live"), Json::parse(body.toStdString()));
        screens::LiveCentreController centre(w.scope.get());
        // Loading is asynchronous, so this runs the event loop until the area matches. The plain
        // comparisons after it rely on the listing having arrived.
        QTRY_COMPARE(int(centre.area()), area);
        QCOMPARE(centre.matches()->rowCount(), matches);
        QCOMPARE(centre.channels()->rowCount(), channels);
        if (matches > 0) {
            QCOMPARE(modelText(centre.matches(), 0, "title"), QStringLiteral("Harbour vs Northgate"));
            // The "tile" role hands over the whole item in a QVariant. If the variant held another
            // type, value() would give a default item and the id check would fail.
            const auto tile = centre.matches()
                                  ->data(centre.matches()->index(0, 0), centre.matches()->roleNames().key("tile"))
                                  .value<screens::LiveTileItem>();
            QCOMPARE(tile.eventId(), QStringLiteral("m1"));
            QCOMPARE(tile.leagueTitle(), QStringLiteral("Coastal League"));
            QVERIFY(tile.hasTime());
            QCOMPARE(centre.eventAt(false, 0).eventId(), QStringLiteral("m1"));
        }
        // Row 5 lies past the end in every case, as the longest list has two entries. The result
        // has to be an event with an empty id, not a read beyond the list.
        QCOMPARE(centre.eventAt(true, 5).eventId(), QString());
    }

    // What a tile shows of an event: its picture, its feed badge and its
    // time label.
    void tilesDecideWhatTheyShow_data() {
        // The columns up to matchTime are the event's input; those from image on are what the tile
        // should show.
        QTest::addColumn<QString>("logo");
        QTest::addColumn<QString>("home");
        QTest::addColumn<QString>("away");
        QTest::addColumn<bool>("premium");
        QTest::addColumn<QDateTime>("matchTime");
        QTest::addColumn<QString>("image");
        QTest::addColumn<QString>("badge");
        QTest::addColumn<int>("tone");
        QTest::addColumn<QString>("time");
        QTest::addColumn<QString>("name");
        const QString logo = QStringLiteral("https://img.example/logo.png");
        const QString home = QStringLiteral("https://img.example/home.png");
        const QString away = QStringLiteral("https://img.example/away.png");
        // Given in UTC so that the expected labels prove the conversion: 19:05 becomes 09:05 PM
        // and 09:30 becomes 11:30 AM, both on the same day.
        const QDateTime evening(QDate(2026, 3, 14), QTime(19, 5), Qt::UTC);
        const QDateTime morning(QDate(2026, 12, 1), QTime(9, 30), Qt::UTC);
        const int accent = int(catalog::badge::Tone::Accent);
        const int neutral = int(catalog::badge::Tone::Neutral);
        // clang-format off
        QTest::newRow("logo first, premium, evening") << logo << home << away << true << evening << logo << "Premium Feed" << accent << "Mar 14 · 09:05 PM" << "Derby, Premium Feed, Mar 14 · 09:05 PM, Coastal League";
        QTest::newRow("empty logo: the home team's") << "" << home << away << false << morning << home << "Live Stream" << neutral << "Dec 1 · 11:30 AM" << "Derby, Live Stream, Dec 1 · 11:30 AM, Coastal League";
        // An invalid QDateTime stands for an event without a time. The label then reads "LIVE",
        // but the spoken name leaves the time out altogether.
        QTest::newRow("only the away team's") << "" << "" << away << false << QDateTime() << away << "Live Stream" << neutral << "LIVE" << "Derby, Live Stream, Coastal League";
        QTest::newRow("no picture at all: the placeholder") << "" << "" << "" << true << QDateTime() << "" << "Premium Feed" << accent << "LIVE" << "Derby, Premium Feed, Coastal League";
        // clang-format on
    }
    void tilesDecideWhatTheyShow() {
        QFETCH(QString, logo);
        QFETCH(QString, home);
        QFETCH(QString, away);
        QFETCH(bool, premium);
        QFETCH(QDateTime, matchTime);
        QFETCH(QString, image);
        QFETCH(QString, badge);
        QFETCH(int, tone);
        QFETCH(QString, time);
        QFETCH(QString, name);
        // Turns an empty column into an absent value for the team logos. With logoUrl set even
        // when empty, the rows cover both ways of having no picture.
        const auto url = [](const QString &text) { return text.isEmpty() ? std::nullopt : std::optional(text); };
        catalog::LiveEvent event;
        event.logoUrl = logo; // present but empty counts as none
        event.homeTeamLogo = url(home);
        event.awayTeamLogo = url(away);
        event.isPremium = premium;
        // Without a valid time the field keeps its default, so the event has no time at all rather
        // than an invalid one.
        if (matchTime.isValid())
            event.matchTime = matchTime;
        QCOMPARE(screens::liveTileImage(event), image);
        QCOMPARE(screens::liveTileBadge(event).text, badge);
        QCOMPARE(int(screens::liveTileBadge(event).tone), tone);
        QCOMPARE(screens::liveTileBadgeGlyph(event), premium ? ui::Icons::premium() : ui::Icons::stream());
        QCOMPARE(screens::liveTileHasTime(event), matchTime.isValid());
        // The time is shown in local time: two hours east of UTC here.
        QCOMPARE(screens::liveTileTime(event, QLocale(QLocale::English, QLocale::UnitedStates)), time);
        // What a screen reader says: the shown texts in order, the time
        // only when there is one, an empty league left out.
        event.title = QStringLiteral("Derby");
        event.leagueTitle = QStringLiteral("Coastal League");
        QCOMPARE(screens::liveTileAccessibleName(event, QLocale(QLocale::English, QLocale::UnitedStates)), name);
        // The expected name is cut before ", Coastal": "Derby, Live Stream, Coastal League" leaves
        // "Derby, Live Stream". If the league in the rows changes, this separator must change too,
        // since section() returns the whole text when it finds none.
        event.leagueTitle = QString();
        QCOMPARE(screens::liveTileAccessibleName(event, QLocale(QLocale::English, QLocale::UnitedStates)),
                 name.section(QStringLiteral(", Coastal"), 0, 0));
    }

    // This QDateTime has no zone given and so is local time already: 19:05 stays 07:05 PM, unlike
    // the UTC times of the tiles.
    void theHeaderDatesTheBuild() {
        const QDateTime at(QDate(2026, 3, 14), QTime(19, 5));
        QCOMPARE(screens::liveCentreDateLine(at, QLocale(QLocale::English, QLocale::UnitedStates)),
                 QStringLiteral("Saturday, Mar 14 · 07:05 PM"));
    }

    // The failure text comes from the "message" of the answer. The second route replaces the first
    // for the same path, and the count of two shows one request for the first load and one for the
    // refresh, with no retry in between.
    void aRefreshAfterAFailureShowsTheList() {
        test::CatalogWorld w;
        w.signIn();
        w.route(QStringLiteral("/api/v1/live"), Json{{"message", "Live is resting"}}, 503);
        screens::LiveCentreController centre(w.scope.get());
        QTRY_COMPARE(centre.area(), LiveCentreArea::Failed);
        QCOMPARE(centre.errorMessage(), QStringLiteral("Live is resting"));

        w.route(QStringLiteral("/api/v1/live"), Json{{"channels", Json::array({channel("c1", "Kivo News")})}});
        centre.refresh();
        QTRY_COMPARE(centre.area(), LiveCentreArea::List);
        QCOMPARE(centre.channels()->rowCount(), 1);
        QVERIFY(centre.errorMessage().isEmpty());
        QCOMPARE(w.requestsTo(QStringLiteral("/api/v1/live")), 2);
    }

    // The id is a number where a string belongs. One such match fails the whole listing, and the
    // page shows a fixed sentence instead of the parsing error.
    void aMalformedListingIsAFailureWithTheFixedText() {
        test::CatalogWorld w;
        w.signIn();
        w.route(QStringLiteral("/api/v1/live"), Json{{"matches", Json::array({Json{{"_id", 5}}})}});
        screens::LiveCentreController centre(w.scope.get());
        QTRY_COMPARE(centre.area(), LiveCentreArea::Failed);
        QCOMPARE(centre.errorMessage(), QStringLiteral("Unable to load live streams. Please try again."));
    }

    // Covers the sources in turn: the list of links, then the event's own URL, then neither. A
    // quality is joined to the name with a bullet and left out when empty, and the format appears
    // in capitals as the detail.
    void feedOptionsDescribeEachFeed() {
        catalog::LiveEvent event;
        event.streamingLinks = {
            {QStringLiteral("Main feed"), QStringLiteral("https://m/1"), QStringLiteral("hls"), QStringLiteral("1080p"),
             std::nullopt},
            {QStringLiteral("Backup"), QStringLiteral("https://m/2"), QStringLiteral("dash"), QString(), std::nullopt}};
        auto options = playback::feedOptions(event);
        QCOMPARE(options.size(), std::size_t(2));
        QCOMPARE(options[0].title, QStringLiteral("Main feed • 1080p"));
        QCOMPARE(options[0].detail, QStringLiteral("HLS"));
        QCOMPARE(options[1].title, QStringLiteral("Backup"));

        // With the links gone, streamUrl alone supplies a single option under a fixed title, with
        // the URL itself as its detail.
        event.streamingLinks.clear();
        event.streamUrl = QStringLiteral("https://m/own.m3u8");
        options = playback::feedOptions(event);
        QCOMPARE(options.size(), std::size_t(1));
        QCOMPARE(options[0].title, QStringLiteral("Default Stream"));
        QCOMPARE(options[0].detail, QStringLiteral("https://m/own.m3u8"));

        // With no source left the result is an empty list, not a placeholder option.
        event.streamUrl.reset();
        QVERIFY(playback::feedOptions(event).empty());
    }

    // The chooser starts from a card that knows only an id and a title, and looks the event up by
    // that id. The differing titles, "Final (card)" and "Final", show which of the two is in use.
    void theChooserLoadsCurrentFeeds() {
        test::CatalogWorld w;
        w.signIn();
        w.route(QStringLiteral("/api/v1/live/e1"),
                Json{{"_id", "e1"},
                     {"title", "Final"},
                     {"streamingLinks", Json::array({Json{{"serverName", "Main"}, {"url", "https://m/1"}}})}});
        auto known = std::make_shared<catalog::LiveEvent>();
        known->id = QStringLiteral("e1");
        known->title = QStringLiteral("Final (card)");
        playback::FeedChooserModel feeds(w.scope.get());
        // The wait below works only if loading() is already true when setEvent returns; otherwise
        // the checks would see the state from before the lookup.
        feeds.setEvent(playback::LiveRequest(known, 0));
        QTRY_VERIFY(!feeds.loading());
        QCOMPARE(feeds.title(), QStringLiteral("Final"));
        QCOMPARE(feeds.rowCount(), 1);
        // The choice carries the event that was looked up, with its links, and not the card passed
        // in.
        const playback::LiveRequest choice = feeds.choiceFor(0);
        QCOMPARE(choice.title(), QStringLiteral("Final"));
        QCOMPARE(choice.feedIndex(), 0);
        QVERIFY(!choice.event->streamingLinks.empty());

        // After a refresh of the listing the feeds are fetched again.
        w.route(QStringLiteral("/api/v1/live"), Json::array());
        // Nothing is called on the chooser here: refreshing the listing alone makes it fetch e1
        // again, for a second request in all. That request may follow later, hence the polling.
        test::await(catalog::refreshLive(*w.scope));
        QTRY_COMPARE(w.requestsTo(QStringLiteral("/api/v1/live/e1")), 2);

        // A failed lookup: its error, nothing to choose.
        w.route(QStringLiteral("/api/v1/live/e2"), Json{{"message", "Gone"}}, 500);
        auto other = std::make_shared<catalog::LiveEvent>();
        other->id = QStringLiteral("e2");
        // The same model moves from e1 to e2, so the row loaded for e1 has to go when the new
        // lookup fails.
        feeds.setEvent(playback::LiveRequest(other, 0));
        QTRY_VERIFY(!feeds.loading());
        QVERIFY(feeds.errorMessage().contains(QStringLiteral("Gone")));
        QCOMPARE(feeds.rowCount(), 0);
    }
};

QTEST_MAIN(TestLiveCentre)
#include "tst_live_centre.moc"
