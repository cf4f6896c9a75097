#include "core/StorageCipher.h"
#include "net/support/MemoryTransport.h"
#include "playback/StreamResolver.h"
#include "support/Await.h"

#include <QTest>

using namespace kivo;
using namespace kivo::playback;
using catalog::MediaKind;

namespace {

const QString kContentPath = QStringLiteral("/api/v1/content/get-stream-url");
const QString kAdultPath = QStringLiteral("/api/v1/x-content/get-stream-url");

// The transport's responder captures this, so a Fixture must stay where it was built: a copy or a
// moved one would still answer from the first object's map. Tests keep it as a local for that
// reason.
struct Fixture {
    std::shared_ptr<test::MemoryTransport> transport = std::make_shared<test::MemoryTransport>();
    QMap<QString, net::HttpResponse> answers; // by path; unknown paths: 404
    std::shared_ptr<StreamResolver> resolver;

    Fixture() {
        // The map is read when a request arrives, not when the fixture is built, so answers may be
        // added after construction.
        transport->respond = [this](const net::HttpRequest &request) {
            return answers.value(request.url.path(),
                                 net::HttpResponse{404, R"({"message":"Not here"})", "application/json"});
        };
        auto settings = net::ApiSettings::fromBuild();
        settings.baseUrl = QStringLiteral("https://api.kivo.test");
        net::ApiOptions options;
        options.transport = transport;
        resolver = std::make_shared<StreamResolver>(std::make_shared<net::ApiClient>(nullptr, settings, options));
    }
    // Keeps the order of the requests, which is what shows the path tried first and whether a
    // second was tried. Requests to other endpoints are left out.
    QStringList postedPaths() const {
        QStringList paths;
        for (const auto &r : transport->requests)
            if (r.url.path().endsWith(QLatin1String("get-stream-url")))
                paths << r.url.path();
        return paths;
    }
    static net::HttpResponse json(const QByteArray &body, int status = 200) {
        return net::HttpResponse{status, body, "application/json"};
    }
};

catalog::VideoSource source(QString provider, QString urlOrKey) {
    catalog::VideoSource s;
    s.provider = std::move(provider);
    s.urlOrKey = std::move(urlOrKey);
    return s;
}

// The cipher yields base64 while the stream text is expected in hex, so the same bytes are written
// out again. It uses the shared cipher, as decryptStreamText must when called without one, or the
// round trip would fail.
QString hexCipher(const QString &plain) {
    const auto cipher = core::StorageCipher::shared();
    const auto b64 = cipher->encrypt(plain).value();
    return QString::fromLatin1(QByteArray::fromBase64(b64.toLatin1()).toHex());
}

} // namespace

// Cases that need the API build their own Fixture, so neither answers nor recorded requests carry
// over from one slot to the next.
class StreamResolverTest : public QObject {
    Q_OBJECT
private slots:
    void httpUrls_data();
    void httpUrls();
    void headerSuffix();
    void directSourcesNeedNoRequest();
    void pathsForRegularAndAdult();
    void errorPrecedence();
    void responseShapes();
    void encryptedUrls();
    void liveFeeds();
};

void StreamResolverTest::httpUrls_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("http");
    // clang-format off
    QTest::newRow("https") << "https://cdn.kivo.test/a.m3u8" << true;
    QTest::newRow("HTTP upper, blanks") << "  HTTP://x/y " << true;
    QTest::newRow("ftp") << "ftp://x/y" << false;
    QTest::newRow("no scheme") << "cdn.kivo.test/a.m3u8" << false;
    QTest::newRow("empty") << "" << false;
    // Hex text has no scheme, so an encrypted URL that was not decrypted fails this check.
    QTest::newRow("hex") << "9f86d081884c7d65" << false;
    // clang-format on
}

void StreamResolverTest::httpUrls() {
    QFETCH(QString, text);
    QTEST(isHttpUrl(text), "http");
}

void StreamResolverTest::headerSuffix() {
    // Known names get their usual spelling and a part splits at its first "=", so "X-Token=c=d"
    // gives the value "c=d". Parts lacking a name, a value or the "=" ("=x", "y=", "z") are
    // dropped. Header keys differ by case, so the earlier "referer" stays beside the new
    // "Referer".
    PlaybackSource in;
    in.url = QStringLiteral("  https://cdn.kivo.test/a.m3u8 |referer=a|USER-AGENT=b|X-Token=c=d|=x|y=|z");
    in.headers.insert(QStringLiteral("referer"), QStringLiteral("old"));
    const auto out = normalizeSource(in);
    QCOMPARE(out.url, QStringLiteral("https://cdn.kivo.test/a.m3u8"));
    HeaderMap expected{{QStringLiteral("referer"), QStringLiteral("old")},
                       {QStringLiteral("Referer"), QStringLiteral("a")},
                       {QStringLiteral("User-Agent"), QStringLiteral("b")},
                       {QStringLiteral("X-Token"), QStringLiteral("c=d")}};
    QCOMPARE(out.headers, expected);
}

