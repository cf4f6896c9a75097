// ApiClient against an in-memory transport: the exact requests it sends, the
// URL and signing rules, response decoding and failure mapping.

#include "account/PreferenceStore.h"
#include "account/SecureStore.h"
#include "account/StorageKeys.h"
#include "net/ApiClient.h"
#include "net/support/MemoryTransport.h"
#include "support/Await.h"
#include "support/FakePlatform.h"

#include <kivo/BuildConfig.h>

#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <openssl/evp.h>
#include <openssl/hmac.h>

using namespace kivo;
using namespace kivo::net;
using namespace std::chrono_literals;
using kivo::test::await;

namespace {

// The HMAC key is the UTF-8 bytes of this text as it stands. It is not decoded from hex first, and
// hmacHex() receives the same bytes through kSecret.toUtf8().
const QString kSecret = QStringLiteral("9f21f726023cbb0f887c10997111b9cfa3e0965db8e6d76ada5633ae080e0de9");
// The x-content-sha256 value expected when a request has no body, as with the signed GET and
// DELETE below.
const QByteArray kEmptySha256 = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";

// A keychain whose removals wait until released.
class SlowKeychain : public test::FakeSecureStorage {
public:
    // Read once, when a removal starts. Clearing it lets later removals through but does not wake
    // one that already waits; that takes gate.released().
    bool holdRemoves = false;
    test::TransportGate gate;
    QCoro::Task<> remove(QString key) override {
        // The signal wakes the removals waiting at that moment. One that starts afterwards with
        // holdRemoves still set waits for the next emission, so a test can let removals that
        // follow one another finish one at a time.
        if (holdRemoves)
            co_await qCoro(&gate, &test::TransportGate::released);
        // The entry goes after the wait, so a test can still find it in `entries` while the
        // removal is held.
        entries.remove(key);
    }
};

// The token is the part tests vary, to tell by the Authorization header which session a request
// used. Refresh token and user are the same in every sample.
account::StoredSession sampleSession(QString token = QStringLiteral("token-1")) {
    account::UserProfile user;
    user.id = QStringLiteral("u1");
    user.email = QStringLiteral("ada@kivo.tv");
    return account::StoredSession{std::move(token), QStringLiteral("refresh-1"), user};
}

// Starts from the build's settings and replaces just the three values that tests vary. The API key
// is empty unless a test passes one, so the default requests carry no x-api-key.
ApiSettings settingsFor(QString baseUrl = QStringLiteral("https://api.kivo.test"), QString secret = kSecret,
                        QString apiKey = {}) {
    ApiSettings settings = ApiSettings::fromBuild();
    settings.baseUrl = std::move(baseUrl);
    settings.clientSecret = std::move(secret);
    settings.apiKey = std::move(apiKey);
    return settings;
}

struct Fixture {
    // The function from clock.clock() points back at this object, so the clock has to outlive the
    // client. Members are destroyed in reverse order: declared first, it goes after `api`. Copying
    // a Fixture would leave the copy's client reading the original's clock.
    test::FakeClock clock;
    std::shared_ptr<test::MemoryTransport> transport = std::make_shared<test::MemoryTransport>();
    std::shared_ptr<PinSet> pins = std::make_shared<PinSet>(QStringList{QString(64, u'a')}, QStringList{});
    // Kept as a field, like prefsFile, so that tests can look at and change what lies behind the
    // store without going through it.
    std::shared_ptr<SlowKeychain> keychain = std::make_shared<SlowKeychain>();
    std::shared_ptr<test::FakePreferences> prefsFile = std::make_shared<test::FakePreferences>();
    std::shared_ptr<account::SecureStore> store;
    std::shared_ptr<ApiClient> api;

    // The timeout runs in real time, not on the fake clock. The default of 25 s is far longer than
    // an in-memory answer takes; time-out tests pass a short one.
    explicit Fixture(ApiSettings settings = settingsFor(), std::chrono::milliseconds timeout = 25s) {
        // Pins fresh, so that requests go out alone.
        pins->replace(pins->certPins(), pins->spkiPins(), clock.now);
        // One store over two places: the keychain fake and the preferences fake. Tests on erasing
        // a session check both.
        store = std::make_shared<account::SecureStore>(keychain, std::make_shared<account::PreferenceStore>(prefsFile));
        api = std::make_shared<ApiClient>(store, std::move(settings),
                                          ApiOptions{transport, pins, clock.clock(), timeout});
    }

