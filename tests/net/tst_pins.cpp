// Certificate pins: the two list formats, the digests, the host rule and the
// refresh that ApiClient runs before requests.

#include "net/ApiClient.h"
#include "net/Pins.h"
#include "net/QtHttpTransport.h"
#include "net/support/MemoryTransport.h"
#include "net/support/TestCertificates.h"
#include "support/Await.h"

#include <QCryptographicHash>
#include <QTest>

using namespace kivo;
using namespace kivo::net;
using namespace std::chrono_literals;
using kivo::test::await;

namespace {

// Pins have the length of a SHA-256 digest in hex, 64 characters. The letter tells where a list
// came from: 'a' is what the build starts with, 'b' and 'c' are what the service publishes.
const QString kCertA = QString(64, u'a');
const QString kCertB = QString(64, u'b');
const QString kSpkiC = QString(64, u'c');

// Uses both accepted formats at once, an array for the certificate pins and plain text for the
// public-key pins.
const QByteArray kPinsDocument =
    R"({"pins":{"certSha256":[")" + kCertB.toLatin1() + R"("],"spkiSha256":")" + kSpkiC.toLatin1() + R"("}})";

QString sha256Hex(const QByteArray &bytes) {
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

// A client over a memory transport and a clock the test moves by setting clock.now. The pin set
// starts with kCertA and no fetch time, so the first request triggers a refresh. Tests tell
// whether it took by looking for kCertA or kCertB. Don't copy a fixture: the pointers would be
// shared while the clock would not.
struct Fixture {
    test::FakeClock clock;
    std::shared_ptr<test::MemoryTransport> transport = std::make_shared<test::MemoryTransport>();
    std::shared_ptr<PinSet> pins = std::make_shared<PinSet>(QStringList{kCertA}, QStringList{});
    std::shared_ptr<ApiClient> api;

    explicit Fixture(std::chrono::milliseconds timeout = 25s) {
        ApiSettings settings = ApiSettings::fromBuild();
        // The trailing slash is deliberate input: pinsRequestIsPlainAndUnauthenticated checks that
        // the joined URL has no double slash.
        settings.baseUrl = QStringLiteral("https://api.kivo.test/");
        settings.clientSecret = QStringLiteral("secret");
        api = std::make_shared<ApiClient>(nullptr, settings, ApiOptions{transport, pins, clock.clock(), timeout});
        servePins(200, kPinsDocument);
    }

    // Answers the pins document with this; every other path with {}.
    void servePins(int status, QByteArray body, QByteArray contentType = "application/json") {
        // Captures by copy because the handler runs long after the arguments are gone. Each call
        // replaces the previous handler, so a test can change the answer between requests.
        transport->respond = [=](const HttpRequest &request) {
            if (request.url.path() == QLatin1String("/api/v1/config/pins"))
                return HttpResponse{status, body, contentType};
            return HttpResponse{200, "{}", "application/json"};
        };
    }
    // Paths in the order the transport received them, which is how the tests see whether a request
    // waited for the refresh.
    QStringList paths() const {
        QStringList list;
        for (const auto &request : transport->requests)
            list << request.url.path();
        return list;
    }
};

} // namespace

class PinsTest : public QObject {
    Q_OBJECT
private slots:
    void buildListNormalisation_data();
    void buildListNormalisation();
    void pinsDocument_data();
    void pinsDocument();
    void digestsOfGeneratedCertificates();
    void hostRule_data();
    void hostRule();
    void pinDecision();
    void clientWithoutCallbackWhenBothListsStartEmpty();
    void pinsRequestIsPlainAndUnauthenticated();
    void firstRequestWaitsConcurrentSecondDoesNot();
    void refreshEveryTwelveHours();
    void failedRefreshChangesNothingAndIsRetried_data();
    void failedRefreshChangesNothingAndIsRetried();
    void pinsBodyCharset();
};

void PinsTest::buildListNormalisation_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("pins");
    // clang-format off
    QTest::newRow("empty") << "" << QStringList();
    QTest::newRow("one") << kCertA << QStringList{kCertA};
    // Build pins lose their colons: " AB:CD:EF " becomes "abcdef" and "12:34" becomes "1234",
    // while the blank entries between commas vanish.
    QTest::newRow("colons, case, spaces, empties") << " AB:CD:EF , ,, 12:34 " << QStringList{"abcdef", "1234"};
    // clang-format on
}

