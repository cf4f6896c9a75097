/*
 * Checks the texts shown on catalogue cards: the poster's year and rating line, badges, live time
 * and team labels, the live image choice and the spoken name. Each test builds a ContentSummary,
 * passes it to the free text functions and compares the result with a literal; the badge,
 * spoken-name and list-model tests also go through ContentSummaryItem. The table-driven tests pair
 * a slot ending in _data with the slot that runs once for each of its rows. Expected times depend
 * on the time zone and locale that main sets before the tests run.
 */
#include "catalog/model/SummaryTexts.h"
#include "catalog/state/ContentSummaryItem.h"
#include "catalog/state/ContentSummaryListModel.h"

#include <QCoreApplication>
#include <QLocale>
#include <QTest>

#include <ctime>

using namespace kivo::catalog;

namespace {

// A null pointer becomes an absent value, while "" stays a present but empty text, so the two
// cases can be told apart.
std::optional<QString> opt(const char *text) {
    return text ? std::optional<QString>(QString::fromUtf8(text)) : std::nullopt;
}

// Starting record for the live tests. Passing nullopt gives a live card with no match data;
// callers may overwrite the other fields afterwards.
ContentSummary live(std::optional<LiveMatchInfo> match) {
    ContentSummary s;
    s.id = QStringLiteral("e1");
    s.title = QStringLiteral("Final");
    s.kind = MediaKind::Live;
    s.match = std::move(match);
    return s;
}

// Flattens each badge to "text/tone", so one list comparison checks text, tone and order together.
// The tone is its enum number, so renumbering badge::Tone changes the strings the rows must
// expect.
QStringList texts(const std::vector<CardBadge> &badges) {
    QStringList out;
    for (const auto &b : badges)
        out << b.text + QLatin1Char('/') + QString::number(int(b.tone));
    return out;
}

} // namespace