    void answer(int status, QByteArray body, QByteArray contentType = "application/json") {
        // Captures by value, since the function is called long after answer() has returned. It
        // serves all later requests until it is replaced. A held request gets the answer in force
        // when it is released, because the transport calls `respond` after the wait.
        transport->respond = [=](const HttpRequest &) { return HttpResponse{status, body, contentType}; };
    }
    // Needs at least one recorded request. The reference points into the transport's list, so
    // finish with it before sending another request, which may move the elements.
    const HttpRequest &last() const { return transport->requests.last(); }
};

// "Name: value" lines, in order, for readable comparisons.
QStringList headerLines(const HttpHeaders &headers) {
    // Order and repeated names survive, so comparing two such lists also checks the order in which
    // the headers are sent.
    QStringList lines;
    for (const auto &[name, value] : headers)
        lines << QString::fromUtf8(name + ": " + value);
    return lines;
}

QList<QByteArray> headerNames(const HttpRequest &request) {
    QList<QByteArray> names;
    for (const auto &header : request.headers)
        names << header.first;
    return names;
}

// Computes the signature with OpenSSL directly instead of calling the client's own code, so that
// an error there cannot cancel itself out. SHA-256 gives 32 bytes, hence 64 lower-case hex digits.
QByteArray hmacHex(const QByteArray &key, const QByteArray &text) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    HMAC(EVP_sha256(), key.constData(), int(key.size()), reinterpret_cast<const unsigned char *>(text.constData()),
         size_t(text.size()), digest, &length);
    return QByteArray(reinterpret_cast<const char *>(digest), int(length)).toHex();
}

std::optional<Json> jsonOf(const QByteArray &text) {
    if (text == "<none>")
        return std::nullopt;
    return Json::parse(text.toStdString());
}

} // namespace

// The object holds no state: tests that need a client build their own, so they do not depend on
// the order of the slots. Qt Test calls a slot ending in _data to fill the rows for the test of
// the same name and does not run it as a test.
class ApiClientTest : public QObject {
    Q_OBJECT
private slots:
    void shippedVersionHeaders();
    void signedGetExactRequest();
    void unsignedLoginPostExactRequest();
    void signingPrefixRule_data();
    void signingPrefixRule();
    void requestUrls_data();
    void requestUrls();
    void baseUrlValidation_data();
    void baseUrlValidation();
    void missingSecretFailsOnlySignedPaths();
    void apiKeyOnlyForItsPaths();
    void authorizationFromHeldOrStoredSession();
    void responses_data();
    void responses();
    void malformedUtf8IsADecodingError();
    void unauthorizedErasesStoredSessionWithoutWaiting_data();
    void unauthorizedErasesStoredSessionWithoutWaiting();
    void rejectedSessionStaysErased_data();
    void rejectedSessionStaysErased();
    void transportFailures();
    void timeoutIgnoresLateResult();
    void timedOutRequestLeavesNothingRunning();
    void exceptionTextForm();
};

// The expected values are written out on purpose. A new version has to be entered here and in the
// header lists of the two exact-request tests below.
void ApiClientTest::shippedVersionHeaders() {
    // The version the client reports and compares with announced updates.
    QCOMPARE(QString::fromUtf8(build::appVersion), QStringLiteral("6.0.5"));
    QCOMPARE(build::appVersionCode, 7LL);
    QCOMPARE(QString::fromUtf8(build::appBuild), QStringLiteral("7"));
}