void PinsTest::buildListNormalisation() {
    QFETCH(QString, text);
    QFETCH(QStringList, pins);
    QCOMPARE(normaliseBuildPins(text), pins);
}

void PinsTest::pinsDocument_data() {
    QTest::addColumn<QByteArray>("document");
    QTest::addColumn<bool>("used");
    QTest::addColumn<QStringList>("cert");
    QTest::addColumn<QStringList>("spki");

    // clang-format off
    QTest::newRow("arrays, non-text items ignored") << QByteArray(R"({"pins":{"certSha256":[" AA ",1,null,"bb"],"spkiSha256":["cc"]}})") << true << QStringList{"aa", "bb"} << QStringList{"cc"};
    // Text is split at commas, then trimmed, lower-cased and rid of empties, so it ends up the
    // same as the array form.
    QTest::newRow("comma text") << QByteArray(R"({"pins":{"certSha256":"aa, BB,,","spkiSha256":"cc"}})") << true << QStringList{"aa", "bb"} << QStringList{"cc"};
    // Unlike build pins, published pins keep their colons. Such a pin cannot equal a digest, which
    // is plain hex; pinDecision shows the effect.
    QTest::newRow("service colons kept") << QByteArray(R"({"pins":{"certSha256":["AB:CD"]}})") << true << QStringList{"ab:cd"} << QStringList();
    // A missing list means an empty one, not "leave the current one as it is".
    QTest::newRow("spki absent empties it") << QByteArray(R"({"pins":{"certSha256":["aa"]}})") << true << QStringList{"aa"} << QStringList();
    // An object is no list, so the certificate pins are empty, yet the document still counts
    // because "cc" remains.
    QTest::newRow("wrong type is empty") << QByteArray(R"({"pins":{"certSha256":{"x":1},"spkiSha256":["cc"]}})") << true << QStringList() << QStringList{"cc"};
    // With nothing left in either list there is no result at all, so a refresh cannot replace the
    // current pins with nothing.
    QTest::newRow("both empty") << QByteArray(R"({"pins":{"certSha256":[],"spkiSha256":" "}})") << false << QStringList() << QStringList();
    QTest::newRow("pins not an object") << QByteArray(R"({"pins":["aa"]})") << false << QStringList() << QStringList();
    QTest::newRow("not an object") << QByteArray(R"(["aa"])") << false << QStringList() << QStringList();
    // clang-format on
}

void PinsTest::pinsDocument() {
    QFETCH(QByteArray, document);
    QFETCH(bool, used);
    QFETCH(QStringList, cert);
    QFETCH(QStringList, spki);
    const auto published = readPinsDocument(Json::parse(document.toStdString()));
    QCOMPARE(published.has_value(), used);
    if (published) {
        QCOMPARE(published->certPins, cert);
        QCOMPARE(published->spkiPins, spki);
    }
}

void PinsTest::digestsOfGeneratedCertificates() {
    const auto rsa = test::makeIdentity({QStringLiteral("kivo.test"), {QStringLiteral("kivo.test")}});
    QCOMPARE(certificateDigest(rsa.der), sha256Hex(rsa.der));
    // Empty input gives an empty string, not the digest of zero bytes, which would be a
    // well-formed pin.
    QCOMPARE(certificateDigest({}), QString());
    // The RSA key's SubjectPublicKeyInfo, as OpenSSL itself encodes it.
    QCOMPARE(publicKeyDigest(rsa.der), std::optional<QString>(sha256Hex(test::subjectPublicKeyInfoDer(rsa))));
    // SHA-256 has 32 bytes, two hex digits each.
    QCOMPARE(publicKeyDigest(rsa.der)->size(), 64);

    const auto ec = test::makeIdentity({QStringLiteral("kivo.test"), {}, true, test::KeyType::Ec});
    // There is no public-key digest for an EC key, so a certificate with one can match only
    // through its certificate pin.
    QVERIFY(!publicKeyDigest(ec.der));
    QVERIFY(!publicKeyDigest(QByteArray("not a certificate")));
    // Half a certificate must give no value, not a digest of whatever could still be read.
    QVERIFY(!publicKeyDigest(rsa.der.left(rsa.der.size() / 2)));
}

