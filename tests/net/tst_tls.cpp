// The real HTTPS client against loopback servers with generated
// certificates. Every host name goes through a CONNECT proxy to the server
// under test, so the tests can use base hosts, sub-domains and other hosts.

#include "account/PreferenceStore.h"
#include "account/SecureStore.h"
#include "net/ApiClient.h"
#include "net/QtHttpTransport.h"
#include "net/support/TestCertificates.h"
#include "net/support/TestServers.h"
#include "support/Await.h"
#include "support/FakePlatform.h"

#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QPointer>
#include <QScopeGuard>
#include <QSslConfiguration>
#include <QTcpServer>
#include <QTest>

using namespace kivo;
using namespace kivo::net;
using namespace std::chrono_literals;
using kivo::test::await;

namespace {

// A pin that matches no certificate made here. It keeps a pin list from being empty, which matters
// because a client made with two empty lists does no pin check at all.
const QString kUnrelatedPin = QString(64, u'd');

// Pins fresh at the system clock's now, so no refresh request is made.
std::shared_ptr<PinSet> freshPins(QStringList cert, QStringList spki) {
    // The constructor gets copies because both lists are needed again for replace(), which is the
    // call that attaches the time. Only that last use may move them.
    auto pins = std::make_shared<PinSet>(cert, spki);
    pins->replace(std::move(cert), std::move(spki), systemNow());
    return pins;
}

// Starts from the build's settings and overrides the two values the tests depend on, so the server
// address and the signing secret are the same whatever the build was given.
ApiSettings settingsFor(const QString &baseUrl) {
    ApiSettings settings = ApiSettings::fromBuild();
    settings.baseUrl = baseUrl;
    settings.clientSecret = QStringLiteral("secret");
    return settings;
}

} // namespace

class TlsTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void certificatePinForBaseHost();
    void otherCertificateAfterReconnect();
    void certificatePinHostRule_data();
    void certificatePinHostRule();
    void publicKeyPinOnlyWhenListed();
    void noPinsMeansStandardVerificationOnly();
    void trustedRootNeedsNoPin();
    void plainHttpBaseUrlRefused();
    void connectionRefusedIsNetworkError();
    void redirectIsNotFollowed_data();
    void redirectIsNotFollowed();
    void clientReleasedWhenItsAnswerArrives();

private:
    // Starts a server with this identity and points the proxy at it.
    std::unique_ptr<test::TlsTestServer> serve(const test::TestIdentity &identity, QList<QSslCertificate> chain = {});
    // Valid only after serve(): until then the port is 0. The host can be a made-up name because
    // the proxy gets it as text and connects to its own target port.
    QString url(const QString &host) const { return QStringLiteral("https://%1:%2").arg(host).arg(m_port); }
    // Runs a GET and returns "ok", "tls" or the other error's text.
    QString outcome(ApiClient &api);

    test::TestIdentity m_selfSigned; // kivo.test and *.kivo.test, RSA
    test::TestIdentity m_root;
    test::TestIdentity m_issued; // by m_root, for kivo.test
    // Lives as long as the test object, unlike the servers, because the application proxy setting
    // keeps pointing at its port between tests.
    std::unique_ptr<test::ConnectProxy> m_proxy;
    quint16 m_port = 0;
};

// Qt Test runs this once before the first test, and skips the tests if a check in here fails.
void TlsTest::initTestCase() {
    m_selfSigned =
        test::makeIdentity({QStringLiteral("kivo.test"), {QStringLiteral("kivo.test"), QStringLiteral("*.kivo.test")}});
    m_root = test::makeIdentity({QStringLiteral("Kivo Test Root"), {}, false, test::KeyType::Rsa, true});
    // Signed by m_root, so it passes standard verification once the root is trusted below.
    // m_selfSigned is not added to the trusted certificates and can get through only by a pin.
    m_issued = test::makeIdentity({QStringLiteral("kivo.test"), {QStringLiteral("kivo.test")}}, &m_root);

    // This process trusts the test root on top of the system's roots.
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    config.addCaCertificate(m_root.certificate);
    // The default configuration is process-wide and is taken up by connections set up later, so
    // this has to happen before a test makes a client.
    QSslConfiguration::setDefaultConfiguration(config);

    // No target is known yet. Each serve() call sets the port of its own server.
    m_proxy = std::make_unique<test::ConnectProxy>(0);
    const quint16 proxyPort = m_proxy->start();
    QVERIFY(proxyPort != 0);
    QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), proxyPort));
}