void ApiClientTest::signedGetExactRequest() {
    Fixture f;
    await(f.store->saveSession(sampleSession()));
    // Each clock read advances it by 1 µs. The pin check reads it first, then
    // the timestamp is read at the last microsecond of a second; the nonce's
    // read comes after it and so lies in the next second.
    f.clock.now = std::chrono::microseconds(1'700'000'000'999'998);
    // The reads return ...999998 for the pin check, ...999999 for the timestamp and
    // 1700000001000000 for the nonce. One more or one fewer clock read before signing shifts these
    // values and fails the test.
    f.clock.step = 1us;
    f.answer(200, R"({"sections":[]})");

    const ApiBody body = await(f.api->get(QStringLiteral("/api/v1/home"), true));
    QVERIFY(body.has_value());
    QCOMPARE(body->dump(), std::string(R"({"sections":[]})"));

    // Exactly one: the pins were marked fresh in Fixture and the clock moves by just a few
    // microseconds, so no pin request is added.
    QCOMPARE(f.transport->requests.size(), 1);
    const HttpRequest &request = f.last();
    QCOMPARE(request.method, QByteArray("GET"));
    QCOMPARE(request.url.toString(), QStringLiteral("https://api.kivo.test/api/v1/home"));
    QVERIFY(request.body.isEmpty());

    // Whole seconds, cut and not rounded: 1700000000.999999 s gives 1700000000.
    const QByteArray timestamp = "1700000000";
    // A fixed prefix followed by the clock's microseconds, here from the read after the
    // timestamp's.
    const QByteArray nonce = "kivopro-nonce-1700000001000000";
    // The signed text is the timestamp, a dot and the nonce, so here
    // "1700000000.kivopro-nonce-1700000001000000". The list is in sending order, with the version
    // headers before the signing headers and Authorization last.
    const HttpHeaders expected = {
        {"Accept", "application/json"},
        {"Content-Type", "application/json; charset=UTF-8"},
        {"x-app-version", "6.0.5"},
        {"x-app-version-code", "7"},
        {"x-timestamp", timestamp},
        {"x-nonce", nonce},
        {"x-signature", hmacHex(kSecret.toUtf8(), timestamp + "." + nonce)},
        {"x-signature-ver", "1"},
        {"x-content-sha256", kEmptySha256},
        {"x-path", "/api/v1/home"},
        {"Authorization", "Bearer token-1"},
    };
    QCOMPARE(headerLines(request.headers), headerLines(expected));
}

void ApiClientTest::unsignedLoginPostExactRequest() {
    Fixture f;
    // Without a saved session the missing Authorization header below would prove nothing.
    await(f.store->saveSession(sampleSession()));
    f.answer(200, R"({"token":"t"})");

    Json body = Json::object();
    body["email"] = "ada@kivo.tv";
    body["password"] = "p\u00e4ss";
    await(f.api->post(QStringLiteral("/api/v1/auth/login"), body));

    const HttpRequest &request = f.last();
    QCOMPARE(request.method, QByteArray("POST"));
    QCOMPARE(request.url.toString(), QStringLiteral("https://api.kivo.test/api/v1/auth/login"));
    QCOMPARE(request.body, QByteArray("{\"email\":\"ada@kivo.tv\",\"password\":\"p\xc3\xa4ss\"}"));
    // Not signed, and not authenticated although a session is held.
    const HttpHeaders expected = {
        {"Accept", "application/json"},
        {"Content-Type", "application/json; charset=UTF-8"},
        {"x-app-version", "6.0.5"},
        {"x-app-version-code", "7"},
    };
    QCOMPARE(headerLines(request.headers), headerLines(expected));

    // A signed POST hashes its JSON text.
    await(f.api->post(QStringLiteral("/api/v1/user/watch-later"), body, true));
    // Hashes the bytes that were actually sent, so the header has to match the body as written on
    // the wire and not some other rendering of the same JSON.
    QCOMPARE(f.last().header("x-content-sha256"),
             QCryptographicHash::hash(f.last().body, QCryptographicHash::Sha256).toHex());
    QCOMPARE(f.last().header("Authorization"), QByteArray("Bearer token-1"));
}

// The rows fix two rules. A path is signed when it lies under /api/v1/ and does not begin with one
// of the exempt prefixes, and x-path carries the path with a leading slash and without its query.
void ApiClientTest::signingPrefixRule_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("xPath"); // empty: not signed

    // clang-format off
    QTest::newRow("auth path") << "/api/v1/auth/login" << QByteArray();
    // Exempt prefixes are compared as plain text, with no check for a segment end. "/api/v1/authx"
    // therefore counts as an auth path, just as "/api/v1/configuration" counts as a config path.
    QTest::newRow("auth prefix without boundary") << "/api/v1/authx" << QByteArray();
    QTest::newRow("contact") << "/api/v1/contact-us" << QByteArray();
    QTest::newRow("config prefix") << "/api/v1/configuration" << QByteArray();
    QTest::newRow("pins") << "/api/v1/config/pins" << QByteArray();
    QTest::newRow("other version") << "/api/v2/home" << QByteArray();
    // The slash after v1 belongs to the prefix, so the bare "/api/v1" falls outside it.
    QTest::newRow("no trailing slash") << "/api/v1" << QByteArray();
    QTest::newRow("bootstrap") << "/api/v1/bootstrap" << QByteArray("/api/v1/bootstrap");
    QTest::newRow("no leading slash") << "api/v1/home" << QByteArray("/api/v1/home");
    QTest::newRow("query not signed") << "/api/v1/movies?page=2" << QByteArray("/api/v1/movies");
    // The space stays as it is in x-path; only the part from the "?" on is dropped.
    QTest::newRow("unparseable path cut at ?") << "/api/v1/search/a b?q=1" << QByteArray("/api/v1/search/a b");
    // clang-format on
}

void ApiClientTest::signingPrefixRule() {
    QFETCH(QString, path);
    QFETCH(QByteArray, xPath);
    Fixture f;
    // Sent without asking for authentication, which shows that signing depends on the path and not
    // on that argument.
    await(f.api->get(path));
    const HttpRequest &request = f.last();
    // An empty and a null QByteArray compare equal, so this line alone does not prove that the
    // header is absent. The loop below tests the other signing headers with isNull(), which does
    // tell the two apart.
    QCOMPARE(request.header("x-path"), xPath);
    for (const char *name : {"x-timestamp", "x-nonce", "x-signature", "x-signature-ver", "x-content-sha256"})
        QCOMPARE(request.header(name).isNull(), xPath.isEmpty());
}

