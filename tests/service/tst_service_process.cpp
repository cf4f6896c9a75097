// The demo service as the app meets it: the real program on free loopback
// ports, reached over TLS with the certificate accepted by its digest, with
// requests signed by the client's build-time secret.

#include "ServiceTestSupport.h"

#include "support/DemoService.h"
#include <QDateTime>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QStringDecoder>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <kivo/BuildConfig.h>

#include <memory>

using kivo::test::HeaderList;

namespace {

// Snapshot of a finished reply, kept after the reply itself is released. A status of 0 means that
// no HTTP status arrived, for example when the connection broke before a response; error then
// tells why.
struct Answer {
    int status = 0;
    QByteArray body;
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    qint64 elapsedMs = 0;

    // A body that is not a JSON object parses to an empty object, so lookups on a broken or empty
    // body give empty strings and zeros instead of failing. A body that is a JSON array must be
    // parsed separately, as the watch-later test does.
    QJsonObject object() const { return QJsonDocument::fromJson(body).object(); }
    QString message() const { return object().value(QStringLiteral("message")).toString(); }
};

// The signature helpers cover the exact body bytes, so callers serialize once and hand the same
// array to both the signing and the sending step.
QByteArray compact(const QJsonObject &object) { return QJsonDocument(object).toJson(QJsonDocument::Compact); }

using ServiceProcess = kivo::test::DemoService;

} // namespace

// Each private slot is one test, and a slot ending in _data supplies the rows for its namesake.
// The helpers above them block until a reply is complete, so a test reads as a plain sequence of
// requests to a running service.
class ServiceProcessTest : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    // Written once in initTestCase and shared by the services of all tests, unlike the data
    // directories, which are separate for each test or row.
    QString m_media;
    QByteArray m_certDigest;
    std::unique_ptr<QNetworkAccessManager> m_net;
    // One counter feeds both the directory names and the nonces, so numbers in either series may
    // skip, but none is handed out twice within a run.
    int m_serial = 0;

    // Only builds the path, data-1 for the first call, and does not create the directory. Call it
    // once and keep the result when two processes have to share their data.
    QString freshDir() { return m_dir.filePath(QStringLiteral("data-%1").arg(++m_serial)); }

    // Sends one request and waits for it in a local event loop. It returns an Answer even on
    // failure, so the caller has to check status or error. Headers go out exactly as given;
    // nothing is signed or added here.
    Answer send(const QByteArray &method, const QString &url, const QByteArray &body = {},
                const HeaderList &headers = {}) {
        QNetworkRequest request{QUrl(url)};
        // A stalled transfer is aborted after 20 seconds. The abort also emits finished, which
        // ends the wait below, so a silent service cannot hang the test.
        request.setTransferTimeout(20000);
        for (const auto &[name, value] : headers)
            request.setRawHeader(name, value);
        // Started before the request is issued, so elapsedMs includes connecting and the TLS
        // handshake as well as the response.
        QElapsedTimer timer;
        timer.start();
        QNetworkReply *reply = m_net->sendCustomRequest(request, method, body);
        // The self-signed certificate is accepted exactly when it is the demo's.
        const QByteArray expected = m_certDigest;
        // With the reply as context, the connection goes away together with it. For any other
        // certificate the errors are left standing, the handshake fails and the Answer carries
        // status 0.
        connect(reply, &QNetworkReply::sslErrors, reply, [reply, expected](const QList<QSslError> &errors) {
            if (reply->sslConfiguration().peerCertificate().digest(QCryptographicHash::Sha256).toHex() == expected)
                reply->ignoreSslErrors(errors);
        });
        QEventLoop loop;
        connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        // If the reply had already finished, its signal would be past and the loop would never be
        // told to quit.
        if (!reply->isFinished())
            loop.exec();
        Answer answer;
        // Without a response the attribute is an invalid variant, which toInt turns into 0.
        answer.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        answer.body = reply->readAll();
        answer.error = reply->error();
        answer.elapsedMs = timer.elapsed();
        reply->deleteLater();
        return answer;
    }

    // Signs only the path, while the URL that is sent keeps its query:
    // "/api/v1/search/all?query=harbor" is signed as "/api/v1/search/all". Each call uses a new
    // nonce made from the counter and the current time, because the service refuses a repeated
    // one.
    Answer signedGet(const ServiceProcess &service, const QString &path, const QByteArray &token = {}) {
        HeaderList headers = kivo::test::versionHeaders() +
                             kivo::test::signatureHeaders(kivo::build::clientSecret, QUrl(path).path(), {},
                                                          QDateTime::currentMSecsSinceEpoch(),
                                                          "kivopro-nonce-" + QByteArray::number(++m_serial) +
                                                              QByteArray::number(QDateTime::currentMSecsSinceEpoch()));
        // Without a token the header is left out altogether, which lets a test send a request that
        // is correctly signed but not logged in.
        if (!token.isEmpty())
            headers += HeaderList{{"Authorization", "Bearer " + token}};
        return send("GET", service.api(path), {}, headers);
    }

    // The path is signed as it stands, so it must not carry a query. The "p" in the nonce keeps
    // these values apart from those of signedGet.
    Answer signedPost(const ServiceProcess &service, const QString &path, const QByteArray &body,
                      const QByteArray &token) {
        HeaderList headers =
            kivo::test::versionHeaders() +
            kivo::test::signatureHeaders(kivo::build::clientSecret, path, body, QDateTime::currentMSecsSinceEpoch(),
                                         "kivopro-nonce-p" + QByteArray::number(++m_serial));
        headers += HeaderList{{"Authorization", "Bearer " + token}};
        headers += HeaderList{{"Content-Type", "application/json; charset=UTF-8"}};
        return send("POST", service.api(path), body, headers);
    }

    // Login needs the version headers but no signature. A refused login has no token field in its
    // answer, so the result is then an empty array. The device id is the same on every call, which
    // the restart test relies on when it counts devices.
    QByteArray signIn(const ServiceProcess &service, const QByteArray &email, const QByteArray &password,
                      QJsonObject *user = nullptr) {
        const QByteArray body = compact({{QStringLiteral("email"), QString::fromUtf8(email)},
                                         {QStringLiteral("password"), QString::fromUtf8(password)},
                                         {QStringLiteral("deviceId"), QStringLiteral("test-box")},
                                         {QStringLiteral("deviceName"), QStringLiteral("Test box")}});
        HeaderList headers = kivo::test::versionHeaders();
        headers += HeaderList{{"Content-Type", "application/json; charset=UTF-8"}};
        const Answer answer = send("POST", service.api(QStringLiteral("/api/v1/auth/login")), body, headers);
        if (user)
            *user = answer.object().value(QStringLiteral("user")).toObject();
        return answer.object().value(QStringLiteral("token")).toString().toUtf8();
    }