void TlsTest::cleanupTestCase() { QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy); }

// The caller owns the server and must hold it until its requests are done, since destroying it
// ends the listening. A second call moves both url() and the proxy to the new server.
std::unique_ptr<test::TlsTestServer> TlsTest::serve(const test::TestIdentity &identity, QList<QSslCertificate> chain) {
    auto server = std::make_unique<test::TlsTestServer>(identity, std::move(chain));
    m_port = server->start();
    m_proxy->setTargetPort(m_port);
    return server;
}

// Turns each way a request can end into text, so one comparison covers success and failure, and a
// mismatch prints the actual error. Handlers are tried in order, so the specific TlsError stands
// before the general one.
QString TlsTest::outcome(ApiClient &api) {
    try {
        const ApiBody body = await(api.get(QStringLiteral("/api/v1/home")));
        // The order of the checks matters: the body must exist before it is dereferenced, and must
        // be an object before value() may look up a key. A missing "ok" counts as false and gives
        // "unexpected body".
        return body && body->is_object() && body->value("ok", false) ? QStringLiteral("ok")
                                                                     : QStringLiteral("unexpected body");
    } catch (const TlsError &) {
        return QStringLiteral("tls");
    } catch (const std::exception &error) {
        return QString::fromUtf8(error.what());
    }
}

void TlsTest::certificatePinForBaseHost() {
    auto server = serve(m_selfSigned);
    // The client's own transport, trusting the base URL's host.
    ApiClient api(nullptr, settingsFor(url(QStringLiteral("kivo.test"))),
                  ApiOptions{{}, freshPins({certificateDigest(m_selfSigned.der)}, {}), {}, 25s});
    QCOMPARE(outcome(api), QStringLiteral("ok"));
    // Checked before first() is used, which needs a non-empty list. It also shows that the request
    // was sent once, with no retry.
    QCOMPARE(server->requests.size(), 1);
    QCOMPARE(server->requests.first().target, QByteArray("/api/v1/home"));
    QCOMPARE(server->requests.first().header("x-path"), QByteArray("/api/v1/home"));
    QCOMPARE(m_proxy->tunnels.last(), url(QStringLiteral("kivo.test")).mid(8));
}

// The host comes back with a certificate that no pin names: the client,
// which accepted the pinned one on an earlier connection, refuses it.
void TlsTest::otherCertificateAfterReconnect() {
    ApiClient api(nullptr, settingsFor(url(QStringLiteral("kivo.test"))),
                  ApiOptions{{}, freshPins({certificateDigest(m_selfSigned.der)}, {}), {}, 25s});
    {
        auto server = serve(m_selfSigned);
        QCOMPARE(outcome(api), QStringLiteral("ok"));
    }
    const test::TestIdentity impostor =
        test::makeIdentity({QStringLiteral("kivo.test"), {QStringLiteral("kivo.test"), QStringLiteral("*.kivo.test")}});
    auto server = serve(impostor);
    QCOMPARE(outcome(api), QStringLiteral("tls"));
    QVERIFY(server->requests.isEmpty());
}

void TlsTest::certificatePinHostRule_data() {
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("result");
    // clang-format off
    QTest::newRow("base host") << "kivo.test" << "ok";
    QTest::newRow("sub-domain") << "api.kivo.test" << "ok";
    QTest::newRow("other host") << "other.test" << "tls";
    QTest::newRow("suffix without dot") << "notkivo.test" << "tls";
    // clang-format on
}

void TlsTest::certificatePinHostRule() {
    QFETCH(QString, host);
    QFETCH(QString, result);
    auto server = serve(m_selfSigned);
    // The pinned certificate is served for every host; only the host rule
    // (trusted: the base host "kivo.test") tells them apart.
    auto pins = freshPins({certificateDigest(m_selfSigned.der)}, {});
    // The base URL changes with each row, so the transport is passed in with a fixed trusted host.
    // The client's own transport would trust whatever host the row names, and the rule would not
    // be tested.
    ApiClient api(nullptr, settingsFor(url(host)),
                  ApiOptions{createPinnedTransport(pins, {QStringLiteral("kivo.test")}), pins, {}, 25s});
    QCOMPARE(outcome(api), result);
}