void PinsTest::hostRule_data() {
    QTest::addColumn<QString>("host");
    QTest::addColumn<QStringList>("trusted");
    QTest::addColumn<bool>("accepted");
    const QStringList base{QStringLiteral("kivo.test")};
    // clang-format off
    QTest::newRow("base host") << "kivo.test" << base << true;
    // Case is ignored on both sides: the host and the list entry are each written in mixed case
    // here.
    QTest::newRow("any case") << "KIVO.Test" << QStringList{"Kivo.TEST"} << true;
    QTest::newRow("sub-domain") << "api.kivo.test" << base << true;
    QTest::newRow("deeper sub-domain") << "a.b.kivo.test" << base << true;
    // The text ends in "kivo.test", but the character before it is not a dot, so this is a
    // different domain and not a sub-domain.
    QTest::newRow("suffix without dot") << "evilkivo.test" << base << false;
    QTest::newRow("other host") << "other.test" << base << false;
    // The rule goes downwards only: trusting kivo.test says nothing about its parent.
    QTest::newRow("parent domain") << "test" << base << false;
    // An empty list switches the host rule off; it does not refuse every host.
    QTest::newRow("empty list trusts all") << "other.test" << QStringList() << true;
    // clang-format on
}

void PinsTest::hostRule() {
    QFETCH(QString, host);
    QFETCH(QStringList, trusted);
    QFETCH(bool, accepted);
    QCOMPARE(isTrustedHost(host, trusted), accepted);
}

// Acceptance needs both a trusted host and one matching pin from either list. The cases vary one
// side at a time, so each refusal has a single cause.
void PinsTest::pinDecision() {
    const auto rsa = test::makeIdentity({QStringLiteral("kivo.test"), {QStringLiteral("kivo.test")}});
    const QString certPin = certificateDigest(rsa.der);
    const QString spkiPin = *publicKeyDigest(rsa.der);
    const QStringList trusted{QStringLiteral("kivo.test")};
    struct Case {
        const char *name;
        PinSet pins;
        QString host;
        bool accepted;
    };
    const QList<Case> cases = {
        {"certificate pin", PinSet({certPin}, {}), QStringLiteral("kivo.test"), true},
        {"certificate pin, untrusted host", PinSet({certPin}, {}), QStringLiteral("other.test"), false},
        {"public-key pin", PinSet({kCertA}, {spkiPin}), QStringLiteral("api.kivo.test"), true},
        {"public-key pin, untrusted host", PinSet({}, {spkiPin}), QStringLiteral("other.test"), false},
        {"no pin matches", PinSet({kCertA}, {kSpkiC}), QStringLiteral("kivo.test"), false},
        {"pin with colons from the service", PinSet({certPin.left(2) + u':' + certPin.mid(2)}, {}),
         QStringLiteral("kivo.test"), false},
    };
    // The last case inserts a colon after two digits of the right pin. PinSet does not normalise
    // it, so it no longer equals the computed digest. The name is passed on to tell which case
    // failed.
    for (const Case &c : cases)
        QVERIFY2(pinsAcceptCertificate(c.pins, trusted, c.host, rsa.der) == c.accepted, c.name);
    // The digest of an empty certificate is an empty string. Even a set built from that very
    // string must not accept an empty certificate.
    QVERIFY(!pinsAcceptCertificate(PinSet({certificateDigest({})}, {}), trusted, QStringLiteral("kivo.test"), {}));
}

void PinsTest::clientWithoutCallbackWhenBothListsStartEmpty() {
    // One filled list is enough to install the check, here the public-key list alone.
    auto pinned = createPinnedTransport(std::make_shared<PinSet>(QStringList{}, QStringList{kSpkiC}), {});
    // The cast is unchecked and relies on createPinnedTransport making a QtHttpTransport.
    QVERIFY(static_cast<QtHttpTransport *>(pinned.get())->hasPinCheck());
    // Whether there is a check is settled by the lists as they are when the transport is created.
    auto plain = createPinnedTransport(std::make_shared<PinSet>(), {});
    QVERIFY(!static_cast<QtHttpTransport *>(plain.get())->hasPinCheck());
}