void ApiClientTest::requestUrls_data() {
    QTest::addColumn<QString>("baseUrl");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QVariantList>("query"); // alternating key, value
    QTest::addColumn<QString>("url");

    const QString base = QStringLiteral("https://api.kivo.test");
    // clang-format off
    QTest::newRow("plain") << base << "/api/v1/home" << QVariantList() << base + "/api/v1/home";
    // Base and path are joined by exactly one slash, whether both, one or neither of them brings
    // it.
    QTest::newRow("base with slash") << base + "/" << "/api/v1/home" << QVariantList() << base + "/api/v1/home";
    QTest::newRow("path without slash") << base + "/" << "api/v1/home" << QVariantList() << base + "/api/v1/home";
    QTest::newRow("base with path") << base + "/svc/" << "/api/v1/home" << QVariantList() << base + "/svc/api/v1/home";
    // Nothing is appended, not even a slash.
    QTest::newRow("empty path") << base << "" << QVariantList() << base;
    QTest::newRow("query values as text") << base << "/api/v1/movies" << QVariantList{"page", 2, "limit", 20, "adult", true} << base + "/api/v1/movies?page=2&limit=20&adult=true";
    // An invalid QVariant means "no value": the key is left out, not sent with empty text.
    QTest::newRow("absent value dropped") << base << "/api/v1/movies" << QVariantList{"page", QVariant(), "limit", 20} << base + "/api/v1/movies?limit=20";
    QTest::newRow("only absent value: no query") << base << "/api/v1/search/all" << QVariantList{"query", QVariant()} << base + "/api/v1/search/all";
    // A non-empty map replaces the path's own query as a whole. The separators inside a value are
    // escaped, and "+" becomes %2B because many servers read a bare "+" as a space.
    QTest::newRow("map replaces path query") << base << "/api/v1/search/all?query=old" << QVariantList{"query", "a b&c=d+e"} << base + "/api/v1/search/all?query=a%20b%26c%3Dd%2Be";
    QTest::newRow("path query kept without map") << base << "/api/v1/movies?page=1" << QVariantList() << base + "/api/v1/movies?page=1";
    // clang-format on
}

void ApiClientTest::requestUrls() {
    QFETCH(QString, baseUrl);
    QFETCH(QString, path);
    QFETCH(QVariantList, query);
    QFETCH(QString, url);
    Fixture f(settingsFor(baseUrl));
    QueryMap map;
    // Walks the list in pairs, so i = 0, 2, 4 and so on are keys. The value stays a QVariant, as
    // turning it into text here would make an absent value look like an empty one.
    for (qsizetype i = 0; i + 1 < query.size(); i += 2)
        map.emplace_back(query[i].toString(), query[i + 1]);
    await(f.api->get(path, false, map));
    // FullyEncoded keeps escapes such as %20 visible; the default form of toString() would show
    // them decoded.
    QCOMPARE(f.last().url.toString(QUrl::FullyEncoded), url);
}

// Accepted URLs come back trimmed, with scheme and host in lower case, while port and trailing
// slash stay. Error texts quote the configured value unchanged.
void ApiClientTest::baseUrlValidation_data() {
    QTest::addColumn<QString>("configured");
    QTest::addColumn<QString>("result"); // normalised URL or the error text

    // clang-format off
    QTest::newRow("trimmed and normalised") << " https://API.Kivo.test:8443/ " << "https://api.kivo.test:8443/";
    QTest::newRow("upper-case scheme") << "HTTPS://api.kivo.test" << "https://api.kivo.test";
    QTest::newRow("http") << "http://api.kivo.test" << "API base URL must use HTTPS. Received \"http://api.kivo.test\".";
    QTest::newRow("other scheme") << "ftp://api.kivo.test" << "API base URL must use HTTPS. Received \"ftp://api.kivo.test\".";
    // Without a scheme the text is an invalid URL, not one with the wrong scheme, so the message
    // differs from that of the http and ftp rows.
    QTest::newRow("no scheme") << "api.kivo.test" << "Invalid API base URL \"api.kivo.test\".";
    QTest::newRow("no host") << "https://" << "Invalid API base URL \"https://\".";
    QTest::newRow("empty") << "" << "Invalid API base URL \"\".";
    QTest::newRow("unparseable") << "https://api kivo.test" << "Invalid API base URL \"https://api kivo.test\".";
    // clang-format on
}