// Both clients meet the same server and the same certificate pin that does not match. The key
// digest is the only difference, so it alone explains why the first is accepted and the second
// refused.
void TlsTest::publicKeyPinOnlyWhenListed() {
    auto server = serve(m_selfSigned);
    const QString spki = *publicKeyDigest(m_selfSigned.der);
    {
        ApiClient api(nullptr, settingsFor(url(QStringLiteral("kivo.test"))),
                      ApiOptions{{}, freshPins({kUnrelatedPin}, {spki}), {}, 25s});
        QCOMPARE(outcome(api), QStringLiteral("ok"));
    }
    {
        ApiClient api(nullptr, settingsFor(url(QStringLiteral("kivo.test"))),
                      ApiOptions{{}, freshPins({kUnrelatedPin}, {}), {}, 25s});
        QCOMPARE(outcome(api), QStringLiteral("tls"));
    }
}

void TlsTest::noPinsMeansStandardVerificationOnly() {
    auto server = serve(m_selfSigned);
    // Both lists empty when the client is made: no pin check at all, even
    // once a refresh fills the lists later.
    auto pins = freshPins({}, {});
    ApiClient api(nullptr, settingsFor(url(QStringLiteral("kivo.test"))), ApiOptions{{}, pins, {}, 25s});
    // Must come after the client is made. With the two steps swapped, the client would start with
    // a matching pin and the request would succeed.
    pins->replace({certificateDigest(m_selfSigned.der)}, {}, systemNow());
    QCOMPARE(outcome(api), QStringLiteral("tls"));
    // The handshake was refused, so no request data reached the server.
    QCOMPARE(server->requests.size(), 0);
}

// Pins add a way to be accepted and do not narrow standard verification: neither list matches
// here, yet the chain to the trusted root is enough.
void TlsTest::trustedRootNeedsNoPin() {
    auto server = serve(m_issued);
    ApiClient api(nullptr, settingsFor(url(QStringLiteral("kivo.test"))),
                  ApiOptions{{}, freshPins({kUnrelatedPin}, {kUnrelatedPin}), {}, 25s});
    QCOMPARE(outcome(api), QStringLiteral("ok"));
    // Standard verification still checks the name.
    auto pins = freshPins({kUnrelatedPin}, {});
    // No host is trusted for pins, so only standard verification is left. The certificate names
    // kivo.test alone and fails for other.test although its root is trusted.
    ApiClient other(nullptr, settingsFor(url(QStringLiteral("other.test"))),
                    ApiOptions{createPinnedTransport(pins, {}), pins, {}, 25s});
    QCOMPARE(outcome(other), QStringLiteral("tls"));
}

void TlsTest::plainHttpBaseUrlRefused() {
    try {
        // The check is in the constructor, so no server is needed and no request is made.
        ApiClient api(nullptr, settingsFor(QStringLiteral("http://kivo.test")));
        QFAIL("a plain HTTP base URL was accepted");
    } catch (const StateError &error) {
        QCOMPARE(QString::fromUtf8(error.what()),
                 QStringLiteral("API base URL must use HTTPS. Received \"http://kivo.test\"."));
    }
}

void TlsTest::connectionRefusedIsNetworkError() {
    QTcpServer closed;
    QVERIFY(closed.listen(QHostAddress::LocalHost, 0));
    // Read before close(), since a closed server reports port 0. Listening and closing again
    // yields a port on which nothing answers.
    const quint16 port = closed.serverPort();
    closed.close();

    // Connects directly, because the proxy would accept the connection itself and hide the
    // refusal.
    QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy);
    auto pins = freshPins({kUnrelatedPin}, {});
    ApiClient api(nullptr, settingsFor(QStringLiteral("https://127.0.0.1:%1").arg(port)),
                  ApiOptions{{}, pins, {}, 25s});
    try {
        await(api.get(QStringLiteral("/api/v1/home")));
        QFAIL("expected a failure");
    } catch (const ApiException &error) {
        QVERIFY2(error.message().startsWith(QStringLiteral("Network error: ")), error.what());
        // No HTTP reply came, so there is no status to report. This tells a network failure from a
        // server's error reply.
        QVERIFY(!error.statusCode());
    }
    QNetworkProxy::setApplicationProxy(
        QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), m_proxy->serverPort()));
}

// The method picks the client call in the test, and the path is used both for the request and for
// the redirect target.
void TlsTest::redirectIsNotFollowed_data() {
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QString>("path");
    // clang-format off
    QTest::newRow("signed bootstrap GET") << QByteArray("GET") << QStringLiteral("/api/v1/bootstrap");
    QTest::newRow("signed-in POST") << QByteArray("POST") << QStringLiteral("/api/v1/user/watch-later");
    // clang-format on
}