void PinsTest::pinsRequestIsPlainAndUnauthenticated() {
    Fixture f;
    await(f.api->get(QStringLiteral("/api/v1/home"), true));
    // The pins document is fetched first, and the request that triggered it follows.
    QCOMPARE(f.paths(), (QStringList{"/api/v1/config/pins", "/api/v1/home"}));
    const HttpRequest &pinsRequest = f.transport->requests.first();
    QCOMPARE(pinsRequest.method, QByteArray("GET"));
    QCOMPARE(pinsRequest.url.toString(), QStringLiteral("https://api.kivo.test/api/v1/config/pins"));
    // The exact count makes any header added to the pins request fail here, not only the two named
    // below.
    QCOMPARE(pinsRequest.headers.size(), 4); // Accept, Content-Type, two version headers
    QVERIFY(pinsRequest.header("x-signature").isNull());
    QVERIFY(pinsRequest.header("Authorization").isNull());

    // The published lists replace the old ones: kCertA is gone, not joined by kCertB.
    QCOMPARE(f.pins->certPins(), QStringList{kCertB});
    QCOMPARE(f.pins->spkiPins(), QStringList{kSpkiC});
    // The time comes from the client's own clock, which stands still here, so it can be compared
    // exactly.
    QCOMPARE(f.pins->lastFetched(), std::optional(f.clock.now));
    QVERIFY(!f.pins->inFlight);
}

void PinsTest::firstRequestWaitsConcurrentSecondDoesNot() {
    Fixture f;
    f.transport->held.insert(QStringLiteral("/api/v1/config/pins"));

    // The call starts working before it is awaited, so the pins request is already recorded on the
    // next line.
    auto first = f.api->get(QStringLiteral("/api/v1/home"));
    QCOMPARE(f.paths(), QStringList{"/api/v1/config/pins"});
    // This flag is what lets a second request see that a refresh is running and skip it.
    QVERIFY(f.pins->inFlight);

    // The second goes out at once with the lists of this moment.
    await(f.api->get(QStringLiteral("/api/v1/live")));
    QCOMPARE(f.paths(), (QStringList{"/api/v1/config/pins", "/api/v1/live"}));
    // The answer is still held, so the second request went out under the build's own pin.
    QCOMPARE(f.pins->certPins(), QStringList{kCertA});

    f.transport->release();
    await(std::move(first));
    // The home request comes last although it was made first: it was not sent until the pins had
    // arrived.
    QCOMPARE(f.paths(), (QStringList{"/api/v1/config/pins", "/api/v1/live", "/api/v1/home"}));
    QCOMPARE(f.pins->certPins(), QStringList{kCertB});
    QVERIFY(!f.pins->inFlight);
}

void PinsTest::refreshEveryTwelveHours() {
    Fixture f;
    await(f.api->get(QStringLiteral("/api/v1/home")));
    // A copy, since the test moves the clock itself from here on.
    const auto fetchedAt = f.clock.now;
    QCOMPARE(f.transport->requestsTo(QStringLiteral("/api/v1/config/pins")).size(), 1);

    // One microsecond short of twelve hours, the lists still count as fresh.
    f.clock.now = fetchedAt + 12h - 1us;
    await(f.api->get(QStringLiteral("/api/v1/home")));
    QCOMPARE(f.transport->requestsTo(QStringLiteral("/api/v1/config/pins")).size(), 1);

    // The limit is inclusive: at exactly twelve hours the refresh runs.
    f.clock.now = fetchedAt + 12h;
    await(f.api->get(QStringLiteral("/api/v1/home")));
    QCOMPARE(f.transport->requestsTo(QStringLiteral("/api/v1/config/pins")).size(), 2);
    // The stamp moves on with each good refresh, so the next one is due twelve hours after this
    // one, not after the first.
    QCOMPARE(f.pins->lastFetched(), std::optional(fetchedAt + 12h));
}

