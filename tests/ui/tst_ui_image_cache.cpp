/*
 * Tests how pictures are fetched, kept on disk, shared between askers, retried after a fault and
 * held to the certificate rules. The servers run on the loopback: a TLS server read through an
 * access manager with fetch(), and a plain one with selectable faults read through a loader and
 * store with fetchPoster(). The servers' request counts show whether an answer came from the
 * network. To stand for a later run, a test lets the first loader or manager go out of scope and
 * builds another on the same folder. Pins, message handler and disk observer belong to the whole
 * process, so scoped objects undo each change.
 */
#include "net/Pins.h"
#include "net/support/TestServers.h"
#include "ui/ImageCache.h"
#include "ui/PosterLoader.h"
#include "ui/PosterStore.h"

#include <QBuffer>
#include <QDirIterator>
#include <QImage>
#include <QNetworkReply>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <mutex>

using namespace kivo;
using namespace std::chrono_literals;

namespace {

// Tests compare pictures byte for byte, also between separate calls of this function, so the
// picture and its encoding must come out the same each time.
QByteArray pngBytes() {
    QImage picture(8, 12, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    return bytes;
}

// A loopback HTTP server whose every request meets `step`: a PNG marked
// "no-store", a 503, the connection dropped before any answer, or no answer
// at all.
class FlakyServer : public QObject {
public:
    enum class Step { Picture, ServerError, Drop, Stall };

    FlakyServer() {
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            // One signal may stand for several waiting connections, so the queue is emptied each
            // time.
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                // Sockets stay children of this object until it goes and are not deleted one by
                // one. Their addresses are therefore not reused while they serve as keys in
                // m_buffers.
                socket->setParent(this);
                connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onData(socket); });
            }
        });
        // No port is given, so the system picks a free one, and url() reads it back. Listening
        // must therefore start before a test asks for an address.
        m_server.listen(QHostAddress::LocalHost);
    }

    QString url(const QString &path) const {
        return QStringLiteral("http://127.0.0.1:%1/%2").arg(m_server.serverPort()).arg(path);
    }

    // Read when a request is complete, so a test can change it between two fetches from the same
    // server.
    Step step = Step::Picture;
    // Counted before the answer is chosen, so dropped and stalled requests count as well.
    int requests = 0;
    const QByteArray picture = pngBytes();

private:
    void onData(QTcpSocket *socket) {
        // A request may arrive in pieces. They are gathered for each socket until the blank line
        // that ends the headers; clearing the buffer then lets a further request on that socket
        // start afresh.
        QByteArray &buffer = m_buffers[socket];
        buffer += socket->readAll();
        if (!buffer.contains("\r\n\r\n"))
            return;
        buffer.clear();
        ++requests;
        auto answer = [socket](const QByteArray &status, const QByteArray &type, const QByteArray &body) {
            socket->write("HTTP/1.1 " + status + "\r\nContent-Type: " + type +
                          "\r\nContent-Length: " + QByteArray::number(body.size()) +
                          "\r\nCache-Control: no-store\r\nConnection: close\r\n\r\n" + body);
            // Closes only after the written answer has been sent, whereas abort() in the Drop case
            // ends the connection at once.
            socket->disconnectFromHost();
        };
        switch (step) {
        case Step::Picture:
            answer("200 OK", "image/png", picture);
            break;
        case Step::ServerError:
            answer("503 Service Unavailable", "text/plain", "busy");
            break;
        case Step::Drop:
            socket->abort();
            break;
        // The socket stays open without a word, so only the client's side can end the wait.
        case Step::Stall:
            break;
        }
    }

    QTcpServer m_server;
    QHash<QTcpSocket *, QByteArray> m_buffers;
};

// A failed fetch is answered with empty bytes; "answered" tells that apart from no answer within
// the time limit.
struct Got {
    bool answered = false;
    QByteArray bytes;
    bool fromNetwork = false;
};