void TlsTest::redirectIsNotFollowed() {
    QFETCH(QByteArray, method);
    QFETCH(QString, path);
    // Two servers on the same host, reached directly: the first one sends
    // every request to the second one's port.
    QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy);
    // A failed check returns from the test at once. The guard puts the proxy back on that way out
    // too, so later tests still reach their host names.
    const auto proxyBack = qScopeGuard([this] {
        QNetworkProxy::setApplicationProxy(
            QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), m_proxy->serverPort()));
    });
    test::TlsTestServer elsewhere(m_selfSigned);
    const quint16 otherPort = elsewhere.start();
    // Both servers use the same certificate and host, so TLS would not stop a followed redirect.
    // Only the client's refusal to follow keeps the second server untouched.
    test::TlsTestServer server(m_selfSigned);
    const quint16 port = server.start();
    QVERIFY(otherPort != 0 && port != 0);
    server.handler = [otherPort, path](const test::ServerRequest &) {
        test::ServerReply reply;
        reply.status = 302;
        // The client takes its error text from this JSON, which is how "Moved" comes to be
        // expected below.
        reply.body = R"({"message":"Moved"})";
        reply.headers = {{"Location", QStringLiteral("https://127.0.0.1:%1%2").arg(otherPort).arg(path).toUtf8()}};
        return reply;
    };

    test::FakePlatform platform;
    auto store = std::make_shared<account::SecureStore>(platform.secure,
                                                        std::make_shared<account::PreferenceStore>(platform.prefs));
    // Saved before the requests, so that the signed-in POST has a token to send.
    await(store->saveSession(account::StoredSession{QStringLiteral("token-1"), {}, {}}));
    ApiClient api(store, settingsFor(QStringLiteral("https://127.0.0.1:%1").arg(port)),
                  ApiOptions{{}, freshPins({certificateDigest(m_selfSigned.der)}, {}), {}, 25s});
    try {
        if (method == "GET")
            await(api.get(path));
        else
            await(api.post(path, Json{{"id", "c1"}}, true));
        QFAIL("the redirect was followed");
    } catch (const ApiException &error) {
        QCOMPARE(error.statusCode(), std::optional<int>(302));
        QCOMPARE(error.message(), QStringLiteral("Moved"));
    }
    QCOMPARE(server.requests.size(), 1);
    QCOMPARE(server.requests.first().method, method);
    // The first request did carry a signature, so following the redirect would have been a chance
    // to pass signed headers on to another port.
    QVERIFY(!server.requests.first().header("x-signature").isEmpty());
    QCOMPARE(elsewhere.requests.size(), 0);
    // Stricter than counting requests: the client did not even complete a handshake with the
    // redirect target.
    QCOMPARE(elsewhere.handshakes, 0);
}

// A caller may let the client go as soon as its answer is in. The answer is
// handed over from inside the finished reply's own signal: the network
// client is kept through that signal (deleting it there would delete the
// reply in the middle of it), and goes right after, not held on by the
// reply it owns.
void TlsTest::clientReleasedWhenItsAnswerArrives() {
    auto server = serve(m_selfSigned);
    auto pins = freshPins({certificateDigest(m_selfSigned.der)}, {});
    auto transport = createPinnedTransport(pins, {QStringLiteral("kivo.test")});
    const QPointer<QNetworkAccessManager> manager = &static_cast<QtHttpTransport *>(transport.get())->manager();
    auto api = std::make_unique<ApiClient>(nullptr, settingsFor(url(QStringLiteral("kivo.test"))),
                                           ApiOptions{std::move(transport), pins, {}, 25s});
    int answers = 0;
    const auto ask = [&]() -> QCoro::Task<> {
        for (int i = 0; i < 2; ++i) { // the second on the warm connection
            const ApiBody body = co_await api->get(QStringLiteral("/api/v1/home"));
            answers += body && body->is_object() ? 1 : 0;
        }
        api.reset(); // the client's last owner
    };
    await(ask());
    QCOMPARE(answers, 2);
    QTRY_VERIFY(!manager);
}

// Gives the tests an application object with an event loop but no display, which the network code
// and await() can run on.
QTEST_GUILESS_MAIN(TlsTest)
#include "tst_tls.moc"