void PinsTest::failedRefreshChangesNothingAndIsRetried_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    // clang-format off
    QTest::newRow("server error") << 500 << kPinsDocument;
    // A 2xx status is not enough: 203 with a perfectly good body is refused as well.
    QTest::newRow("other success status") << 203 << kPinsDocument;
    QTest::newRow("empty body") << 200 << QByteArray();
    QTest::newRow("not JSON") << 200 << QByteArray("pins: aa");
    QTest::newRow("wrong shape") << 200 << QByteArray(R"({"certSha256":["bb"]})");
    QTest::newRow("both lists empty") << 200 << QByteArray(R"({"pins":{"certSha256":[],"spkiSha256":[]}})");
    // The negative numbers are markers for the test below, not HTTP statuses: -1 makes the
    // transport throw and -2 leaves the pins request unanswered.
    QTest::newRow("network error") << -1 << QByteArray();
    QTest::newRow("time-out") << -2 << QByteArray();
    // clang-format on
}

void PinsTest::failedRefreshChangesNothingAndIsRetried() {
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    // The short time-out keeps the unanswered row quick, since that row has to wait it out in
    // full.
    Fixture f(50ms);
    if (status == -1) {
        f.transport->respond = [](const HttpRequest &request) -> HttpResponse {
            if (request.url.path() == QLatin1String("/api/v1/config/pins"))
                throw NetworkError(QStringLiteral("Connection reset"));
            return {200, "{}", "application/json"};
        };
    } else if (status == -2) {
        // Only the pins path is held. The fixture's default handler still answers the home
        // request.
        f.transport->held.insert(QStringLiteral("/api/v1/config/pins"));
    } else {
        f.servePins(status, body);
    }

    // The triggering request goes on regardless.
    const ApiBody result = await(f.api->get(QStringLiteral("/api/v1/home")));
    // The {} served for the home path arrives intact, so the failed refresh neither blocks nor
    // alters the request.
    QCOMPARE(result, ApiBody(Json::object()));
    QCOMPARE(f.pins->certPins(), QStringList{kCertA});
    QVERIFY(f.pins->spkiPins().isEmpty());
    // With no fetch time recorded a refresh stays due, so the retry comes with the next request
    // and not twelve hours later.
    QVERIFY(!f.pins->lastFetched());
    QVERIFY(!f.pins->inFlight);

    // The next request tries again, and a good answer now takes.
    f.transport->release();
    // Replaces the throwing or failing handler, while release() above lifts the hold of the
    // time-out row. Both are needed for the second attempt to succeed in every row.
    f.servePins(200, kPinsDocument);
    await(f.api->get(QStringLiteral("/api/v1/home")));
    // One attempt for each of the two requests: a failure is not retried within the same request.
    QCOMPARE(f.transport->requestsTo(QStringLiteral("/api/v1/config/pins")).size(), 2);
    QCOMPARE(f.pins->certPins(), QStringList{kCertB});
}

void PinsTest::pinsBodyCharset() {
    // A Latin-1 byte that is not UTF-8 in a member nobody reads.
    const QByteArray latin1Body = R"({"note":"caf)" + QByteArray("\xe9") + R"(","pins":{"certSha256":["bb"]}})";
    {
        // With the charset declared, the byte 0xe9 decodes to a letter, the document parses and
        // "bb" is taken over.
        Fixture f;
        f.servePins(200, latin1Body, "application/json; charset=ISO-8859-1");
        await(f.api->get(QStringLiteral("/api/v1/home")));
        QCOMPARE(f.pins->certPins(), QStringList{"bb"});
    }
    {
        // With no charset the body is read as UTF-8. There 0xe9 opens a three-byte sequence, but a
        // quote follows, so the text is invalid. The refresh fails as a whole and the build's pin
        // stays, although the bad byte is outside the pins.
        Fixture f;
        f.servePins(200, latin1Body, "application/json");
        await(f.api->get(QStringLiteral("/api/v1/home")));
        QCOMPARE(f.pins->certPins(), QStringList{kCertA});
    }
}

// The transport and await helpers need an event loop but no GUI.
QTEST_GUILESS_MAIN(PinsTest)
#include "tst_pins.moc"