void ApiClientTest::baseUrlValidation() {
    QFETCH(QString, configured);
    QFETCH(QString, result);
    // Both outcomes are compared with the same column. A row that expects an error still fails if
    // construction succeeds, since the URL then differs from the error text, and the reverse holds
    // too.
    try {
        // Only the constructor is under test and no request is sent, so a null store and an empty
        // clock function will do.
        const ApiClient client(
            nullptr, settingsFor(configured),
            ApiOptions{std::make_shared<test::MemoryTransport>(), std::make_shared<PinSet>(), {}, 25s});
        QCOMPARE(client.baseUrl(), result);
    } catch (const StateError &error) {
        QCOMPARE(QString::fromUtf8(error.what()), result);
    }
}

void ApiClientTest::missingSecretFailsOnlySignedPaths() {
    // An empty secret must not stop construction; the error is due when a request has to be
    // signed.
    Fixture f(settingsFor(QStringLiteral("https://api.kivo.test"), QString()));
    try {
        await(f.api->get(QStringLiteral("/api/v1/home"), true));
        QFAIL("a signed request without a secret was sent");
    } catch (const StateError &error) {
        QCOMPARE(QString::fromUtf8(error.what()), QStringLiteral("CLIENT_SECRET is not provided."));
    }
    // The error came before the transport was reached, so nothing went out unsigned.
    QVERIFY(f.transport->requests.isEmpty());
    await(f.api->post(QStringLiteral("/api/v1/auth/login"), Json::object()));
    QCOMPARE(f.transport->requests.size(), 1);
}

void ApiClientTest::apiKeyOnlyForItsPaths() {
    Fixture f(settingsFor(QStringLiteral("https://api.kivo.test"), kSecret, QStringLiteral("key-1")));
    const QList<std::pair<QString, bool>> cases = {
        {QStringLiteral("/api/v1/bootstrap"), true},
        {QStringLiteral("/api/v1/mvdb/titles"), true},
        {QStringLiteral("/api/v1/home"), false},
        {QStringLiteral("/api/v1/auth/login"), false},
    };
    // The calls are unauthenticated, and /api/v1/home is signed yet carries no key. The key thus
    // depends on the path alone, not on signing or a session.
    for (const auto &[path, carries] : cases) {
        await(f.api->get(path));
        QCOMPARE(f.last().header("x-api-key"), carries ? QByteArray("key-1") : QByteArray());
        if (carries) // right after the version headers
            QCOMPARE(headerNames(f.last()).indexOf("x-api-key"), 4);
    }
}

void ApiClientTest::authorizationFromHeldOrStoredSession() {
    // Held in memory.
    {
        Fixture f;
        await(f.store->saveSession(sampleSession(QStringLiteral("held"))));
        await(f.api->get(QStringLiteral("/api/v1/home"), true));
        QCOMPARE(f.last().header("Authorization"), QByteArray("Bearer held"));
        // Unauthenticated calls never carry it; delete always does.
        await(f.api->get(QStringLiteral("/api/v1/home")));
        QVERIFY(f.last().header("Authorization").isNull());
        await(f.api->del(QStringLiteral("/api/v1/user/watch-later/42")));
        QCOMPARE(f.last().method, QByteArray("DELETE"));
        QCOMPARE(f.last().header("Authorization"), QByteArray("Bearer held"));
        QCOMPARE(f.last().header("x-content-sha256"), kEmptySha256);
    }
    // Stored by an earlier launch: loaded on demand.
    {
        Fixture earlier;
        await(earlier.store->saveSession(sampleSession(QStringLiteral("stored"))));
        Fixture f;
        // Copies just the keychain entries into a fixture whose preferences are empty and whose
        // store holds nothing in memory, so the token can come only from the keychain.
        f.keychain->entries = earlier.keychain->entries;
        // Asking for the held session does not load it; the authenticated request below has to do
        // that.
        QVERIFY(!f.store->heldSession());
        await(f.api->get(QStringLiteral("/api/v1/home"), true));
        QCOMPARE(f.last().header("Authorization"), QByteArray("Bearer stored"));
        // The loaded session is now held in memory as well.
        QVERIFY(f.store->heldSession());
    }
    // No session: sent without the header.
    {
        Fixture f;
        await(f.api->get(QStringLiteral("/api/v1/home"), true));
        // A missing session is no error on the client's side; the request still goes out and the
        // server decides.
        QCOMPARE(f.transport->requests.size(), 1);
        QVERIFY(f.last().header("Authorization").isNull());
    }
}

