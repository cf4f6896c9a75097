// Links into the app: the parser's table (what opens, what is refused), and
// the handler holding a link until the app is ready for pages.

#include "app/AppLink.h"
#include "app/LinkHandler.h"
#include "support/FakePlatform.h"
#include "ui/SnackBar.h"

#include <QSignalSpy>
#include <QTest>

using namespace kivo;
using app::AppLink;
using catalog::MediaKind;

Q_DECLARE_METATYPE(std::optional<kivo::app::AppLink>)

namespace {

AppLink title(MediaKind kind, const QString &slug) {
    AppLink link;
    link.kind = kind;
    link.slug = slug;
    return link;
}

AppLink live(const QString &id) {
    AppLink link;
    link.target = AppLink::Target::Live;
    link.eventId = id;
    return link;
}

} // namespace

class TstLinks : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void parse_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<std::optional<AppLink>>("expected");
        const std::optional<AppLink> refused;
        const QString longSlug(129, u'a');
        const QList<std::pair<QString, std::optional<AppLink>>> table{
            {"kivo://title/movie/prism", title(MediaKind::Movie, "prism")},
            {"kivo://title/series/night-shift_2", title(MediaKind::Series, "night-shift_2")},
            {"kivo://title/xMovie/after-dark", title(MediaKind::XMovie, "after-dark")},
            {"KIVO://TITLE/MOVIE/Prism", title(MediaKind::Movie, "Prism")},
            {"kivo://live/5f2a9c0e", live("5f2a9c0e")},
            {"kivo://title/movie/" + QString(128, u'a'), title(MediaKind::Movie, QString(128, u'a'))},
            {"kivo://live/" + QString(64, u'b'), live(QString(64, u'b'))},
            // Not this app's, or not a page of it.
            {"", refused},
            {"https://title/movie/prism", refused},
            {"kivo:title/movie/prism", refused},
            {"kivo://account", refused},
            {"kivo://title/movie", refused},
            {"kivo://title/movie/prism/extra", refused},
            {"kivo://title/movie/prism/", refused},
            {"kivo://title/live/prism", refused},
            {"kivo://title/serie/prism", refused},
            {"kivo://live/", refused},
            {"kivo://live/a/b", refused},
            // A slug or an id that could reach further than its page.
            {"kivo://title/movie/../../admin", refused},
            {"kivo://title/movie/%2E%2E", refused},
            {"kivo://title/movie/pri%73m", refused},
            {"kivo://title/movie/-prism", refused},
            {"kivo://title/movie/pr ism", refused},
            {"kivo://title/movie/prism.m3u8", refused},
            {"kivo://title/movie/" + longSlug, refused},
            {"kivo://live/" + QString(65, u'b'), refused},
            {"kivo://title/movie/pris\u00e9", refused},
            {"kivo://title/movie/prism?play=1", refused},
            {"kivo://title/movie/prism#cast", refused},
            {"kivo://user@title/movie/prism", refused},
            {"kivo://title:80/movie/prism", refused},
            {"kivo://title/movie/" + QString(600, u'a'), refused},
        };
        for (const auto &[text, expected] : table)
            QTest::newRow(qPrintable(text.left(60))) << text << expected;
    }
    void parse() {
        QFETCH(QString, text);
        QFETCH(std::optional<AppLink>, expected);
        const app::ParsedLink parsed = app::parseAppLink(text);
        QCOMPARE(parsed.link, expected);
        // A refusal always says why.
        QCOMPARE(parsed.rejection.isEmpty(), expected.has_value());
    }

    // A link waits for the app to be ready, opens once from the event loop,
    // and waits again while the app is not ready (signed out).
    void waitsUntilReady() {
        test::FakePlatform fakes;
        test::TestScope scope(fakes.platform());
        ui::SnackBar bar;
        app::LinkHandler links(&scope, &bar);
        QSignalSpy titles(&links, &app::LinkHandler::titleRequested);
        QSignalSpy lives(&links, &app::LinkHandler::liveRequested);

        links.open(QStringLiteral("kivo://title/movie/prism"));
        // A newer link replaces the waiting one; a refused one leaves it.
        links.open(QStringLiteral("kivo://title/series/night-shift"));
        links.open(QStringLiteral("kivo://title/movie/../x"));
        QVERIFY(bar.visible());
        QCOMPARE(links.pending(), title(MediaKind::Series, "night-shift"));
        QTest::qWait(20);
        QCOMPARE(titles.count(), 0);

        // Ready, then not again before the event loop ran: it keeps waiting.
        links.setReady(true);
        QCOMPARE(titles.count(), 0);
        links.setReady(false);
        QTest::qWait(20);
        QCOMPARE(titles.count(), 0);

        links.setReady(true);
        QTRY_COMPARE(titles.count(), 1);
        QCOMPARE(titles.at(0), (QVariantList{QStringLiteral("night-shift"), QStringLiteral("series")}));
        QVERIFY(!links.pending());
        QTest::qWait(20);
        QCOMPARE(titles.count(), 1);

        // While ready a link opens at once: a live event, by its id.
        links.open(QStringLiteral("kivo://live/ch-1"));
        QTRY_COMPARE(lives.count(), 1);
        const auto request = lives.at(0).at(0).value<playback::LiveRequest>();
        QCOMPARE(request.eventId(), QStringLiteral("ch-1"));
        QCOMPARE(request.feedIndex(), 0);
    }

    // An adult title opens only with adult mode on: without it (here nobody
    // premium is signed in) it is dropped with the adult-mode message, once
    // the stored switch has been read.
    void adultTitleNeedsAdultMode() {
        test::FakePlatform fakes;
        test::TestScope scope(fakes.platform());
        ui::SnackBar bar;
        app::LinkHandler links(&scope, &bar);
        QSignalSpy titles(&links, &app::LinkHandler::titleRequested);
        links.setReady(true);
        links.open(QStringLiteral("kivo://title/xMovie/after-dark"));
        QTRY_VERIFY(!links.pending());
        QCOMPARE(bar.text(), QStringLiteral("Enable adult mode in Account settings to view this content."));
        QTest::qWait(20);
        QCOMPARE(titles.count(), 0);
    }
};

QTEST_MAIN(TstLinks)
#include "tst_links.moc"
