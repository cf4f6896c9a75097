/*
 * Checks how playback JSON turns into header maps, DRM configurations, ClearKey license text and
 * the engine's DRM setting. The table tests come in pairs: a _data method fills the rows, and the
 * method of the same name runs once for each row, fetching its columns by name. Expected licenses
 * are written out by local helpers, so those comparisons cover the exact text, member order and
 * spacing included. The tests share constants but no mutable state, so they can run in any order.
 */
#include "playback/PlaybackSource.h"

#include <QTest>

using namespace kivo;
using namespace kivo::playback;

// Lets QTest carry this type in a table column and QFETCH read it back. The macro specialises a Qt
// template, so it has to stand outside the namespaces.
Q_DECLARE_METATYPE(std::optional<kivo::playback::DrmConfig>)

namespace {

// Unpadded base64url of the 16 bytes that the rows spell in hex; standard base64 would end in /w==
// here.
const QString kKid = QStringLiteral("ABEiM0RVZneImaq7zN3u_w"); // 00112233…eeff
const QString kKey = QStringLiteral("_-7dzLuqmYh3ZlVEMyIRAA"); // ffeedd…1100

// Joins the pairs in the order given, without removing duplicates. An empty list would give
// "keys":[], a text no row expects, because having no pair means having no license.
QString licenseOf(const QList<QPair<QString, QString>> &pairs) {
    QString keys;
    for (const auto &[kid, k] : pairs) {
        if (!keys.isEmpty())
            keys += QLatin1Char(',');
        // The two-argument arg() fills both places in one pass, so a percent sign in the first
        // value could not be taken for a place marker.
        keys += QStringLiteral(R"({"kty":"oct","kid":"%1","k":"%2"})").arg(kid, k);
    }
    return QStringLiteral(R"({"keys":[%1],"type":"temporary"})").arg(keys);
}

DrmConfig widevine(QString url, HeaderMap headers = {}) {
    return DrmConfig{PlaybackDrmType::Widevine, std::move(url), std::move(headers), QString()};
}
DrmConfig clearkey(QString license, HeaderMap headers = {}) {
    return DrmConfig{PlaybackDrmType::Clearkey, QString(), std::move(headers), std::move(license)};
}

} // namespace