// Statuses 200 to 299 count as success and 302 as a failure. For a failure the text comes from a
// non-empty "message" string, then from a non-empty "error" string, then from the status. The body
// is kept in the exception either way.
void ApiClientTest::responses_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QByteArray>("result"); // JSON of the result or of the exception body; "<none>"
    QTest::addColumn<QString>("message");   // empty: success

    // clang-format off
    QTest::newRow("map") << 200 << QByteArray(R"({"a":1})") << QByteArray(R"({"a":1})") << QString();
    QTest::newRow("list, 201") << 201 << QByteArray("[1,2]") << QByteArray("[1,2]") << QString();
    QTest::newRow("number") << 299 << QByteArray("12.5") << QByteArray("12.5") << QString();
    // Text that is not JSON becomes a JSON string instead of an error. The content type plays no
    // part, as answer() sends application/json for all rows.
    QTest::newRow("non-JSON text") << 200 << QByteArray("plain ok") << QByteArray(R"("plain ok")") << QString();
    QTest::newRow("204 empty") << 204 << QByteArray() << QByteArray("<none>") << QString();
    QTest::newRow("error entry") << 500 << QByteArray(R"({"error":"Database down"})") << QByteArray(R"({"error":"Database down"})") << "Database down";
    QTest::newRow("message first") << 404 << QByteArray(R"({"message":"Not here","error":"x"})") << QByteArray(R"({"message":"Not here","error":"x"})") << "Not here";
    QTest::newRow("empty message, error used") << 400 << QByteArray(R"({"message":"","error":"Bad page"})") << QByteArray(R"({"message":"","error":"Bad page"})") << "Bad page";
    QTest::newRow("empty message only") << 500 << QByteArray(R"({"message":""})") << QByteArray(R"({"message":""})") << "Request failed with status 500";
    // Entries that are not strings are passed over, so neither 5 nor the list is turned into a
    // message.
    QTest::newRow("message not text") << 422 << QByteArray(R"({"message":5,"error":["x"]})") << QByteArray(R"({"message":5,"error":["x"]})") << "Request failed with status 422";
    // A plain text body is kept as the body but not used as the message.
    QTest::newRow("text body") << 502 << QByteArray("Bad gateway") << QByteArray(R"("Bad gateway")") << "Request failed with status 502";
    QTest::newRow("empty error body") << 503 << QByteArray() << QByteArray("<none>") << "Request failed with status 503";
    QTest::newRow("redirect status") << 302 << QByteArray() << QByteArray("<none>") << "Request failed with status 302";
    // clang-format on
}

void ApiClientTest::responses() {
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QByteArray, result);
    QFETCH(QString, message);
    Fixture f;
    f.answer(status, body);
    // Parsed outside the try block, so that a mistake in a row cannot pass for a failure of the
    // request.
    const auto expected = jsonOf(result);
    try {
        const ApiBody value = await(f.api->get(QStringLiteral("/api/v1/home"), true));
        // Catches a row that should have failed; its counterpart in the handler catches a failure
        // in a row that should have succeeded and prints its text.
        QVERIFY2(message.isEmpty(), "expected a failure");
        QCOMPARE(value, expected);
    } catch (const ApiException &error) {
        QVERIFY2(!message.isEmpty(), error.what());
        QCOMPARE(error.message(), message);
        QCOMPARE(error.statusCode(), std::optional<int>(status));
        QCOMPARE(error.body(), expected);
    }
}

void ApiClientTest::malformedUtf8IsADecodingError() {
    // The body is decoded before the status is looked at. Ill-formed bytes
    // inside well-formed JSON, and outside it, are both refused.
    const QByteArray bodies[] = {
        "{\"message\":\"\xff\xfe\"}",         // bytes that never start a character
        "{\"message\":\"\xc0\xaf\"}",         // an overlong "/"
        "{\"message\":\"\xed\xa0\x80\"}",     // a surrogate
        "{\"message\":\"\xf4\x90\x80\x80\"}", // beyond U+10FFFF
        "{\"message\":\"\xe2\x82\"}",         // a cut sequence
        "not json \xff",
    };
    for (const QByteArray &body : bodies) {
        // With status 500 an ApiException would be the usual outcome, so getting DecodingError
        // there too shows that decoding comes first.
        for (const int status : {200, 500}) {
            Fixture f;
            f.answer(status, body);
            QVERIFY_THROWS_EXCEPTION(DecodingError, await(f.api->get(QStringLiteral("/api/v1/home"))));
        }
    }
}

void ApiClientTest::unauthorizedErasesStoredSessionWithoutWaiting_data() {
    QTest::addColumn<int>("status");
    // clang-format off
    QTest::newRow("401") << 401;
    QTest::newRow("403") << 403;
    // clang-format on
}

