/*
 * Checks the image loader's disk cache and its certificate rules against a local TLS server with a
 * certificate made for the test. Each test installs pins through PinsForTest, fetches through a
 * ui::ImageNetworkAccess and compares the result. The server's request count shows whether an
 * answer came from the network or from disk. Pins are shared by the whole process, so they must be
 * in place before a fetch and are put back when the guard goes out of scope.
 */
#include "net/Pins.h"
#include "net/support/TestServers.h"
#include "ui/ImageCache.h"

#include <QNetworkReply>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

using namespace kivo;

namespace {

struct Fetched {
    QNetworkReply::NetworkError error = QNetworkReply::UnknownNetworkError;
    // Stays 0 when no HTTP answer arrived, as after a failed handshake, because the missing
    // attribute converts to 0.
    int status = 0;
    QByteArray body;
};

Fetched fetch(QNetworkAccessManager &manager, const QUrl &url) {
    std::unique_ptr<QNetworkReply> reply(manager.get(QNetworkRequest(url)));
    QSignalSpy done(reply.get(), &QNetworkReply::finished);
    // A reply that finished before the spy was attached would not signal again, and the wait would
    // run its full ten seconds.
    if (!reply->isFinished())
        done.wait(10000);
    return {reply->error(), reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), reply->readAll()};
}

// For its lifetime, the process's pins are the identity's certificate
// (none without one).
class PinsForTest {
public:
    // The members are initialised in the order of their declaration: m_pins has to come first,
    // since the other two save the current pins from it before the body replaces them.
    explicit PinsForTest(const test::TestIdentity *identity)
        : m_pins(net::PinSet::shared()), m_cert(m_pins->certPins()), m_spki(m_pins->spkiPins()) {
        m_pins->replace(identity ? QStringList{net::certificateDigest(identity->der)} : QStringList(), {},
                        std::chrono::microseconds(0));
    }
    // Runs also when a failed QCOMPARE returns early from the test, so the next test does not
    // inherit these pins.
    ~PinsForTest() { m_pins->replace(m_cert, m_spki, std::chrono::microseconds(0)); }

private:
    std::shared_ptr<net::PinSet> m_pins;
    QStringList m_cert, m_spki;
};

} // namespace

class TestImageCache : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // A second access manager on the same folder (a rebuilt card's image
    // thread, or the next run) answers from disk, although the server marks
    // its answers "no-store"; a failure is not kept.
    void repeatedImagesComeFromDisk() {
        const auto identity = test::makeIdentity({QStringLiteral("localhost"), {QStringLiteral("localhost")}});
        test::TlsTestServer server(identity);
        server.handler = [](const test::ServerRequest &request) {
            test::ServerReply reply;
            // Both answers carry the same 4096-byte body, so the status is what sets the missing
            // image apart.
            reply.status = request.target.startsWith("/missing") ? 404 : 200;
            reply.body = QByteArray(4096, 'x');
            reply.contentType = "image/jpeg";
            reply.headers = {{"Cache-Control", "no-store"}};
            return reply;
        };
        const quint16 port = server.start();
        QVERIFY(port);
        auto url = [port](const char *path) {
            return QUrl(QStringLiteral("https://localhost:%1/%2").arg(port).arg(QLatin1String(path)));
        };
        const PinsForTest pinned(&identity);
        const QStringList trusted{QStringLiteral("localhost")};
        // Declared before the access managers, so the folder is removed after they are gone.
        QTemporaryDir cache;

        {
            // The inner scope destroys this manager before the second one is made, so whatever the
            // second finds must have come from the folder.
            ui::ImageNetworkAccess first(cache.path(), trusted);
            const Fetched got = fetch(first, url("poster.jpg"));
            QCOMPARE(got.error, QNetworkReply::NoError);
            QCOMPARE(got.body.size(), 4096);
            QCOMPARE(fetch(first, url("missing.jpg")).status, 404);
        }
        // One request for the poster and one for the missing image.
        QCOMPARE(server.requests.size(), 2);

        ui::ImageNetworkAccess second(cache.path(), trusted);
        const Fetched again = fetch(second, url("poster.jpg"));
        QCOMPARE(again.error, QNetworkReply::NoError);
        QCOMPARE(again.body.size(), 4096);
        // Still two: the poster was answered without reaching the server.
        QCOMPARE(server.requests.size(), 2);
        // The missing image is asked for again: it may be there by now.
        QCOMPARE(fetch(second, url("missing.jpg")).status, 404);
        QCOMPARE(server.requests.size(), 3);
    }

    // Images over HTTPS follow the client's rules: a certificate that fails
    // the platform's verification is accepted only when pinned for a
    // trusted host, also when the request runs on another thread (as the
    // engine's image loading does).
    void httpsCertificatesFollowThePins() {
        const auto identity = test::makeIdentity({QStringLiteral("localhost"), {QStringLiteral("localhost")}});
        test::TlsTestServer server(identity);
        server.handler = [](const test::ServerRequest &) {
            test::ServerReply reply;
            reply.body = "picture";
            reply.contentType = "image/jpeg";
            return reply;
        };
        const quint16 port = server.start();
        QVERIFY(port);
        const QUrl url(QStringLiteral("https://localhost:%1/p.jpg").arg(port));
        const QStringList trusted{QStringLiteral("localhost")};
        QTemporaryDir cache;

        {
            // Without pins the handshake fails although the host is in the list. The block ends
            // before the next guard is made, so that guard saves the original pins, not the
            // emptied set.
            const PinsForTest none(nullptr);
            ui::ImageNetworkAccess manager(cache.path(), trusted);
            QCOMPARE(fetch(manager, url).error, QNetworkReply::SslHandshakeFailedError);
        }
        const PinsForTest pinned(&identity);
        {
            // The reverse case: the certificate is pinned, but localhost is not among this
            // manager's hosts.
            ui::ImageNetworkAccess other(cache.path(), {QStringLiteral("example.org")});
            QCOMPARE(fetch(other, url).error, QNetworkReply::SslHandshakeFailedError);
        }

        QThread worker;
        worker.start();
        QObject home;
        // Gives invokeMethod a target in the worker thread, so the lambda is queued there instead
        // of running here.
        home.moveToThread(&worker);
        // No network error has the value -1, so it marks a request that has not finished yet.
        std::atomic<int> error{-1};
        QByteArray body;
        QMetaObject::invokeMethod(&home, [&] {
            // Created inside the lambda because an access manager must be used in the thread it
            // belongs to. The separate subfolder keeps it off the cache used above.
            auto *manager = new ui::ImageNetworkAccess(cache.path() + QStringLiteral("/worker"), trusted);
            QNetworkReply *reply = manager->get(QNetworkRequest(url));
            QObject::connect(reply, &QNetworkReply::finished, manager, [&, reply, manager] {
                // Filled before error is set, since a change of error is what ends the wait in the
                // test's thread.
                body = reply->readAll();
                error = reply->error();
                // The reply is a child of the manager and goes with it; QThread also carries out
                // pending deferred deletions as it finishes.
                manager->deleteLater();
            });
        });
        QTRY_VERIFY_WITH_TIMEOUT(error != -1, 10000);
        worker.quit();
        // After this the worker no longer runs, so body, which has no lock, can be read here.
        worker.wait();
        QCOMPARE(error.load(), int(QNetworkReply::NoError));
        QCOMPARE(body, QByteArray("picture"));
    }
};

// Runs with an event loop but no window system, which the network classes do not need.
QTEST_GUILESS_MAIN(TestImageCache)
#include "tst_ui_image_cache.moc"