void StreamResolverTest::directSourcesNeedNoRequest() {
    Fixture f;
    // The provider name matches in any case.
    const auto a = test::await(
        f.resolver->resolveSource(source("DiReCt", "https://cdn.kivo.test/m.mp4"), false, MediaKind::Movie));
    QCOMPARE(a.url, QStringLiteral("https://cdn.kivo.test/m.mp4"));
    QVERIFY(a.headers.isEmpty());
    QVERIFY(!a.isLive);
    const auto b = test::await(f.resolver->resolveSource(
        source("direct", "  https://cdn.kivo.test/m.mp4 |Referer=https://kivo.test/?a=1"), false, MediaKind::Movie));
    QCOMPARE(b.url, QStringLiteral("https://cdn.kivo.test/m.mp4"));
    QCOMPARE(b.headers, (HeaderMap{{QStringLiteral("Referer"), QStringLiteral("https://kivo.test/?a=1")}}));
    QVERIFY(f.postedPaths().isEmpty());
}

void StreamResolverTest::pathsForRegularAndAdult() {
    Fixture f;
    f.answers[kContentPath] =
        Fixture::json(R"({"streamUrl":"https://cdn/r.m3u8","headers":{"Referer":"https://kivo"}})");
    const auto regular = test::await(f.resolver->resolveSource(source("vidhost", "key-1"), false, MediaKind::Movie));
    QCOMPARE(regular.url, QStringLiteral("https://cdn/r.m3u8"));
    QCOMPARE(f.postedPaths(), QStringList{kContentPath});
    // The key goes as stored, untrimmed.
    QCOMPARE(f.transport->requestsTo(kContentPath).first().body, QByteArray(R"({"encryptedKey":"key-1"})"));

    Fixture adult;
    adult.answers[kAdultPath] = Fixture::json(R"({"url":"https://cdn/x.m3u8"})");
    // The kind alone selects the adult path here, since the flag is false.
    test::await(adult.resolver->resolveSource(source("vidhost", " k "), false, MediaKind::XMovie));
    QCOMPARE(adult.postedPaths(), QStringList{kAdultPath}); // second path skipped
    QCOMPARE(adult.transport->requestsTo(kAdultPath).first().body, QByteArray(R"({"encryptedKey":" k "})"));

    // With the flag set on an ordinary kind, the adult path is tried first; it has no answer here,
    // so its 404 sends the resolver on to the regular path.
    Fixture flagged;
    flagged.answers[kContentPath] = Fixture::json(R"({"url":"https://cdn/y.m3u8"})");
    test::await(flagged.resolver->resolveSource(source("vidhost", "k"), true, MediaKind::Series));
    QCOMPARE(flagged.postedPaths(), (QStringList{kAdultPath, kContentPath}));
}

void StreamResolverTest::errorPrecedence() {
    // Shape problem first, HTTP error second: the HTTP error wins.
    Fixture a;
    a.answers[kAdultPath] = Fixture::json(R"({"title":"no url"})");
    a.answers[kContentPath] = Fixture::json(R"({"message":"Stream gone"})", 410);
    try {
        test::await(a.resolver->fetchStreamUrl(QStringLiteral("k"), true, MediaKind::Movie));
        // Without this, a call that returned normally would pass the test unnoticed.
        QFAIL("no error");
    } catch (const net::ApiException &e) {
        QCOMPARE(e.message(), QStringLiteral("Stream gone"));
        QCOMPARE(e.statusCode(), std::optional<int>(410));
    }
    // Invalid URL first, non-object second: the first problem is reported.
    Fixture b;
    b.answers[kAdultPath] = Fixture::json(R"({"streamUrl":"rtmp://live/x"})");
    b.answers[kContentPath] = Fixture::json(R"("just text")");
    try {
        test::await(b.resolver->fetchStreamUrl(QStringLiteral("k"), true, MediaKind::Movie));
        QFAIL("no error");
    } catch (const net::ApiException &e) {
        QCOMPARE(e.message(), QStringLiteral("Stream URL is invalid"));
        // The request itself succeeded, so there is no HTTP status to report; the exception
        // carries the offending body instead.
        QVERIFY(!e.statusCode());
        QCOMPARE(e.body().value().value("streamUrl", std::string()), std::string("rtmp://live/x"));
    }
    // Nothing at all: the generic message.
    Fixture c;
    c.answers[kContentPath] = net::HttpResponse{204, "", ""};
    try {
        test::await(c.resolver->fetchStreamUrl(QStringLiteral("k"), false, MediaKind::Movie));
        QFAIL("no error");
    } catch (const net::ApiException &e) {
        QCOMPARE(e.message(), QStringLiteral("Unable to resolve stream URL"));
    }
}

void StreamResolverTest::responseShapes() {
    const auto read = [](const char *text) { return readStreamResponse(Json::parse(text)); };
    // A null streamUrl counts as missing and lets url take over, but one of the wrong type is an
    // error even with a good url beside it.
    const char *nullFirst = R"({"streamUrl":null,"url":"https://a"})";
    const char *numberFirst = R"({"streamUrl":5,"url":"https://a"})";
    const char *blank = R"({"url":"  "})";
    QCOMPARE(read(nullFirst).url, QStringLiteral("https://a"));
    QVERIFY_THROWS_EXCEPTION(net::ApiException, read(numberFirst));
    QVERIFY_THROWS_EXCEPTION(net::ApiException, read("{}"));
    // A blank URL passes here (the URL check fails it later).
    QCOMPARE(read(blank).url, QStringLiteral("  "));

    // The inner and outer levels merge by different rules: for headers the inner value wins (B
    // becomes "inner", A survives from the top), while for DRM the outer entry wins.
    const auto nested = read(R"({"headers":{"A":"top","B":"top"},
        "drm":{"type":"widevine","licenseUrl":"https://lic/top"},
        "source":{"url":"https://n","headers":{"B":"inner","C":"inner"},
                  "drm":{"type":"widevine","licenseUrl":"https://lic/inner"}}})");
    QCOMPARE(nested.url, QStringLiteral("https://n"));
    QCOMPARE(nested.headers, (HeaderMap{{"A", "top"}, {"B", "inner"}, {"C", "inner"}}));
    QVERIFY(nested.drm);
    QCOMPARE(nested.drm->licenseUrl, QStringLiteral("https://lic/top"));

    // streamUrl may itself be an object. With no DRM at the top, the inner one is used, here under
    // its other name, drmConfig.
    const auto innerDrm = read(R"({"streamUrl":{"streamUrl":"https://n2",
        "drmConfig":{"type":"widevine","licenseUrl":"https://lic/inner"}}})");
    QVERIFY(innerDrm.drm);
    QCOMPARE(innerDrm.drm->licenseUrl, QStringLiteral("https://lic/inner"));
}

void StreamResolverTest::encryptedUrls() {
    const QString url = QStringLiteral("https://cdn.kivo.test/secret.m3u8|Referer=https://kivo.test/");
    const QString hex = hexCipher(url);
    QCOMPARE(decryptStreamText(hex), url);
    // One digit short: left as it was.
    QCOMPARE(decryptStreamText(hex.left(hex.size() - 1)), hex.left(hex.size() - 1));
    // No cipher (empty storage key): never decrypted.
    QCOMPARE(decryptStreamText(hex, nullptr), hex);
    QCOMPARE(core::StorageCipher::create(QString(), QStringLiteral("iv")), nullptr);

    Fixture f;
    // The header suffix lies inside the encrypted text, so decryption has to come before the
    // suffix is split off; otherwise the Referer would be lost.
    f.answers[kContentPath] = Fixture::json(QStringLiteral(R"({"streamUrl":"%1"})").arg(hex).toUtf8());
    const auto resolved = test::await(f.resolver->resolveSource(source("vidhost", "k"), false, MediaKind::Movie));
    QCOMPARE(resolved.url, QStringLiteral("https://cdn.kivo.test/secret.m3u8"));
    QCOMPARE(resolved.headers.value(QStringLiteral("Referer")), QStringLiteral("https://kivo.test/"));

    Fixture g;
    // The damaged hex passes through decryption unchanged and is then stopped by the URL check, so
    // the caller gets an error and not an unplayable source.
    g.answers[kContentPath] =
        Fixture::json(QStringLiteral(R"({"streamUrl":"%1"})").arg(hex.left(hex.size() - 1)).toUtf8());
    try {
        test::await(g.resolver->resolveSource(source("vidhost", "k"), false, MediaKind::Movie));
        QFAIL("no error");
    } catch (const net::ApiException &e) {
        QCOMPARE(e.message(), QStringLiteral("Stream URL is invalid"));
    }
}

void StreamResolverTest::liveFeeds() {
    std::vector<catalog::StreamingLink> links(3);
    for (int i = 0; i < 3; ++i)
        links[std::size_t(i)].url = QStringLiteral("https://live/%1.m3u8").arg(i);
    links[0].drmKeys = Json::parse(R"({"type":"widevine","licenseUrl":"https://lic"})");
    // An index out of range is clamped to the list: with three links, 7 picks the last (2) and -1
    // picks the first (0).
    QCOMPARE(sourceForLiveFeed(links, std::nullopt, 7)->url, QStringLiteral("https://live/2.m3u8"));
    const auto first = sourceForLiveFeed(links, std::nullopt, -1);
    QCOMPARE(first->url, QStringLiteral("https://live/0.m3u8"));
    QVERIFY(first->isLive);
    QVERIFY(first->drm);
    // The fallback serves when there are no links, and its header suffix is split off as for other
    // sources.
    QCOMPARE(sourceForLiveFeed({}, QStringLiteral("https://fallback|Referer=r"), 0)->headers.value("Referer"),
             QStringLiteral("r"));
    QVERIFY(!sourceForLiveFeed({}, std::nullopt, 0));
    // An empty fallback counts as none.
    QVERIFY(!sourceForLiveFeed({}, QString(), 0));
}

// No window is needed, but the tests still get a core application, whose event loop asynchronous
// work can run on.
QTEST_GUILESS_MAIN(StreamResolverTest)
#include "tst_stream_resolver.moc"