void ApiClientTest::unauthorizedErasesStoredSessionWithoutWaiting() {
    QFETCH(int, status);
    Fixture f;
    await(f.store->saveSession(sampleSession()));
    // Password and email are saved so that the end of the test can show that the erasure spares
    // them.
    await(f.store->setLastPassword(QStringLiteral("secret")));
    await(f.store->setLastEmail(QStringLiteral("ada@kivo.tv")));
    f.answer(status, R"({"message":"Token expired"})");
    f.keychain->holdRemoves = true;

    try {
        // If the client waited for the erasure, this would not return, because the first keychain
        // removal is held.
        await(f.api->get(QStringLiteral("/api/v1/home"), true));
        QFAIL("expected a failure");
    } catch (const ApiException &error) {
        QCOMPARE(error.statusCode(), std::optional<int>(status));
        QCOMPARE(error.message(), QStringLiteral("Token expired"));
    }
    // The failure arrived while the keychain was still being cleared; the
    // held session is gone at once, so the next request carries no token.
    QVERIFY(f.keychain->entries.contains(account::keys::token));
    QVERIFY(!f.store->heldSession());

    // The flag goes first: the signal wakes the waiting removal, and those after it then find the
    // flag off and pass without a signal of their own.
    f.keychain->holdRemoves = false;
    Q_EMIT f.keychain->gate.released();
    // The erasure runs on in the background, so the event loop has to turn until it is done.
    QTRY_VERIFY(!f.keychain->entries.contains(account::keys::token));
    QVERIFY(!f.keychain->entries.contains(account::keys::user));
    QTRY_VERIFY(!f.prefsFile->entries.contains(account::keys::user));
    // Remembered credentials stay.
    QCOMPARE(f.keychain->entries.value(account::keys::lastPassword), QStringLiteral("secret"));
    QVERIFY(f.prefsFile->entries.contains(account::keys::lastEmail));

    f.answer(200, "{}");
    await(f.api->get(QStringLiteral("/api/v1/home"), true));
    QVERIFY(f.last().header("Authorization").isNull());
}

void ApiClientTest::rejectedSessionStaysErased_data() {
    QTest::addColumn<int>("removalsDone"); // keychain removals finished when the next request starts
    // clang-format off
    QTest::newRow("token still in the keychain") << 0;
    QTest::newRow("token gone, mirror still there") << 1;
    // clang-format on
}

// Checks the window between the rejection and the end of the erasure, when a copy of the session
// still exists and must not be loaded again on demand.
void ApiClientTest::rejectedSessionStaysErased() {
    QFETCH(int, removalsDone);
    Fixture f;
    await(f.store->saveSession(sampleSession()));
    // Saving also writes the token to the preferences. That mirror is what the second row needs:
    // with the token gone from the keychain, it is the copy left to fall back on.
    QVERIFY(f.prefsFile->entries.contains(account::keys::token));
    f.answer(401, R"({"message":"Token expired"})");
    f.keychain->holdRemoves = true;
    QVERIFY_THROWS_EXCEPTION(ApiException, await(f.api->get(QStringLiteral("/api/v1/home"), true)));
    // holdRemoves stays set, so each signal lets one removal finish and the next one waits again.
    for (int i = 0; i < removalsDone; ++i)
        Q_EMIT f.keychain->gate.released();
    // In the row with 0 the token must still be there; in the row with 1 this waits until it has
    // gone.
    QTRY_COMPARE(f.keychain->entries.contains(account::keys::token), removalsDone == 0);
    // Proves that the erasure is still under way in both rows when the next request starts.
    QVERIFY(f.keychain->entries.contains(account::keys::user));

    // A request that starts while the erasure runs finds no session.
    f.answer(200, "{}");
    await(f.api->get(QStringLiteral("/api/v1/home"), true));
    QVERIFY(f.last().header("Authorization").isNull());

    f.keychain->holdRemoves = false;
    Q_EMIT f.keychain->gate.released();
    QTRY_VERIFY(!f.prefsFile->entries.contains(account::keys::user));
    // Nothing of the session may be left in either place, or a later launch could load it.
    for (const QString &key : {account::keys::token, account::keys::refreshToken, account::keys::user}) {
        QVERIFY2(!f.keychain->entries.contains(key), qPrintable(key));
        QVERIFY2(!f.prefsFile->entries.contains(key), qPrintable(key));
    }
    QVERIFY(!f.store->heldSession());
    await(f.api->get(QStringLiteral("/api/v1/home"), true));
    QVERIFY(f.last().header("Authorization").isNull());
}

void ApiClientTest::transportFailures() {
    Fixture f;
    // The return type has to be written out: a body that only throws would be deduced as void and
    // not fit `respond`.
    f.transport->respond = [](const HttpRequest &) -> HttpResponse {
        throw NetworkError(QStringLiteral("Connection refused"));
    };
    try {
        await(f.api->get(QStringLiteral("/api/v1/home")));
        QFAIL("expected a failure");
    } catch (const ApiException &error) {
        QCOMPARE(error.message(), QStringLiteral("Network error: Connection refused"));
        // No answer arrived, so there is neither a status nor a body to report.
        QVERIFY(!error.statusCode());
        QVERIFY(!error.body());
    }

    // A rejected certificate is not an ApiException.
    f.transport->respond = [](const HttpRequest &) -> HttpResponse {
        throw TlsError(QStringLiteral("SSL handshake failed"));
    };
    try {
        await(f.api->get(QStringLiteral("/api/v1/home")));
        QFAIL("expected a failure");
    } catch (const ApiException &) {
        // This handler stands before the one for TlsError, so it would also catch a TlsError that
        // had become a kind of ApiException.
        QFAIL("a TLS failure became an ApiException");
    } catch (const TlsError &error) {
        QCOMPARE(QString::fromUtf8(error.what()), QStringLiteral("SSL handshake failed"));
    }
}