// One fetch through the store, waited for (10 s at most).
Got fetchPoster(ui::PosterStore &store, ui::PosterLoader &loader, const QString &url) {
    QObject owner;
    // Shared with the callback, so that an answer arriving after the time limit still has
    // somewhere to write when this function has returned.
    auto got = std::make_shared<Got>();
    store.fetch(loader, url, &owner, [got](const QByteArray &bytes, bool fromNetwork) {
        *got = {true, bytes, fromNetwork};
    });
    QDeadlineTimer limit(10s);
    // Waiting has to keep the event loop running: FlakyServer lives on this same thread and could
    // not answer during a blocking wait.
    while (!got->answered && !limit.hasExpired())
        QTest::qWait(5);
    return *got;
}

// The warnings logged (from any thread) while it lives.
class WarningLog {
public:
    // A message handler is a plain function and cannot capture, so it finds its object through
    // instance(). The pointer is set before the handler is installed, and only one log may live at
    // a time. Other message types are not kept, but all messages are passed on to the previous
    // handler.
    WarningLog() {
        instance() = this;
        m_previous =
            qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &context, const QString &message) {
                if (type == QtWarningMsg) {
                    const std::scoped_lock lock(instance()->m_mutex);
                    instance()->m_lines << message;
                }
                instance()->m_previous(type, context, message);
            });
    }
    ~WarningLog() {
        // The handler goes first and the pointer after it; the other way round, a message in
        // between would meet a null instance.
        qInstallMessageHandler(m_previous);
        instance() = nullptr;
    }
    bool contains(const QString &part) {
        const std::scoped_lock lock(m_mutex);
        return std::any_of(m_lines.cbegin(), m_lines.cend(), [&](const QString &line) { return line.contains(part); });
    }

private:
    static WarningLog *&instance() {
        static WarningLog *log = nullptr;
        return log;
    }
    QtMessageHandler m_previous = nullptr;
    std::mutex m_mutex;
    QStringList m_lines;
};

// The files of a disk cache folder.
QStringList cacheFiles(const QString &folder) {
    QStringList files;
    QDirIterator it(folder, {QStringLiteral("*.d")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << it.next();
    return files;
}

// The status stays 0 when no HTTP answer came, as after a failed handshake.
struct Fetched {
    QNetworkReply::NetworkError error = QNetworkReply::UnknownNetworkError;
    int status = 0;
    QByteArray body;
};

Fetched fetch(QNetworkAccessManager &manager, const QUrl &url) {
    std::unique_ptr<QNetworkReply> reply(manager.get(QNetworkRequest(url)));
    QSignalSpy done(reply.get(), &QNetworkReply::finished);
    // A reply that has already finished will not send the signal again, and waiting for it would
    // use up the full ten seconds.
    if (!reply->isFinished())
        done.wait(10000);
    return {reply->error(), reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), reply->readAll()};
}

// For its lifetime, the process's pins are the identity's certificate
// (none without one).
class PinsForTest {
public:
    // The old pins are copied in the initialiser list, before the body replaces them. This relies
    // on m_pins being declared ahead of the two lists, since members are initialised in the order
    // of declaration.
    explicit PinsForTest(const test::TestIdentity *identity)
        : m_pins(net::PinSet::shared()), m_cert(m_pins->certPins()), m_spki(m_pins->spkiPins()) {
        m_pins->replace(identity ? QStringList{net::certificateDigest(identity->der)} : QStringList(), {},
                        std::chrono::microseconds(0));
    }
    ~PinsForTest() { m_pins->replace(m_cert, m_spki, std::chrono::microseconds(0)); }

private:
    std::shared_ptr<net::PinSet> m_pins;
    QStringList m_cert, m_spki;
};

} // namespace