class TestCardTexts : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void metaLine_data() {
        QTest::addColumn<QString>("year");
        QTest::addColumn<QString>("rating");
        QTest::addColumn<bool>("absent"); // null instead of the given texts
        QTest::addColumn<QString>("expected");
        // clang-format off
        QTest::newRow("both") << "2024" << "7.5" << false << QStringLiteral("2024 \u2022 \u2B50 7.5");
        QTest::newRow("year only") << "2024" << "" << false << "2024";
        QTest::newRow("rating only") << "" << "8.0" << false << QStringLiteral("\u2B50 8.0");
        // Empty and absent are separate rows because both must give an empty line, with no stray
        // bullet or star.
        QTest::newRow("both empty") << "" << "" << false << "";
        QTest::newRow("both absent") << "" << "" << true << "";
        // clang-format on
    }
    void metaLine() {
        QFETCH(QString, year);
        QFETCH(QString, rating);
        QFETCH(bool, absent);
        QFETCH(QString, expected);
        ContentSummary s;
        // Assigning makes both fields present even when the row's text is empty. In "year only"
        // the rating is therefore present but empty, and neither the bullet nor the star may
        // appear.
        if (!absent) {
            s.year = year;
            s.rating = rating;
        }
        QCOMPARE(posterMetaLine(s), expected);
    }

    void badgesInOrder_data() {
        QTest::addColumn<bool>("premium");
        QTest::addColumn<bool>("adult");
        QTest::addColumn<QString>("resolution");
        QTest::addColumn<QStringList>("expected"); // text/tone (0 neutral, 1 accent, 2 danger)
        // clang-format off
        QTest::newRow("all three") << true << true << "4K" << QStringList{"Premium/1", "18+/2", "4K/0"};
        QTest::newRow("none") << false << false << "" << QStringList{};
        QTest::newRow("adult and resolution") << false << true << "HD" << QStringList{"18+/2", "HD/0"};
        QTest::newRow("premium, empty resolution") << true << false << "" << QStringList{"Premium/1"};
        // clang-format on
    }
    void badgesInOrder() {
        QFETCH(bool, premium);
        QFETCH(bool, adult);
        QFETCH(QString, resolution);
        QFETCH(QStringList, expected);
        ContentSummary s;
        s.isPremium = premium;
        s.isAdult = adult;
        s.resolution = resolution;
        QCOMPARE(texts(posterBadges(s)), expected);
        // The same list reaches QML through the item, in order.
        const QVariantList values = ContentSummaryItem(s).badges();
        // A size mismatch ends the test here, which keeps expected[i] in the loop within range.
        QCOMPARE(values.size(), expected.size());
        // Only the text is compared this time: section() keeps what precedes the first slash, so
        // "18+/2" gives "18+". The tones were already covered by the comparison above.
        for (int i = 0; i < values.size(); ++i)
            QCOMPARE(values[i].value<CardBadgeValue>().text(), expected[i].section(QLatin1Char('/'), 0, 0));
    }

    // The process runs in UTC+05:30 (set in main), so local time differs
    // from the stored UTC time, across a day boundary in the second row.
    void timeLabel_data() {
        QTest::addColumn<QDateTime>("matchTime");
        QTest::addColumn<bool>("withMatch");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<bool>("timed");
        // clang-format off
        QTest::newRow("afternoon UTC, evening here") << QDateTime(QDate(2024, 3, 5), QTime(14, 0), Qt::UTC) << true << QStringLiteral("Mar 5 \u2022 07:30 PM") << true;
        // 20:15 plus 5:30 is 25:45, which is 01:45 on the following day, so month and day must
        // come from the local time as well.
        QTest::newRow("next day here") << QDateTime(QDate(2024, 12, 31), QTime(20, 15), Qt::UTC) << true << QStringLiteral("Jan 1 \u2022 01:45 AM") << true;
        QTest::newRow("match without a time") << QDateTime() << true << "LIVE" << false;
        QTest::newRow("no match at all") << QDateTime() << false << "LIVE" << false;
        // clang-format on
    }
    void timeLabel() {
        QFETCH(QDateTime, matchTime);
        QFETCH(bool, withMatch);
        QFETCH(QString, expected);
        QFETCH(bool, timed);
        std::optional<LiveMatchInfo> match;
        // Three states come out of the two columns: no match, a match without a time, and a match
        // with one. An invalid QDateTime in the row means no time and is not copied into the
        // match.
        if (withMatch) {
            match.emplace();
            if (matchTime.isValid())
                match->matchTime = matchTime;
        }
        const ContentSummary s = live(match);
        QCOMPARE(liveTimeLabel(s), expected);
        // The flag has to agree with the label: it is true for a real time and false whenever the
        // label falls back to "LIVE".
        QCOMPARE(hasLiveTime(s), timed);
    }

    void teamLine_data() {
        QTest::addColumn<QString>("home");
        QTest::addColumn<QString>("away");
        QTest::addColumn<QString>("expected");
        // "-" stands for an absent title.
        // clang-format off
        QTest::newRow("both") << "Lions" << "Tigers" << QStringLiteral("Lions \u2022 Tigers");
        QTest::newRow("home only") << "Lions" << "-" << "Lions";
        // An empty home title is present yet must count as missing, so the away team stands alone
        // without a leading bullet.
        QTest::newRow("away only, home empty") << "" << "Tigers" << "Tigers";
        QTest::newRow("neither") << "-" << "-" << "";
        // clang-format on
    }
    void teamLine() {
        QFETCH(QString, home);
        QFETCH(QString, away);
        QFETCH(QString, expected);
        LiveMatchInfo match;
        if (home != QLatin1String("-"))
            match.homeTeamTitle = home;
        if (away != QLatin1String("-"))
            match.awayTeamTitle = away;
        QCOMPARE(liveTeamLine(live(match)), expected);
        // Independent of the row: with no match record at all the line is empty too.
        QCOMPARE(liveTeamLine(live(std::nullopt)), QString());
    }

    // The steps build on one record, so their order matters: poster only, then an empty wide
    // image, then a real one, and premium last.
    void liveBadgeAndImage() {
        ContentSummary s = live(std::nullopt);
        s.posterUrl = QStringLiteral("p.jpg");
        QCOMPARE(liveImageUrl(s), QStringLiteral("p.jpg"));
        // An empty wide image URL must not win over the poster.
        s.wideImageUrl = QString();
        QCOMPARE(liveImageUrl(s), QStringLiteral("p.jpg"));
        s.wideImageUrl = QStringLiteral("w.jpg");
        QCOMPARE(liveImageUrl(s), QStringLiteral("w.jpg"));
        QCOMPARE(liveBadge(s), (CardBadge{QStringLiteral("Live"), badge::Tone::Neutral}));
        s.isPremium = true;
        // A live card has a single badge, so the premium text replaces "Live" instead of joining
        // it.
        QCOMPARE(liveBadge(s), (CardBadge{QStringLiteral("Premium Feed"), badge::Tone::Accent}));
    }

    // What a screen reader says of a card. A row's fields: "-" for absent,
    // otherwise the text (empty allowed); flags as letters: p premium, a
    // adult, l live, t a match time.
    void accessibleName_data() {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("year");
        QTest::addColumn<QString>("rating");
        QTest::addColumn<QString>("resolution");
        QTest::addColumn<QString>("flags");
        QTest::addColumn<QString>("home");
        QTest::addColumn<QString>("away");
        QTest::addColumn<QString>("expected");
        // clang-format off
        QTest::newRow("poster, every part") << "Dune" << "2024" << "7.5" << "4K" << "pa" << "-" << "-" << "Dune, 2024, Rated 7.5, Premium, 18+, 4K";
        QTest::newRow("poster, title only") << "Dune" << "-" << "-" << "-" << "" << "-" << "-" << "Dune";
        QTest::newRow("poster, empty texts left out") << "Dune" << "" << "" << "" << "p" << "-" << "-" << "Dune, Premium";
        QTest::newRow("poster, rating without year") << "Dune" << "-" << "8.0" << "HD" << "" << "-" << "-" << "Dune, Rated 8.0, HD";
        // An empty title must not leave a leading comma.
        QTest::newRow("poster without a title") << "" << "2020" << "-" << "-" << "" << "-" << "-" << "2020";
        // Year, rating and resolution are filled in on purpose: a live card's name leaves them
        // out.
        QTest::newRow("live, no match") << "Final" << "2024" << "7.5" << "4K" << "l" << "-" << "-" << "Final, Live";
        QTest::newRow("live premium, teams") << "Final" << "-" << "-" << "-" << "lp" << "Lions" << "Tigers" << "Final, Premium Feed, Lions, Tigers";
        // The time sits between the badge and the teams. The empty home title adds nothing, and
        // 14:00 UTC reads as 07:30 PM local.
        QTest::newRow("live, timed, one team") << "Final" << "-" << "-" << "-" << "lt" << "" << "Tigers" << QStringLiteral("Final, Live, Mar 5 \u2022 07:30 PM, Tigers");
        // clang-format on
    }
    void accessibleName() {
        QFETCH(QString, title);
        QFETCH(QString, year);
        QFETCH(QString, rating);
        QFETCH(QString, resolution);
        QFETCH(QString, flags);
        QFETCH(QString, home);
        QFETCH(QString, away);
        QFETCH(QString, expected);
        auto field = [](const QString &text) {
            return text == QLatin1String("-") ? std::nullopt : std::optional<QString>(text);
        };
        std::optional<LiveMatchInfo> match;
        // A match exists only if the row names a team or asks for a time; otherwise the optional
        // stays empty, as in "live, no match". An empty team text still creates one.
        if (home != QLatin1String("-") || away != QLatin1String("-") || flags.contains(u't')) {
            match.emplace();
            match->homeTeamTitle = field(home);
            match->awayTeamTitle = field(away);
            if (flags.contains(u't'))
                match->matchTime = QDateTime(QDate(2024, 3, 5), QTime(14, 0), Qt::UTC);
        }
        // Only a starting point: the title and kind set by live() are replaced next, so poster
        // rows use it as well.
        ContentSummary s = live(match);
        s.title = title;
        s.kind = flags.contains(u'l') ? MediaKind::Live : MediaKind::Movie;
        s.year = field(year);
        s.rating = field(rating);
        s.resolution = field(resolution);
        s.isPremium = flags.contains(u'p');
        s.isAdult = flags.contains(u'a');
        QCOMPARE(cardAccessibleName(s), expected);
        QCOMPARE(ContentSummaryItem(s).accessibleName(), expected);
    }

    // The list model's "summary" role shares the shown record and follows
    // row inserts.
    void summaryRoleFollowsRows() {
        ContentSummaryListModel model;
        const QHash<int, QByteArray> names = model.roleNames();
        // Looks the role up by name, with -1 if it is missing, so the test does not rely on the
        // role's number.
        const int role = names.key("summary", -1);
        QVERIFY(role >= 0);
        auto make = [](const char *id, const char *year) {
            ContentSummary s;
            s.id = QString::fromLatin1(id);
            s.title = QStringLiteral("Title ") + s.id;
            s.kind = MediaKind::Movie;
            s.year = opt(year);
            return s;
        };
        // Held in a local variable so that the vector outlives the model's use of it and its
        // elements can be compared by address below.
        auto first = std::make_shared<const std::vector<ContentSummary>>(
            std::vector<ContentSummary>{make("a", "2020"), make("c", nullptr)});
        model.setItems(first);
        auto item = model.data(model.index(1), role).value<ContentSummaryItem>();
        QCOMPARE(item.title(), QStringLiteral("Title c"));
        // Compares addresses, not contents: the item must refer to the element in the shared
        // vector, so a copied record would fail here.
        QCOMPARE(&item.summary(), &(*first)[1]);

        // Puts "b" between the two existing rows, so row 1 changes from "c" to "b".
        model.setItems(std::make_shared<const std::vector<ContentSummary>>(
            std::vector<ContentSummary>{make("a", "2020"), make("b", "2021"), make("c", nullptr)}));
        // The item has to be read again, since the one fetched earlier was taken from the previous
        // list.
        item = model.data(model.index(1), role).value<ContentSummaryItem>();
        QCOMPARE(item.id(), QStringLiteral("b"));
        QCOMPARE(item.metaLine(), QStringLiteral("2021"));
        // Three rows end at index 2, so row 3 must yield an invalid variant.
        QVERIFY(!model.data(model.index(3), role).isValid());
    }
};

int main(int argc, char **argv) {
    // The zone must be in place before any local time is computed. tzset() makes the C library
    // reread TZ.
    qputenv("TZ", "Asia/Kolkata");
    tzset();
    QCoreApplication app(argc, argv);
    // Fixes the default locale, so month names and AM/PM do not vary with the machine's settings.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    TestCardTexts test;
    // The result becomes the exit code, which is nonzero when a test fails.
    return QTest::qExec(&test, argc, argv);
}
#include "tst_card_texts.moc"