private slots:
    // Runs once before the tests; a failed check here keeps them from running. The certificate
    // file must hold exactly one certificate, since its digest decides which server send accepts.
    void initTestCase() {
        QVERIFY(m_dir.isValid());
        const auto certs = QSslCertificate::fromPath(kivo::test::demoCertFile());
        QCOMPARE(certs.size(), 1);
        m_certDigest = certs.first().digest(QCryptographicHash::Sha256).toHex();
        m_media = m_dir.filePath(QStringLiteral("media"));
        kivo::test::writeStandInMedia(m_media);
        m_net = std::make_unique<QNetworkAccessManager>();
    }

    // Runs before every test and every data row. A new manager starts without the connections kept
    // open to a service that an earlier test has stopped.
    void init() { m_net = std::make_unique<QNetworkAccessManager>(); }

    void speaksSignedHttpsWithTheBuildsSecrets() {
        ServiceProcess service(freshDir(), m_media);
        QVERIFY(service.start());

        // The published pins are the client's build-time pins.
        const Answer pins =
            send("GET", service.api(QStringLiteral("/api/v1/config/pins")), {}, kivo::test::versionHeaders());
        QCOMPARE(pins.status, 200);
        const QJsonObject lists = pins.object().value(QStringLiteral("pins")).toObject();
        QCOMPARE(lists.value(QStringLiteral("certSha256")).toArray().first().toString(),
                 QString::fromLatin1(kivo::build::certPins));
        QCOMPARE(lists.value(QStringLiteral("spkiSha256")).toArray().first().toString(),
                 QString::fromLatin1(kivo::build::spkiPins));
        // Ties the build's pin to the certificate file itself. The two checks above only show that
        // the client and the service agree with each other.
        QCOMPARE(QByteArray(kivo::build::certPins), m_certDigest);

        // A signed request passes once; the same nonce again, an unsigned or a
        // tampered request do not.
        const HeaderList headers =
            kivo::test::versionHeaders() + kivo::test::signatureHeaders(kivo::build::clientSecret,
                                                                        QStringLiteral("/api/v1/bootstrap"), {},
                                                                        QDateTime::currentMSecsSinceEpoch());
        QCOMPARE(send("GET", service.api(QStringLiteral("/api/v1/bootstrap")), {}, headers).status, 200);
        // Exactly the same headers as the request before, so the signature is still right and only
        // the used nonce can be the reason for the refusal.
        const Answer replay = send("GET", service.api(QStringLiteral("/api/v1/bootstrap")), {}, headers);
        QCOMPARE(replay.status, 401);
        QCOMPARE(replay.message(), QStringLiteral("Request nonce was already used."));
        const Answer bare =
            send("GET", service.api(QStringLiteral("/api/v1/bootstrap")), {}, kivo::test::versionHeaders());
        QCOMPARE(bare.status, 401);
        QCOMPARE(bare.message(), QStringLiteral("Missing request signature."));
        // The edits go by position: the last header is the path and index 3 is the nonce. If the
        // header helpers add or reorder entries, these indexes must follow. The nonce is replaced
        // so that the replay check is not what refuses the request.
        HeaderList tampered = headers;
        tampered[tampered.size() - 1].second = "/api/v1/home"; // x-path
        tampered[3].second = "kivopro-nonce-1";                // a fresh nonce, old signature
        QCOMPARE(send("GET", service.api(QStringLiteral("/api/v1/bootstrap")), {}, tampered).status, 401);

        // Sign-in, then authenticated calls with the bearer token.
        QJsonObject user;
        const QByteArray token = signIn(service, "premium@kivo.test", "KivoPremium-2024", &user);
        QVERIFY(!token.isEmpty());
        QCOMPARE(user.value(QStringLiteral("subscription")).toObject().value(QStringLiteral("status")).toString(),
                 QStringLiteral("premium"));
        const Answer home = signedGet(service, QStringLiteral("/api/v1/home"), token);
        QCOMPARE(home.status, 200);
        QVERIFY(home.object().value(QStringLiteral("sections")).toArray().size() >= 5);
        // Signed but without a token. This request also produces the "home 401" line that the log
        // check below looks for.
        QCOMPARE(signedGet(service, QStringLiteral("/api/v1/home")).status, 401);
        QCOMPARE(signedGet(service, QStringLiteral("/api/v1/search/all?query=harbor"), token).status, 200);
        QCOMPARE(signIn(service, "premium@kivo.test", "wrong"), QByteArray());

        // The API is not served over plain HTTP; media insist on their headers.
        QCOMPARE(send("GET", service.media(QStringLiteral("/api/v1/config/pins"))).status, 403);
        QCOMPARE(send("GET", service.media(QStringLiteral("/media/both/vod/index.m3u8"))).status, 403);
        // The Referer names the API's HTTPS origin, not the media address being fetched. Its port
        // is known only at run time, so the value is built here.
        const HeaderList mediaHeaders = {{"Referer", "https://localhost:" + QByteArray::number(service.apiPort) + "/"},
                                         {"User-Agent", "KivoDemoPlayer/1.0"}};
        QCOMPARE(send("GET", service.media(QStringLiteral("/media/both/vod/index.m3u8")), {}, mediaHeaders).status,
                 200);
        // The poster is served without the Referer and User-Agent that the playlist needs.
        QCOMPARE(send("GET", service.media(QStringLiteral("/images/poster/prism.jpg"))).status, 200);

        QCOMPARE(service.stop(), 0);
        // One line per request, and no secret in any of them.
        const QByteArray log = service.log();
        // Paths are logged without their query: the search appears as "/api/v1/search/all", and
        // its term "harbor" must not appear anywhere.
        QVERIFY(log.contains("POST /api/v1/auth/login 200"));
        QVERIFY(log.contains("GET /api/v1/home 401"));
        QVERIFY(log.contains("GET /api/v1/search/all 200"));
        QVERIFY(!log.contains(token));
        QVERIFY(!log.contains("KivoPremium-2024"));
        QVERIFY(!log.contains(kivo::build::clientSecret));
        QVERIFY(!log.contains("harbor"));
    }

    // Two processes run one after the other on the same data directory. The inner block ends the
    // first before the second starts, and only the token and the movie id are carried across.
    void watchLaterAndSessionsSurviveARestart() {
        const QString data = freshDir();
        QByteArray token;
        QString movieId;
        {
            ServiceProcess service(data, m_media);
            QVERIFY(service.start());
            token = signIn(service, "free@kivo.test", "KivoFree-2024");
            const QJsonArray movies = signedGet(service, QStringLiteral("/api/v1/movies?page=1&limit=20"), token)
                                          .object()
                                          .value(QStringLiteral("movies"))
                                          .toArray();
            // Needs at least four movies on the first page; with fewer, the id would be empty.
            movieId = movies.at(3).toObject().value(QStringLiteral("_id")).toString();
            const QByteArray body = compact(
                {{QStringLiteral("contentId"), movieId}, {QStringLiteral("contentType"), QStringLiteral("Movie")}});
            QCOMPARE(signedPost(service, QStringLiteral("/api/v1/user/watch-later"), body, token).status, 201);
            QCOMPARE(service.stop(), 0);
        }
        ServiceProcess again(data, m_media);
        QVERIFY(again.start());
        // Uses the token issued by the first process, so a 200 shows that the session was stored
        // and not just held in memory.
        const Answer list = signedGet(again, QStringLiteral("/api/v1/user/watch-later?page=1&limit=20"), token);
        QCOMPARE(list.status, 200);
        const QJsonArray entries = QJsonDocument::fromJson(list.body).array();
        QCOMPARE(entries.size(), 1);
        QCOMPARE(entries.first().toObject().value(QStringLiteral("onModel")).toString(), QStringLiteral("Movie"));
        QCOMPARE(
            entries.first().toObject().value(QStringLiteral("item")).toObject().value(QStringLiteral("_id")).toString(),
            movieId);
        QJsonObject user;
        signIn(again, "free@kivo.test", "KivoFree-2024", &user);
        // The second login comes from the same device id, so it must not add a device: the count
        // stays at 1.
        QCOMPARE(user.value(QStringLiteral("deviceCount")).toInt(), 1);
    }

    // Each fault mode, set on the command line and through the admin path.
    void faultModes_data() {
        // Five modes, each set in two ways, give ten rows, and every row starts its own service.
        QTest::addColumn<QString>("mode");
        QTest::addColumn<bool>("fromCommandLine");
        for (const char *mode : {"status:503", "slow:1200", "malformed-json", "invalid-utf8", "drop"}) {
            // clang-format off
            QTest::addRow("%s, command line", mode) << QString::fromLatin1(mode) << true;
            QTest::addRow("%s, admin path", mode) << QString::fromLatin1(mode) << false;
            // clang-format on
        }
    }
    void faultModes() {
        QFETCH(QString, mode);
        QFETCH(bool, fromCommandLine);
        const QString path = QStringLiteral("/api/v1/config/pins");
        // A rule is the path, an equals sign and the mode, such as
        // "/api/v1/config/pins=status:503". The same text serves the command line and the admin
        // request.
        const QString rule = path + QLatin1Char('=') + mode;
        ServiceProcess service(freshDir(), m_media,
                               fromCommandLine ? QStringList{QStringLiteral("--fault"), rule} : QStringList{});
        QVERIFY(service.start());
        if (!fromCommandLine) {
            const Answer added =
                send("POST", service.api(QStringLiteral("/admin/faults")), compact({{QStringLiteral("rule"), rule}}),
                     {{"Content-Type", "application/json"}});
            QCOMPARE(added.status, 201);
        }

        // This path answers without a signature, so the injected fault is the only thing that can
        // change the result.
        const Answer answer = send("GET", service.api(path), {}, kivo::test::versionHeaders());
        if (mode == QLatin1String("status:503")) {
            QCOMPARE(answer.status, 503);
            QCOMPARE(answer.message(), QStringLiteral("Injected fault: status 503."));
        } else if (mode == QLatin1String("slow:1200")) {
            QCOMPARE(answer.status, 200);
            // Only a lower bound, with 50 ms of tolerance: 1160 ms passes and 1100 ms fails. An
            // upper bound would make the test depend on the load of the machine.
            QVERIFY2(answer.elapsedMs >= 1150, QByteArray::number(answer.elapsedMs));
        } else if (mode == QLatin1String("malformed-json")) {
            QCOMPARE(answer.status, 200);
            QJsonParseError error;
            QJsonDocument::fromJson(answer.body, &error);
            QVERIFY(error.error != QJsonParseError::NoError);
        } else if (mode == QLatin1String("invalid-utf8")) {
            QCOMPARE(answer.status, 200);
            QStringDecoder utf8(QStringDecoder::Utf8);
            // The decoder works lazily, when its result is converted to a string. The variable is
            // otherwise unread, but without it hasError would be asked before anything was
            // decoded.
            const QString text = utf8(answer.body);
            QVERIFY(utf8.hasError());
        } else {
            // The connection ends without a response, so there is no status and only the network
            // error shows what happened.
            QCOMPARE(answer.status, 0);
            QVERIFY(answer.error != QNetworkReply::NoError);
        }

        // Cleared rules leave the path working again.
        QCOMPARE(send("DELETE", service.api(QStringLiteral("/admin/faults"))).status, 200);
        const Answer healed = send("GET", service.api(path), {}, kivo::test::versionHeaders());
        QCOMPARE(healed.status, 200);
        // Status 200 alone would prove little, since three of the modes also answer 200; the pins
        // show that the real body is back.
        QVERIFY(healed.object().contains(QStringLiteral("pins")));
    }

    // The order of requests matters: with times=1 the first one uses up the fault and gets 500,
    // and the second gets 200. The live fault has no such limit here and lasts until it is
    // cleared.
    void faultRunsOutAndLiveChannelBreaks() {
        ServiceProcess service(freshDir(), m_media,
                               {QStringLiteral("--fault"), QStringLiteral("/api/v1/config/pins=status:500,times=1"),
                                QStringLiteral("--live-fault"), QStringLiteral("kivo-news-live=break:600")});
        QVERIFY(service.start());
        QCOMPARE(
            send("GET", service.api(QStringLiteral("/api/v1/config/pins")), {}, kivo::test::versionHeaders()).status,
            500);
        QCOMPARE(
            send("GET", service.api(QStringLiteral("/api/v1/config/pins")), {}, kivo::test::versionHeaders()).status,
            200);
        QCOMPARE(send("GET", service.media(QStringLiteral("/media/open/live/kivo-news-live/0/index.m3u8"))).status,
                 503);
        // Another channel keeps playing, so the fault is confined to the channel named in the
        // rule.
        QCOMPARE(send("GET", service.media(QStringLiteral("/media/open/live/kivo-sports-24-7/0/index.m3u8"))).status,
                 200);
        // Live faults are cleared through the media address, whereas the request faults in
        // faultModes are cleared through the API address.
        QCOMPARE(send("DELETE", service.media(QStringLiteral("/admin/live-faults"))).status, 200);
        QCOMPARE(send("GET", service.media(QStringLiteral("/media/open/live/kivo-news-live/0/index.m3u8"))).status,
                 200);
    }

    void refusesBadOptions_data() {
        QTest::addColumn<QStringList>("arguments");
        // clang-format off
        QTest::newRow("update kind") << QStringList{QStringLiteral("--update"), QStringLiteral("later")};
        // The rule has the right shape, a path and a mode, so it is the unknown mode that must be
        // refused. The live fault row does the same with a channel that the test above uses
        // successfully.
        QTest::newRow("fault mode") << QStringList{QStringLiteral("--fault"), QStringLiteral("/x=explode")};
        QTest::newRow("live fault") << QStringList{QStringLiteral("--live-fault"), QStringLiteral("kivo-news-live=stall")};
        QTest::newRow("token lifetime") << QStringList{QStringLiteral("--token-ttl"), QStringLiteral("0")};
        QTest::newRow("certificate") << QStringList{QStringLiteral("--cert"), QStringLiteral("/nonexistent.pem")};
        // clang-format on
    }
    // A bad option must end the program with a nonzero exit code and a message under its own name,
    // so that a refusal can be told from a silent exit.
    void refusesBadOptions() {
        QFETCH(QStringList, arguments);
        ServiceProcess service(freshDir(), m_media, arguments);
        QVERIFY(!service.start());
        QVERIFY(service.stop() != 0);
        QVERIFY(service.log().contains("kivo-demo-service: "));
    }
};

// Supplies main with the application object that the event loop and the network classes need. The
// moc file is included after it because the class with Q_OBJECT is defined in this source file and
// not in a header.
QTEST_MAIN(ServiceProcessTest)
#include "tst_service_process.moc"