// Each test makes its own server and, where it names a cache folder, a fresh temporary one, so no
// test is answered from another's files.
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
            // Both kinds of answer carry the same picture, so only the status sets the missing
            // image apart.
            reply.status = request.target.startsWith("/missing") ? 404 : 200;
            reply.body = pngBytes();
            reply.contentType = "image/png";
            reply.headers = {{"Cache-Control", "no-store"}};
            return reply;
        };
        const quint16 port = server.start();
        QVERIFY(port);
        auto url = [port](const char *path) {
            // The host has to be "localhost" and not the numeric address, to match both the name
            // in the certificate and the trusted list.
            return QUrl(QStringLiteral("https://localhost:%1/%2").arg(port).arg(QLatin1String(path)));
        };
        const PinsForTest pinned(&identity);
        const QStringList trusted{QStringLiteral("localhost")};
        // Declared before the access managers, so the folder is removed only after they are gone.
        QTemporaryDir cache;

        {
            ui::ImageNetworkAccess first(cache.path(), trusted);
            const Fetched got = fetch(first, url("poster.jpg"));
            QCOMPARE(got.error, QNetworkReply::NoError);
            QCOMPARE(got.body, pngBytes());
            QCOMPARE(fetch(first, url("missing.jpg")).status, 404);
        }
        QCOMPARE(server.requests.size(), 2);

        ui::ImageNetworkAccess second(cache.path(), trusted);
        const Fetched again = fetch(second, url("poster.jpg"));
        QCOMPARE(again.error, QNetworkReply::NoError);
        QCOMPARE(again.body, pngBytes());
        // Still two requests, the poster and the missing image from the first manager, so this
        // poster came from disk.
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
            // Here the host is trusted but nothing is pinned; in the next block the certificate is
            // pinned but the host is not in the list. Either condition alone must leave the
            // handshake failing.
            const PinsForTest none(nullptr);
            ui::ImageNetworkAccess manager(cache.path(), trusted);
            QCOMPARE(fetch(manager, url).error, QNetworkReply::SslHandshakeFailedError);
        }
        const PinsForTest pinned(&identity);
        {
            ui::ImageNetworkAccess other(cache.path(), {QStringLiteral("example.org")});
            QCOMPARE(fetch(other, url).error, QNetworkReply::SslHandshakeFailedError);
        }

        QThread worker;
        worker.start();
        QObject home;
        // Moving this object makes the call below run on the worker thread, so the manager and its
        // reply are created, used and deleted there.
        home.moveToThread(&worker);
        // -1 stands for "not finished", as no network error has that value and success is 0.
        std::atomic<int> error{-1};
        QByteArray body;
        QMetaObject::invokeMethod(&home, [&] {
            auto *manager = new ui::ImageNetworkAccess(cache.path() + QStringLiteral("/worker"), trusted);
            QNetworkReply *reply = manager->get(QNetworkRequest(url));
            QObject::connect(reply, &QNetworkReply::finished, manager, [&, reply, manager] {
                // The body is stored before the error because the error ends the wait on the
                // test's thread.
                body = reply->readAll();
                error = reply->error();
                manager->deleteLater();
            });
        });
        QTRY_VERIFY_WITH_TIMEOUT(error != -1, 10000);
        // The thread is stopped and joined before the body is read and before the objects it uses
        // go out of scope.
        worker.quit();
        worker.wait();
        QCOMPARE(error.load(), int(QNetworkReply::NoError));
        QCOMPARE(body, QByteArray("picture"));
    }

    // A poster stored and then found again (by a store whose memory is
    // empty) reads and writes the disk cache on the loader's thread only.
    void posterDiskStepsStayOffTheUiThread() {
        FlakyServer server;
        QTemporaryDir cache;
        std::mutex mutex;
        QList<ui::ImageDiskStep> steps;
        int onUiThread = 0;
        // Called on whichever thread does the disk step, hence the lock around the list and the
        // counter.
        ui::observeImageDisk([&](ui::ImageDiskStep step) {
            const std::scoped_lock lock(mutex);
            steps << step;
            if (QThread::currentThread() == QCoreApplication::instance()->thread())
                ++onUiThread;
        });
        // Declared after the variables the observer refers to, so it is removed before they are
        // destroyed.
        const auto stop = qScopeGuard([] { ui::observeImageDisk({}); });
        const QString url = server.url(QStringLiteral("poster.png"));

        {
            ui::PosterLoader loader(cache.path());
            ui::PosterStore store;
            const Got got = fetchPoster(store, loader, url);
            QCOMPARE(got.bytes, server.picture);
            QVERIFY(got.fromNetwork);
        }
        {
            const std::scoped_lock lock(mutex);
            QVERIFY(steps.contains(ui::ImageDiskStep::Write));
            // Forgets the first round, so that the Read looked for below must come from the second
            // loader.
            steps.clear();
        }
        ui::PosterLoader loader(cache.path());
        ui::PosterStore store;
        const Got again = fetchPoster(store, loader, url);
        QCOMPARE(again.bytes, server.picture);
        QVERIFY(!again.fromNetwork);
        QCOMPARE(server.requests, 1);
        const std::scoped_lock lock(mutex);
        QVERIFY(steps.contains(ui::ImageDiskStep::Read));
        // This counter was not reset between the rounds, so it covers storing as well as finding
        // again.
        QCOMPARE(onUiThread, 0);
    }

    void damagedFilesAreFetchedAgain_data() {
        QTest::addColumn<QString>("damage");
        QTest::addColumn<QString>("logged");
        QTest::newRow("cut short") << "cut"
                                   << "was cut short";
        QTest::newRow("body no picture") << "body"
                                         << "was no picture";
        QTest::newRow("whole file garbage") << "garbage"
                                            << "could not be read";
    }

    // A kept file that is cut short or garbage is dropped, logged and
    // fetched again; the picture then kept is whole.
    void damagedFilesAreFetchedAgain() {
        QFETCH(QString, damage);
        QFETCH(QString, logged);
        FlakyServer server;
        QTemporaryDir cache;
        const QString url = server.url(QStringLiteral("poster.png"));
        {
            ui::PosterLoader loader(cache.path());
            ui::PosterStore store;
            QCOMPARE(fetchPoster(store, loader, url).bytes, server.picture);
        }
        const QStringList files = cacheFiles(cache.path());
        // Exactly one file has to exist, otherwise the damage below might hit something other than
        // the poster.
        QCOMPARE(files.size(), 1);
        QFile file(files.first());
        QVERIFY(file.open(QIODevice::ReadWrite));
        const qint64 size = file.size();
        if (damage == QLatin1String("cut")) {
            // The picture is the last part of the file, so the 40 bytes lost are its tail, while
            // what stands before it stays whole.
            QVERIFY(file.resize(size - 40));
        } else if (damage == QLatin1String("body")) {
            // Pictures are kept as they came, at the end of the file.
            QVERIFY(file.seek(size - server.picture.size()));
            // As many bytes are written as the picture had, so the file keeps its length and only
            // the content can give the damage away.
            file.write(QByteArray(server.picture.size(), 'x'));
        } else {
            // The file is open at its start, so this overwrites everything, including what stands
            // before the picture.
            file.write(QByteArray(size, '\x5a'));
        }
        file.close();

        {
            // Made before the loader and so destroyed after it, which means warnings from the
            // loader's thread are caught for as long as it lives.
            WarningLog warnings;
            ui::PosterLoader loader(cache.path());
            ui::PosterStore store;
            const Got again = fetchPoster(store, loader, url);
            QCOMPARE(again.bytes, server.picture);
            QVERIFY(again.fromNetwork);
            QCOMPARE(server.requests, 2);
            QVERIFY(warnings.contains(logged));
        }
        // A third loader and store show that the damaged file was really replaced: the answer
        // comes from disk and the server still counts two requests.
        ui::PosterLoader loader(cache.path());
        ui::PosterStore store;
        const Got kept = fetchPoster(store, loader, url);
        QCOMPARE(kept.bytes, server.picture);
        QVERIFY(!kept.fromNetwork);
        QCOMPARE(server.requests, 2);
    }

    // Cards asking for a picture while it is on its way wait for the same
    // request.
    void oneRequestForConcurrentAskers() {
        FlakyServer server;
        ui::PosterLoader loader({});
        ui::PosterStore store;
        const QString url = server.url(QStringLiteral("poster.png"));
        QObject first, second;
        QByteArray bytes[2];
        store.fetch(loader, url, &first, [&](const QByteArray &got, bool) { bytes[0] = got; });
        // Asked before the event loop runs again. The server shares this thread, so it cannot have
        // answered the first request yet.
        store.fetch(loader, url, &second, [&](const QByteArray &got, bool) { bytes[1] = got; });
        QTRY_VERIFY(!bytes[0].isEmpty() && !bytes[1].isEmpty());
        QCOMPARE(bytes[1], server.picture);
        QCOMPARE(server.requests, 1);
    }

    void faultsFailAndAreRetriedLater_data() {
        QTest::addColumn<FlakyServer::Step>("fault");
        QTest::newRow("server error") << FlakyServer::Step::ServerError;
        QTest::newRow("connection dropped") << FlakyServer::Step::Drop;
        QTest::newRow("no answer in time") << FlakyServer::Step::Stall;
    }

    // A failed picture is not asked for again before its retry time, which
    // doubles with each further failure; once the fault is gone the next
    // try brings it.
    void faultsFailAndAreRetriedLater() {
        QFETCH(FlakyServer::Step, fault);
        FlakyServer server;
        server.step = fault;
        QTemporaryDir cache;
        ui::PosterLoader loader(cache.path(), {}, 300ms);
        // The second value is the wait after a first failure; a second failure in a row makes it
        // 400 ms.
        ui::PosterStore store(1024, 200ms);
        const QString url = server.url(QStringLiteral("poster.png"));

        const Got failed = fetchPoster(store, loader, url);
        QVERIFY(failed.answered);
        QVERIFY(failed.bytes.isEmpty());
        // No exact count is assumed for the first fetch, only at least one request; the later
        // checks compare with this number.
        const int asked = server.requests;
        QVERIFY(asked >= 1);
        QVERIFY(store.retryIn(url) > 0ms);
        // Still within the wait, so the store answers with a failure by itself and the server's
        // count does not move.
        QVERIFY(fetchPoster(store, loader, url).bytes.isEmpty());
        QCOMPARE(server.requests, asked);

        QTRY_COMPARE(store.retryIn(url), 0ms);
        // The wait is over but the fault is still there, so this try reaches the server and fails
        // a second time.
        QVERIFY(fetchPoster(store, loader, url).bytes.isEmpty());
        QVERIFY(server.requests > asked);
        // A wait that had not grown could show 200 ms at most, so more than that proves the
        // doubling to 400 ms.
        QVERIFY(store.retryIn(url) > 200ms);

        // Mending the server does not shorten the wait already set, so the test still has to sit
        // it out.
        server.step = FlakyServer::Step::Picture;
        QTRY_COMPARE_WITH_TIMEOUT(store.retryIn(url), 0ms, 2000);
        const Got recovered = fetchPoster(store, loader, url);
        QCOMPARE(recovered.bytes, server.picture);
        QCOMPARE(store.retryIn(url), 0ms);
    }

    // A loader that goes away (its engine closing) answers what it was
    // asked with a failure that sets no retry time; a new loader fetches.
    void aLoaderGoingAwayAnswersItsRequests() {
        FlakyServer server;
        server.step = FlakyServer::Step::Stall;
        ui::PosterStore store;
        const QString url = server.url(QStringLiteral("poster.png"));
        QObject owner;
        bool answered = false;
        {
            ui::PosterLoader loader({});
            // A picture arriving here would leave the flag false, so only a failure lets the test
            // go on.
            store.fetch(loader, url, &owner, [&](const QByteArray &bytes, bool) { answered = bytes.isEmpty(); });
            // Makes sure the request has reached the server, so that the loader is destroyed in
            // the middle of it and not before it began.
            QTRY_COMPARE(server.requests, 1);
        }
        QTRY_VERIFY(answered);
        // With no wait set, the same store can ask through the new loader at once.
        QCOMPARE(store.retryIn(url), 0ms);
        server.step = FlakyServer::Step::Picture;
        ui::PosterLoader loader({});
        QCOMPARE(fetchPoster(store, loader, url).bytes, server.picture);
    }
};

QTEST_GUILESS_MAIN(TestImageCache)
#include "tst_ui_image_cache.moc"