class TestPlaybackSource : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void headerMap_data() {
        QTest::addColumn<QString>("json");
        QTest::addColumn<HeaderMap>("expected");
        // clang-format off
        QTest::newRow("text, number, null, bool") << R"({"Referer":"https://a.example/x?y=1","X-Num":3,"X-Null":null,"X-On":true,"X-Frac":2.5})" << HeaderMap{{"Referer", "https://a.example/x?y=1"}, {"X-Num", "3"}, {"X-Null", ""}, {"X-On", "true"}, {"X-Frac", "2.5"}};
        // Names differing only in case stay two entries, so the map must not fold case.
        QTest::newRow("names kept as written, case-sensitive") << R"({"referer":"a","Referer":"b"})" << HeaderMap{{"referer", "a"}, {"Referer", "b"}};
        // From here on the JSON holds no header members; the answer is an empty map, not an
        // exception.
        QTest::newRow("null") << "null" << HeaderMap{};
        QTest::newRow("text") << R"("Referer: x")" << HeaderMap{};
        QTest::newRow("array") << R"([{"a":"b"}])" << HeaderMap{};
        QTest::newRow("empty object") << "{}" << HeaderMap{};
        // clang-format on
    }
    void headerMap() {
        QFETCH(QString, json);
        QFETCH(HeaderMap, expected);
        QCOMPARE(readHeaderMap(Json::parse(json.toStdString())), expected);
    }

    void headerMapOfAbsentMember() { QCOMPARE(readHeaderMap(nullptr), HeaderMap{}); }

    void drmConfig_data() {
        QTest::addColumn<QString>("json");
        QTest::addColumn<std::optional<DrmConfig>>("expected");
        const QString lic = licenseOf({{kKid, kKey}});
        const std::optional<DrmConfig> none;

        // clang-format off
        QTest::newRow("widevine in mixed case via type") << R"({"type":"WideVine","licenseUrl":"https://lic.example/wv","headers":{"X-Token":"t"}})" << std::optional(widevine("https://lic.example/wv", {{"X-Token", "t"}}));
        QTest::newRow("widevine, license URL null") << R"({"type":"widevine","licenseUrl":null})" << none;
        QTest::newRow("widevine, license URL absent") << R"({"type":"widevine"})" << none;
        QTest::newRow("widevine, license URL empty") << R"({"type":"widevine","licenseUrl":""})" << none;
        // The blanks around x survive, so the URL is passed on as it came. This row also covers
        // drmType as a third name for the scheme.
        QTest::newRow("widevine, license URL kept untrimmed") << R"({"drmType":"widevine","licenseUrl":" x "})" << std::optional(widevine(" x "));
        // The first name holding a value decides: playready is not supported, and type is not
        // tried after it.
        QTest::newRow("scheme outranks type") << R"({"scheme":"playready","type":"widevine","licenseUrl":"https://l"})" << none;
        QTest::newRow("null scheme is skipped") << R"({"scheme":null,"type":"widevine","licenseUrl":"https://l"})" << std::optional(widevine("https://l"));
        // The name is matched without trimming, though case is ignored.
        QTest::newRow("scheme with a blank is unknown") << R"({"scheme":" widevine","licenseUrl":"https://l"})" << none;
        QTest::newRow("no scheme at all") << R"({"licenseUrl":"https://l"})" << none;
        QTest::newRow("not an object") << R"("widevine")" << none;
        QTest::newRow("null") << "null" << none;

        QTest::newRow("clearkey from keys") << R"({"scheme":"ClearKey","keys":"00112233445566778899aabbccddeeff:ffeeddccbbaa99887766554433221100"})" << std::optional(clearkey(lic));
        QTest::newRow("clearkey: null keys, clearKeys used") << R"({"type":"clearkey","keys":null,"clearKeys":"00112233445566778899aabbccddeeff:ffeeddccbbaa99887766554433221100","headers":{"A":1}})" << std::optional(clearkey(lic, {{"A", "1"}}));
        // The text splits at commas into 0011:22:33 with two colons, aabb with none, and empty
        // pieces. No piece is a pair, so there is no configuration at all.
        QTest::newRow("clearkey: no valid pair, treated as clear") << R"({"type":"clearkey","keys":"0011:22:33,aabb,,"})" << none;
        QTest::newRow("clearkey: no keys") << R"({"type":"clearkey"})" << none;
        QTest::newRow("clearkey: blank keys") << R"({"type":"clearkey","keys":"   "})" << none;
        // clang-format on
    }
    void drmConfig() {
        QFETCH(QString, json);
        QFETCH(std::optional<DrmConfig>, expected);
        QCOMPARE(readDrmConfig(Json::parse(json.toStdString())), expected);
    }

    void clearKeyLicense_data() {
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QString>("expected");                       // empty: nothing
        const QString kid2 = QStringLiteral("ASNFZ4mrze8BI0VniavN"); // 15 bytes

        // clang-format off
        QTest::newRow("one pair") << "00112233445566778899aabbccddeeff:ffeeddccbbaa99887766554433221100" << licenseOf({{kKid, kKey}});
        QTest::newRow("upper case, dashes, braces and blanks") << " {00112233-4455-6677-8899-AABBCCDDEEFF} : FFEEDDCCBBAA99887766554433221100 " << licenseOf({{kKid, kKey}});
        QTest::newRow("three pieces, one without colon, order kept") << "ffeeddccbbaa99887766554433221100:00112233445566778899aabbccddeeff,abcd," "00112233445566778899aabbccddeeff:ffeeddccbbaa99887766554433221100" << licenseOf({{kKey, kKid}, {kKid, kKey}});
        // Hex digits are taken two at a time and the odd last one is dropped: 31 digits give 15
        // bytes, which are 20 characters of base64.
        QTest::newRow("31 digits give 15 bytes") << "0123456789abcdef0123456789abcde:0123456789abcdef0123456789abcde" << licenseOf({{kid2, kid2}});
        // zz holds no hex digit, so the kid becomes empty text, yet the pair stays because it has
        // exactly one colon.
        QTest::newRow("half without digits gives empty text") << "zz:00112233445566778899aabbccddeeff" << licenseOf({{"", kKid}});
        QTest::newRow("duplicates stay") << "00:11,00:11" << licenseOf({{"AA", "EQ"}, {"AA", "EQ"}});
        QTest::newRow("two colons, no colon, empty piece") << "a:b:c,abc,," << QString();
        QTest::newRow("empty") << "" << QString();
        // clang-format on
    }
    void clearKeyLicense() {
        QFETCH(QString, keys);
        QFETCH(QString, expected);
        const auto license = buildClearKeyLicense(Json(keys.toStdString()));
        // No license is compared as empty text, which is how the table writes it.
        QCOMPARE(license.value_or(QString()), expected);
        if (license) {
            QVERIFY(!license->contains(QLatin1Char(' ')) && !license->contains(QLatin1Char('\n')));
            QVERIFY(!license->contains(QLatin1Char('=')));
            const Json doc = Json::parse(license->toStdString());
            // Looks at the first and last member after parsing, so nothing may come before keys or
            // after type.
            QCOMPARE(doc.begin().key(), std::string("keys"));
            QCOMPARE((--doc.end()).key(), std::string("type"));
        }
    }

    void clearKeyLicenseOfNonText() {
        QVERIFY(!buildClearKeyLicense(nullptr));
        QVERIFY(!buildClearKeyLicense(Json()));
        // A 16-byte key gives 22 characters.
        const auto license =
            buildClearKeyLicense(Json("00112233445566778899aabbccddeeff:00112233445566778899aabbccddeeff"));
        QVERIFY(license);
        // 128 bits at 6 bits a character take 22 characters once the padding is left off.
        QCOMPARE(Json::parse(license->toStdString())["keys"][0]["k"].get<std::string>().size(), size_t(22));
    }

    void engineSetting() {
        QVERIFY(!engineDrmSetting(std::nullopt));
        const HeaderMap h{{"X-Token", "t"}};
        QCOMPARE(engineDrmSetting(widevine("https://l", h)),
                 std::optional(EngineDrmSetting{PlaybackDrmType::Widevine, "https://l", QString(), h}));
        QCOMPARE(engineDrmSetting(clearkey("{}", h)),
                 std::optional(EngineDrmSetting{PlaybackDrmType::Clearkey, QString(), "{}", h}));
        // A configuration that lacks what its scheme needs, the license URL or the license text,
        // gives no setting, even though the struct itself can be built that way.
        QVERIFY(!engineDrmSetting(widevine("")));
        QVERIFY(!engineDrmSetting(clearkey("")));
    }

    void copyKeepsDrmAndLive() {
        PlaybackSource s{"https://a", {{"A", "1"}}, widevine("https://l"), true};
        const auto urlOnly = s.copyWith("https://b");
        QCOMPARE(urlOnly.url, QStringLiteral("https://b"));
        QCOMPARE(urlOnly.headers, s.headers);
        QCOMPARE(urlOnly.drm, s.drm);
        QVERIFY(urlOnly.isLive);
        // An empty map that is passed replaces the headers; they are kept only when the argument
        // is left out.
        QCOMPARE(s.copyWith("https://c", HeaderMap{}).headers, HeaderMap{});
    }
};

// Runs with a QCoreApplication, so no display is needed. The moc include below belongs to the
// Q_OBJECT class defined in this source file.
QTEST_GUILESS_MAIN(TestPlaybackSource)
#include "tst_playbacksource.moc"