void ApiClientTest::timeoutIgnoresLateResult() {
    Fixture f(settingsFor(), 50ms);
    // Has to be set before the request starts, because the transport looks up the path once, when
    // send() begins.
    f.transport->held.insert(QStringLiteral("/api/v1/home"));
    try {
        await(f.api->get(QStringLiteral("/api/v1/home")));
        QFAIL("expected a time-out");
    } catch (const ApiException &error) {
        // The cancelled send ends with NetworkError "Operation canceled", but the caller must see
        // the time-out and not that text.
        QCOMPARE(error.message(), QStringLiteral("Request timed out"));
        QVERIFY(!error.statusCode());
    }
    // The timed-out request was cancelled: its send ended with the time-out
    // instead of waiting for an answer. A late answer goes nowhere.
    QTRY_COMPARE(f.transport->inFlight, 0);
    // Also empties `held`, without which the next request to the same path would wait as well.
    f.transport->release();
    // Gives the event loop time to deliver a late result, if there were one, before the next
    // request.
    QTest::qWait(10);
    f.answer(200, R"({"next":true})");
    const ApiBody next = await(f.api->get(QStringLiteral("/api/v1/home")));
    QCOMPARE(next->dump(), std::string(R"({"next":true})"));
}

void ApiClientTest::timedOutRequestLeavesNothingRunning() {
    // A peer that accepts the connection and never says a word: the TLS
    // handshake never ends.
    QTcpServer silent;
    QVERIFY(silent.listen(QHostAddress::LocalHost));
    // The server owns the socket, so a QPointer is used: it turns null if the socket is deleted.
    QPointer<QTcpSocket> accepted;
    connect(&silent, &QTcpServer::newConnection, this, [&] { accepted = silent.nextPendingConnection(); });

    test::FakeClock clock;
    auto pins = std::make_shared<PinSet>();
    pins->replace({}, {}, clock.now); // fresh: no pin request first
    // With a null transport the client uses the real network, which this test needs for its
    // loopback peer. A null store is enough because the request is neither authenticated nor, on
    // this path, signed.
    auto api = std::make_shared<ApiClient>(nullptr,
                                           settingsFor(QStringLiteral("https://127.0.0.1:%1").arg(silent.serverPort())),
                                           ApiOptions{nullptr, pins, clock.clock(), 300ms});
    try {
        await(api->get(QStringLiteral("/api/v1/config/pins")));
        QFAIL("expected a time-out");
    } catch (const ApiException &error) {
        QCOMPARE(error.message(), QStringLiteral("Request timed out"));
    }
    // Shows that the time-out struck an open connection and not a failed connect, and guards the
    // use of the pointer below.
    QVERIFY(accepted);
    // The request was given up with the time-out, so nothing holds the
    // network client any longer: once the ApiClient goes, so does the
    // connection (a request left running would keep both until an answer that
    // never comes, past the end of the app).
    api.reset();
    QTRY_COMPARE_WITH_TIMEOUT(accepted->state(), QAbstractSocket::UnconnectedState, 3000);
}

void ApiClientTest::exceptionTextForm() {
    // The body appears as compact JSON after the status and the message.
    const ApiException full(QStringLiteral("Database down"), 500, Json::parse(R"({"error":"Database down"})"));
    QCOMPARE(
        QString::fromUtf8(full.what()),
        QStringLiteral(R"(ApiException(statusCode: 500, message: Database down, body: {"error":"Database down"}))"));
    // A body that is a JSON string is shown without its quotes, and toString() gives the same form
    // as what().
    const ApiException text(QStringLiteral("Request failed with status 502"), 502, Json("Bad gateway"));
    QCOMPARE(
        text.toString(),
        QStringLiteral("ApiException(statusCode: 502, message: Request failed with status 502, body: Bad gateway)"));
    // Status and body are optional; an absent one is written as null.
    const ApiException bare(QStringLiteral("Request timed out"));
    QCOMPARE(QString::fromUtf8(bare.what()),
             QStringLiteral("ApiException(statusCode: null, message: Request timed out, body: null)"));
}

// Runs the tests under a QCoreApplication: await() and the QTRY macros need an event loop, but no
// display is required.
QTEST_GUILESS_MAIN(ApiClientTest)
#include "tst_apiclient.moc"
