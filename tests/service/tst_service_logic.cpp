// The demo service's logic in process: request signatures, sign-in and
// tokens, watch later, the stream exchange, the bootstrap announcement, fault
// rules, live playlists, the making of the media and the catalogue's shape.
// The clock is the test's.

#include "Service.h"
#include "ServiceTestSupport.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <kivo/BuildConfig.h>

#include "account/UserProfile.h"
#include "catalog/model/ContentReaders.h"
#include "core/StorageCipher.h"

using namespace kivo::demo;
using kivo::test::HeaderList;

namespace {

// In milliseconds, as the signature helper expects: it divides by 1000 to get the timestamp
// header. The value is a whole number of seconds, so the tests can add 3599 * 1000 or 9999 and
// know exactly on which side of a one-second or ten-second limit they land.
const qint64 kStart = 1760000000000; // a fixed "now"

// The last argument turns exceptions off: a body that isn't JSON gives a discarded value instead
// of a throw, and is_object() is false on it. Callers that index the result straight away count on
// the service having answered with JSON.
Json parse(const Reply &reply) { return Json::parse(reply.body.toStdString(), nullptr, false); }

// Compares a JSON value with an expected value, showing both as JSON text.
#define JCOMPARE(actual, expected)                                                                                     \
    QCOMPARE(QString::fromStdString(Json(actual).dump()), QString::fromStdString(Json(expected).dump()))

// Gives an empty string for a body that isn't an object or has no "message", so a comparison with
// an expected text fails with both texts printed instead of throwing. A "message" that isn't a
// string would still throw from get().
QString messageOf(const Reply &reply) {
    const Json body = parse(reply);
    return body.is_object() && body.contains("message") ? QString::fromStdString(body["message"].get<std::string>())
                                                        : QString();
}

} // namespace

// One service is made once and shared by the tests that mostly read; tests that count devices, age
// tokens, save titles or need other options make their own. What a test leaves in the shared
// service stays for the tests after it: clientReadsEveryAnswer() expects exactly one saved title
// on the premium account, so no other test may save one there. The folder is declared first and so
// destroyed last, after the shared service that keeps its data in it.
class ServiceLogicTest : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    // Every service made here reads its time from this field through a lambda, so moving it moves
    // the clock of a service that is already running. init() puts it back.
    qint64 m_now = kStart;
    // Made in initTestCase() and kept for the whole run, so its accounts, tokens and used nonces
    // carry over from test to test.
    std::unique_ptr<DemoService> m_service;
    // Counts for two purposes: it numbers the data folders and makes request nonces unique. It is
    // never reset. The clock returns to the same start before each test, so without a counter that
    // keeps growing the shared service would see old nonces again and refuse the requests.
    qint64 m_nonce = 0;

    // Builds a service that makes no media and takes its secret, key and IV from the build
    // configuration, which is also where the requests and the client's cipher get theirs. Leaving
    // `code` out lets the service choose the announced version code; bootstrapAnnouncement() shows
    // what it chooses.
    std::unique_ptr<DemoService> makeService(const QString &update = QStringLiteral("none"),
                                             std::optional<int> code = std::nullopt) {
        ServiceOptions options;
        // The counter goes up before use, so no two services share a data folder, and one test's
        // accounts and lists can't turn up in another's.
        options.dataDir = m_dir.filePath(QStringLiteral("data-") + QString::number(++m_nonce));
        options.mediaDir = m_dir.filePath(QStringLiteral("media"));
        options.generateMedia = false;
        options.update = update;
        options.updateVersionCode = code;
        // One hour; tokens() steps its clock to one second before this limit and then onto it, so
        // a change here has to be matched there.
        options.tokenTtlSeconds = 3600;
        options.logRequests = false;
        options.clientSecret = QString::fromUtf8(kivo::build::clientSecret);
        options.storageKey = QString::fromUtf8(kivo::build::storageKey);
        options.storageIv = QString::fromUtf8(kivo::build::storageIv);
        // The lambda captures the test object and reads m_now at each call instead of copying it.
        // The service must therefore not outlive the test object.
        return std::make_unique<DemoService>(options, [this] { return m_now; });
    }

    // Builds the request a client would send, without a socket. The version headers go on even
    // when `sign` is false, so an unsigned request is refused for its signature and not for a
    // missing version. It counts as coming over the secure port from the local machine; tests of
    // other cases change the fields afterwards.
    Request request(const QByteArray &method, const QString &pathAndQuery, const QByteArray &body = {},
                    const HeaderList &extra = {}, bool sign = true) {
        Request r;
        r.method = method;
        // Splits "/list?page=2&limit=2" into the path and its query. Only the path goes into the
        // signature headers below, so the query is not covered by them.
        const QUrl url(pathAndQuery);
        r.path = url.path();
        r.query = QUrlQuery(url);
        r.body = body;
        r.secure = true;
        r.fromLoopback = true;
        HeaderList headers = kivo::test::versionHeaders();
        if (sign) {
            // A fresh nonce per request, as the client makes them.
            headers += kivo::test::signatureHeaders(kivo::build::clientSecret, r.path, body, m_now,
                                                    "kivopro-nonce-" + QByteArray::number(m_now * 1000 + ++m_nonce));
        }
        // The extra headers come last, so one with the same name replaces the usual one. Names are
        // stored in lower case, which lets a test reach a header as r.headers["x-signature"] and
        // change it.
        for (const auto &[name, value] : headers + extra)
            r.headers.insert(name.toLower(), value);
        return r;
    }

    // Sends a signed request, with a bearer token when one is given. An empty token adds no
    // authorization header at all, which is how tokens() gets the answer for a caller who never
    // signed in. The request is signed at the current m_now, so after a clock jump only the token
    // has aged and not the signature.
    Reply call(DemoService &service, const QByteArray &method, const QString &path, const QByteArray &body = {},
               const QByteArray &token = {}) {
        HeaderList extra;
        if (!token.isEmpty())
            extra.append({"authorization", "Bearer " + token});
        return service.handle(request(method, path, body, extra));
    }

    // Signs in without a signature, since the login path asks for none, and returns the access
    // token. Any status but 200 gives an empty token and leaves `*user` as it was, so a caller
    // that reuses one `user` variable keeps the earlier answer after a failed sign-in.
    QByteArray signIn(DemoService &service, const QString &email, const QString &password,
                      const QString &device = QStringLiteral("device-1"), Json *user = nullptr) {
        const Json body{{"email", email.toStdString()},
                        {"password", password.toStdString()},
                        {"deviceId", device.toStdString()},
                        {"deviceName", "Test box"}};
        const Reply reply = service.handle(
            request("POST", QStringLiteral("/api/v1/auth/login"), QByteArray::fromStdString(body.dump()), {}, false));
        if (reply.status != 200)
            return {};
        const Json answer = parse(reply);
        if (user)
            *user = answer["user"];
        return QByteArray::fromStdString(answer["token"].get<std::string>());
    }

private slots:
    void initTestCase() {
        QVERIFY(m_dir.isValid());
        m_service = makeService();
    }

    // QTest calls this before each test function and before each row of a data-driven one. The
    // shared service therefore sees its clock jump back whenever the previous test had moved it
    // forward.
    void init() { m_now = kStart; }

    // Signed paths: the request passes only with every header right.
    void signatures_data() {
        // `tamper` names the branch of signatures() that spoils the request; the row title is only
        // for the report. An empty `message` means that just the status is compared.
        QTest::addColumn<QString>("tamper");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("message");
        // clang-format off
        QTest::newRow("intact") << QString() << 200 << QString();
        // Missing headers get a message of their own, apart from that of a signature that is
        // present but wrong.
        QTest::newRow("unsigned") << "unsigned" << 401 << "Missing request signature.";
        QTest::newRow("signature") << "signature" << 401 << "Invalid request signature.";
        QTest::newRow("other secret") << "secret" << 401 << "Invalid request signature.";
        QTest::newRow("version 2") << "version" << 401 << "Unsupported signature version.";
        QTest::newRow("body digest") << "digest" << 401 << "Request body does not match x-content-sha256.";
        QTest::newRow("x-path") << "path" << 401 << "x-path does not match the request path.";
        // Together with the four-minute row this brackets the limit: a request four minutes old
        // still passes and one six minutes old does not. Both are signed again for their own time,
        // so the age is all that differs.
        QTest::newRow("six minutes old") << "old" << 401 << "Request timestamp is too old.";
        QTest::newRow("six minutes ahead") << "future" << 401 << "Request timestamp is in the future.";
        QTest::newRow("four minutes old") << "recent" << 200 << QString();
        // The two ends of a signed 64-bit number. Turning such a timestamp into milliseconds, or
        // subtracting it from the clock, would overflow if done carelessly and could land inside
        // the allowed window. The expected answers are the ordinary ones for too late and too
        // early.
        QTest::newRow("largest timestamp") << "largest" << 401 << "Request timestamp is in the future.";
        QTest::newRow("smallest timestamp") << "smallest" << 401 << "Request timestamp is too old.";
        // Status 400 and not 401: the signature is still right here, and the request is refused
        // for lacking a header that every client sends.
        QTest::newRow("no app version") << "appversion" << 400 << "Missing or invalid app version headers.";
        // clang-format on
    }
    // Starts from a request that would pass and changes one thing. The signature covers only the
    // timestamp and the nonce, so changing the body, the path header or the signature version
    // leaves it valid, and the service has to find each of these by a check of its own. That is
    // why each row can expect its own message.
    void signatures() {
        QFETCH(QString, tamper);
        QFETCH(int, status);
        QFETCH(QString, message);
        const QString path = QStringLiteral("/api/v1/bootstrap");
        Request r = request("GET", path, {}, {}, tamper != QLatin1String("unsigned"));
        // Replaces all six signature headers with a consistent set for another time or secret, so
        // nothing but that time or secret is wrong. No nonce is passed, so the helper derives one
        // from the time: the four-minute row, which must pass, gets a nonce that no request signed
        // at the start time has used.
        auto resign = [&](qint64 at, const QByteArray &secret) {
            for (const auto &[name, value] : kivo::test::signatureHeaders(secret, path, {}, at))
                r.headers.insert(name, value);
        };
        // Swaps the first hex digit for another valid one: 'a' becomes 'b', and anything else
        // becomes 'a'. The text is thus sure to change while it keeps its length and stays
        // readable as hex, so the comparison itself is tested and not the parsing.
        if (tamper == QLatin1String("signature"))
            r.headers["x-signature"][0] = r.headers["x-signature"][0] == 'a' ? 'b' : 'a';
        else if (tamper == QLatin1String("secret"))
            resign(m_now, "not-the-client-secret");
        else if (tamper == QLatin1String("version"))
            r.headers["x-signature-ver"] = "2";
        else if (tamper == QLatin1String("digest"))
            r.body = "{}";
        else if (tamper == QLatin1String("path"))
            r.headers["x-path"] = "/api/v1/home";
        else if (tamper == QLatin1String("old"))
            resign(m_now - 6 * 60 * 1000, kivo::build::clientSecret);
        else if (tamper == QLatin1String("future"))
            resign(m_now + 6 * 60 * 1000, kivo::build::clientSecret);
        else if (tamper == QLatin1String("recent"))
            resign(m_now - 4 * 60 * 1000, kivo::build::clientSecret);
        else if (tamper == QLatin1String("largest") || tamper == QLatin1String("smallest")) {
            // Written by hand because signatureHeaders() takes milliseconds in a qint64 and
            // divides by 1000, so it can't reach either end of the range. The nonce stays as it
            // was, and the signature is made again over the new timestamp; otherwise the request
            // could be refused for its signature and the time check would go untested.
            const QByteArray timestamp =
                tamper == QLatin1String("largest") ? "9223372036854775807" : "-9223372036854775808";
            r.headers["x-timestamp"] = timestamp;
            r.headers["x-signature"] =
                QMessageAuthenticationCode::hash(timestamp + '.' + r.headers["x-nonce"], kivo::build::clientSecret,
                                                 QCryptographicHash::Sha256)
                    .toHex();
        } else if (tamper == QLatin1String("appversion"))
            r.headers.remove("x-app-version");
        const Reply reply = m_service->handle(r);
        QCOMPARE(reply.status, status);
        if (!message.isEmpty())
            QCOMPARE(messageOf(reply), message);
    }

    // Sends the very same request object each time, with the same nonce, timestamp and signature.
    // Four minutes later the timestamp alone would still be accepted, as the "four minutes old"
    // row shows, so a service that forgot its nonces any sooner would let the repeat through here.
    void replayedNonceIsRefused() {
        const Request r = request("GET", QStringLiteral("/api/v1/bootstrap"));
        QCOMPARE(m_service->handle(r).status, 200);
        const Reply again = m_service->handle(r);
        QCOMPARE(again.status, 401);
        QCOMPARE(messageOf(again), QStringLiteral("Request nonce was already used."));
        // Still refused near the end of the timestamp's window.
        m_now += 4 * 60 * 1000;
        QCOMPARE(m_service->handle(r).status, 401);
    }

    void unsignedPathsNeedNoSignature() {
        // The paths a client needs before it has a session: the pins and the login. The requests
        // still carry the version headers, because request() adds them in any case.
        QCOMPARE(m_service->handle(request("GET", QStringLiteral("/api/v1/config/pins"), {}, {}, false)).status, 200);
        QVERIFY(!signIn(*m_service, QStringLiteral("premium@kivo.test"), QStringLiteral("KivoPremium-2024")).isEmpty());
    }

    // Uses a fresh service, since the device counts are absolute. A device counts once per
    // account: box-a gives 1, box-a again still 1, box-b makes 2, and the same box-a on the other
    // account starts at 1 again.
    void signInAndDevices() {
        auto service = makeService();
        Json user;
        // The address is sent with spaces around it and in capitals, and must still find the
        // account.
        QVERIFY(!signIn(*service, QStringLiteral("  PREMIUM@kivo.test "), QStringLiteral("KivoPremium-2024"),
                        QStringLiteral("box-a"), &user)
                     .isEmpty());
        JCOMPARE(user["subscription"]["status"], "premium");
        JCOMPARE(user["deviceCount"], 1);
        signIn(*service, QStringLiteral("premium@kivo.test"), QStringLiteral("KivoPremium-2024"),
               QStringLiteral("box-a"), &user);
        JCOMPARE(user["deviceCount"], 1);
        signIn(*service, QStringLiteral("premium@kivo.test"), QStringLiteral("KivoPremium-2024"),
               QStringLiteral("box-b"), &user);
        JCOMPARE(user["deviceCount"], 2);
        signIn(*service, QStringLiteral("free@kivo.test"), QStringLiteral("KivoFree-2024"), QStringLiteral("box-a"),
               &user);
        JCOMPARE(user["subscription"]["status"], "free");
        JCOMPARE(user["deviceCount"], 1);

        // Two tokens of one account are different and both valid.
        const QByteArray first = signIn(*service, QStringLiteral("free@kivo.test"), QStringLiteral("KivoFree-2024"));
        const QByteArray second = signIn(*service, QStringLiteral("free@kivo.test"), QStringLiteral("KivoFree-2024"));
        QVERIFY(first != second);
        QCOMPARE(call(*service, "GET", QStringLiteral("/api/v1/home"), {}, first).status, 200);
        QCOMPARE(call(*service, "GET", QStringLiteral("/api/v1/home"), {}, second).status, 200);
    }

    void wrongCredentials_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("message");
        // clang-format off
        QTest::newRow("wrong password") << QByteArray("{\"email\":\"premium@kivo.test\",\"password\":\"KivoFree-2024\"," "\"deviceId\":\"d\",\"deviceName\":\"n\"}") << 401 << "Invalid email or password.";
        // An account that doesn't exist gets the same status and text as a wrong password, so the
        // answer doesn't tell the two apart.
        QTest::newRow("unknown account") << QByteArray("{\"email\":\"nobody@kivo.test\",\"password\":\"x\",\"deviceId\":\"d\",\"deviceName\":\"n\"}") << 401 << "Invalid email or password.";
        QTest::newRow("no password") << QByteArray("{\"email\":\"premium@kivo.test\"}") << 400 << "Email and password are required.";
        // A body that can't be parsed is treated like one with the fields missing: status 400 and
        // the same text, not a server error.
        QTest::newRow("not JSON") << QByteArray("email=premium") << 400 << "Email and password are required.";
        // clang-format on
    }
    void wrongCredentials() {
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        QFETCH(QString, message);
        const Reply reply = m_service->handle(request("POST", QStringLiteral("/api/v1/auth/login"), body, {}, false));
        QCOMPARE(reply.status, status);
        QCOMPARE(messageOf(reply), message);
        // Looks at the whole raw body, not at one member, so a token placed anywhere in a refusal
        // would be noticed.
        QVERIFY(!reply.body.contains("token"));
    }

    void tokens() {
        auto service = makeService(); // tokens live for an hour
        const QByteArray token = signIn(*service, QStringLiteral("free@kivo.test"), QStringLiteral("KivoFree-2024"));
        QCOMPARE(messageOf(call(*service, "GET", QStringLiteral("/api/v1/home"))),
                 QStringLiteral("Authentication required."));
        // One character more makes the token unknown. The text differs from the one for no token
        // at all, and both differ from the one for an expired token.
        QCOMPARE(messageOf(call(*service, "GET", QStringLiteral("/api/v1/home"), {}, token + "x")),
                 QStringLiteral("Invalid access token."));
        // The token lives 3600 seconds. At 3599 seconds it still works; one second later, at
        // exactly 3600, it has expired, so the limit itself is already outside its life.
        m_now += 3599 * 1000;
        QCOMPARE(call(*service, "GET", QStringLiteral("/api/v1/home"), {}, token).status, 200);
        m_now += 1000;
        const Reply expired = call(*service, "GET", QStringLiteral("/api/v1/home"), {}, token);
        QCOMPARE(expired.status, 401);
        QCOMPARE(messageOf(expired), QStringLiteral("Session expired. Please sign in again."));
    }

    // Saves two films and an adult one, then checks the refusals, the order, the paging and the
    // removal on that same list. The later counts depend on every earlier step: three entries
    // after the adds, two after the one removal that succeeds.
    void watchLater() {
        auto service = makeService();
        const QByteArray token =
            signIn(*service, QStringLiteral("premium@kivo.test"), QStringLiteral("KivoPremium-2024"));
        const Catalog &catalog = service->catalog();
        // Picks titles by their properties and not by fixed ids, so the test survives a change of
        // the catalogue's contents. It needs at least three regular films, one series and one
        // adult film; of the last two, the last match in the catalogue is taken.
        QList<const TitleDef *> movies;
        const TitleDef *series = nullptr;
        const TitleDef *adult = nullptr;
        for (const TitleDef &t : catalog.titles()) {
            if (!t.adult && t.kind == TitleDef::Kind::Movie)
                movies.append(&t);
            if (!t.adult && t.kind == TitleDef::Kind::Series)
                series = &t;
            if (t.adult && t.kind == TitleDef::Kind::Movie)
                adult = &t;
        }
        const QString path = QStringLiteral("/api/v1/user/watch-later");
        // Posts with the account's token. The type is passed apart from the id, so a call can name
        // a type that doesn't fit the title.
        auto add = [&](const QString &id, const char *type) {
            const Json body{{"contentId", id.toStdString()}, {"contentType", type}};
            return call(*service, "POST", path, QByteArray::fromStdString(body.dump()), token);
        };
        // 201 tells that an entry was made. The order of these three adds is what the newest-first
        // check below reads back in reverse.
        QCOMPARE(add(movies[0]->id, "Movie").status, 201);
        QCOMPARE(add(movies[1]->id, "Movie").status, 201);
        QCOMPARE(add(adult->id, "XMovie").status, 201);
        // Saving a title again answers 200 and adds no second entry. It doesn't move the title to
        // the front either: this film was saved first, and it is still last in the list read
        // below.
        QCOMPARE(add(movies[0]->id, "Movie").status, 200); // already listed: not twice
        // Three different refusals: the id is a series although the type says film, the id is a
        // regular film sent as an adult one, and further down a type that is never allowed. Each
        // has its own text, so the client can tell which part was wrong.
        QCOMPARE(messageOf(add(series->id, "Movie")), QStringLiteral("Only movies can be saved for later."));
        QCOMPARE(messageOf(add(movies[2]->id, "XMovie")), QStringLiteral("contentType does not match the content."));
        // Well formed but in no catalogue entry, so it is answered as not found and not as a bad
        // request.
        QCOMPARE(add(QStringLiteral("000000000000000000000000"), "Movie").status, 404);
        QCOMPARE(messageOf(add(movies[2]->id, "Series")), QStringLiteral("contentType must be Movie or XMovie."));

        // Newest first, entries carry onModel and the nested item; pages by limit.
        const Json all = parse(call(*service, "GET", path + QStringLiteral("?page=1&limit=20"), {}, token));
        QCOMPARE(all.size(), 3u);
        JCOMPARE(all[0]["onModel"], "XMovie");
        JCOMPARE(all[0]["item"]["_id"], adult->id.toStdString());
        JCOMPARE(all[0]["item"]["isAdult"], true);
        JCOMPARE(all[2]["item"]["_id"], movies[0]->id.toStdString());
        // Three entries at two a page: page 2 holds only the oldest one. Page 3 is an empty list
        // with no error, which is how a client that keeps asking finds the end, while page 0 is a
        // bad request because pages count from 1.
        const Json second = parse(call(*service, "GET", path + QStringLiteral("?page=2&limit=2"), {}, token));
        QCOMPARE(second.size(), 1u);
        JCOMPARE(second[0]["item"]["_id"], movies[0]->id.toStdString());
        QCOMPARE(parse(call(*service, "GET", path + QStringLiteral("?page=3&limit=2"), {}, token)).size(), 0u);
        QCOMPARE(call(*service, "GET", path + QStringLiteral("?page=0"), {}, token).status, 400);

        // Lists are per account.
        const QByteArray other = signIn(*service, QStringLiteral("free@kivo.test"), QStringLiteral("KivoFree-2024"));
        // Read from the same service just after the premium account saved its titles, so an entry
        // shared between accounts would show here.
        QCOMPARE(parse(call(*service, "GET", path, {}, other)).size(), 0u);

        // The first removal finds the entry and the second doesn't, so the second answers 404. The
        // list then holds two of the three titles.
        QCOMPARE(call(*service, "DELETE", path + QLatin1Char('/') + movies[1]->id, {}, token).status, 200);
        QCOMPARE(call(*service, "DELETE", path + QLatin1Char('/') + movies[1]->id, {}, token).status, 404);
        QCOMPARE(parse(call(*service, "GET", path, {}, token)).size(), 2u);
    }

    // Every source the catalogue publishes ends in a playable URL of this
    // service: directly, or through the exchange on the path the client uses.
    void everySourceResolves() {
        const QByteArray token =
            signIn(*m_service, QStringLiteral("premium@kivo.test"), QStringLiteral("KivoPremium-2024"));
        const Catalog &catalog = m_service->catalog();
        // Made from the same key and IV as the service's own, so it can undo the answers that come
        // back encrypted.
        const StreamCipher cipher(QString::fromUtf8(kivo::build::storageKey),
                                  QString::fromUtf8(kivo::build::storageIv));
        // Collects the shapes met on the way. A loop over the catalogue alone would pass just as
        // well if one shape had vanished from it; the check after the loop makes sure that each
        // shape was really exercised.
        QSet<QString> forms;
        // Follows one source as a client would: take the key as a URL when it is one, otherwise
        // exchange it and unpack the answer. The checks inside return only from this lambda when
        // they fail; QTest still marks the test as failed, and the loop goes on to the next
        // source.
        auto check = [&](const SourceDef &source, bool adult) {
            const QString key = catalog.sourceKey(source);
            if (key.startsWith(QStringLiteral("http://"))) {
                // A plain URL needs no exchange. Text after a '|' carries request headers along
                // with the URL, as in "index.m3u8|Referer=x", and counts as a form of its own.
                forms.insert(key.contains(QLatin1Char('|')) ? QStringLiteral("suffix") : QStringLiteral("url"));
                return;
            }
            const Json body{{"encryptedKey", key.toStdString()}};
            const QString path = adult ? QStringLiteral("/api/v1/x-content/get-stream-url")
                                       : QStringLiteral("/api/v1/content/get-stream-url");
            const Reply reply = call(*m_service, "POST", path, QByteArray::fromStdString(body.dump()), token);
            QCOMPARE(reply.status, 200);
            Json answer = parse(reply);
            // The address may be under any of three names. A "streamUrl" that isn't null wins,
            // then "url", then "source"; a null "streamUrl" is passed over and not taken as the
            // answer.
            Json url = answer.contains("streamUrl") && !answer["streamUrl"].is_null() ? answer["streamUrl"]
                       : answer.contains("url")                                       ? answer["url"]
                                                                                      : answer["source"];
            // The member found may be an object that holds the address one level down. This has to
            // be unpacked before the text is read, because get<std::string>() throws on an object.
            if (url.is_object()) {
                forms.insert(QStringLiteral("nested"));
                url = url["url"];
            }
            QString text = QString::fromStdString(url.get<std::string>());
            // Anything that doesn't begin like a URL is taken as hex ciphertext. A text that can't
            // be decrypted becomes an empty string, which the prefix check below then rejects, so
            // a bad answer fails there and not on an empty optional.
            if (!text.startsWith(QStringLiteral("http"))) {
                forms.insert(QStringLiteral("ciphertext"));
                text = cipher.decryptHex(text.toLatin1()).value_or(QString());
            }
            QVERIFY2(text.startsWith(QStringLiteral("http://127.0.0.1:")), qPrintable(text));
            for (const char *member : {"headers", "drm", "drmConfig"}) {
                if (answer.contains(member))
                    forms.insert(QLatin1String(member));
            }
        };
        for (const TitleDef &t : catalog.titles()) {
            // Of a title's own sources, only the "direct" ones of an adult title go through the
            // adult path; the rest use the regular one. For episodes, further down, the title
            // alone decides.
            for (const SourceDef &s : t.sources)
                check(s, t.adult && s.provider == QLatin1String("direct"));
            for (const SeasonDef &season : t.seasons) {
                for (const EpisodeDef &e : season.episodes) {
                    for (const SourceDef &s : e.sources)
                        check(s, t.adult);
                }
            }
        }
        // Each name must have been seen at least once. The message of a failure is the missing
        // form itself.
        for (const char *form : {"url", "suffix", "nested", "ciphertext", "headers", "drm", "drmConfig"})
            QVERIFY2(forms.contains(QLatin1String(form)), form);

        // The adult path serves adult titles only; keys must decrypt.
        for (const TitleDef &t : catalog.titles()) {
            // Looks for the first regular title whose first source has to be exchanged, since a
            // plain URL never reaches the service. Its key is good on the regular path, so the 404
            // comes from asking on the adult one. One such title is enough, hence the break.
            if (t.adult || t.sources.isEmpty() || catalog.sourceKey(t.sources[0]).startsWith(QStringLiteral("http")))
                continue;
            const Json body{{"encryptedKey", catalog.sourceKey(t.sources[0]).toStdString()}};
            QCOMPARE(call(*m_service, "POST", QStringLiteral("/api/v1/x-content/get-stream-url"),
                          QByteArray::fromStdString(body.dump()), token)
                         .status,
                     404);
            break;
        }
        // Three hex digits don't make whole bytes, so this can't be a ciphertext. The request
        // after it has no "encryptedKey" member at all and is answered as malformed.
        QCOMPARE(messageOf(call(*m_service, "POST", QStringLiteral("/api/v1/content/get-stream-url"),
                                "{\"encryptedKey\":\"abc\"}", token)),
                 QStringLiteral("Invalid stream key."));
        QCOMPARE(call(*m_service, "POST", QStringLiteral("/api/v1/content/get-stream-url"), "{\"key\":\"abc\"}", token)
                     .status,
                 400);
    }

    void bootstrapAnnouncement_data() {
        QTest::addColumn<QString>("update");
        // -1 means that no code is configured and is turned into an empty optional below, because
        // the test table holds plain integers.
        QTest::addColumn<int>("configuredCode");
        QTest::addColumn<int>("code");
        QTest::addColumn<bool>("forced");
        // clang-format off
        QTest::newRow("none") << "none" << -1 << 7 << false;
        QTest::newRow("optional") << "optional" << -1 << 8 << false;
        QTest::newRow("forced") << "forced" << -1 << 8 << true;
        // A configured code replaces the default of 8. The mode still decides on its own whether
        // the update is forced.
        QTest::newRow("forced, chosen code") << "forced" << 12 << 12 << true;
        // clang-format on
    }
    void bootstrapAnnouncement() {
        QFETCH(QString, update);
        QFETCH(int, configuredCode);
        QFETCH(int, code);
        QFETCH(bool, forced);
        auto service = makeService(update, configuredCode < 0 ? std::nullopt : std::optional<int>(configuredCode));
        const Json version = parse(call(*service, "GET", QStringLiteral("/api/v1/bootstrap")))["settings"]["version"];
        // The Windows-specific members and the general ones must agree, whichever a client reads.
        JCOMPARE(version["windowsVersionCode"], code);
        JCOMPARE(version["versionCode"], code);
        JCOMPARE(version["windowsForceUpdate"], forced);
        JCOMPARE(version["isForceUpdate"], forced);
        // The name follows the mode only: with the chosen code 12 it is the same as with the
        // default code 8.
        JCOMPARE(version["versionName"], update == QLatin1String("none") ? "6.0.5" : "6.0.6");
    }

    void faultRules_data() {
        QTest::addColumn<QString>("text");
        // For a rule that is accepted, describe() must give back the very text it was parsed from,
        // so a described rule can be fed in again.
        QTest::addColumn<QString>("described"); // empty: refused
        // clang-format off
        QTest::newRow("status") << "/api/v1/home=status:503" << "/api/v1/home=status:503";
        QTest::newRow("prefix, times") << "/api/v1/live*=drop,times=2" << "/api/v1/live*=drop,times=2";
        QTest::newRow("slow") << "/api/v1/movies=slow:1500" << "/api/v1/movies=slow:1500";
        QTest::newRow("malformed") << "/x=malformed-json" << "/x=malformed-json";
        QTest::newRow("utf8") << "/x=invalid-utf8" << "/x=invalid-utf8";
        // The target has colons of its own, so the mode must end at the first colon only and
        // everything after it belongs to the address.
        QTest::newRow("redirect, elsewhere") << "/media/moved/a.m3u8=redirect:http://localhost:47080/media/open/a.m3u8" << "/media/moved/a.m3u8=redirect:http://localhost:47080/media/open/a.m3u8";
        // The option after the comma must be cut from the target, or the redirect would lead to a
        // path ending in ",times=1".
        QTest::newRow("redirect, same host, once") << "/media/moved*=redirect:/media/open/a.m3u8,times=1" << "/media/moved*=redirect:/media/open/a.m3u8,times=1";
        QTest::newRow("no path") << "=drop" << "";
        QTest::newRow("redirect without target") << "/x=redirect" << "";
        // A target has to be a path from the root or a full web address. This one is neither; the
        // next row is a full address with a scheme that isn't accepted.
        QTest::newRow("redirect to a relative path") << "/x=redirect:media/open/a.m3u8" << "";
        QTest::newRow("redirect to another scheme") << "/x=redirect:ftp://localhost/a" << "";
        QTest::newRow("relative path") << "api/v1/home=drop" << "";
        QTest::newRow("unknown mode") << "/x=explode" << "";
        // Not a valid HTTP status, since these start at 100.
        QTest::newRow("status out of range") << "/x=status:99" << "";
        QTest::newRow("slow without time") << "/x=slow" << "";
        QTest::newRow("drop with argument") << "/x=drop:3" << "";
        QTest::newRow("unknown option") << "/x=drop,often=2" << "";
        // A rule that may apply zero times would never do anything, so it is refused and not
        // stored.
        QTest::newRow("times zero") << "/x=drop,times=0" << "";
        // clang-format on
    }
    void faultRules() {
        QFETCH(QString, text);
        QFETCH(QString, described);
        QString error;
        // The row's expected text doubles as the verdict: empty means refused, and a refusal must
        // come with a reason in `error`.
        const auto rule = parseFaultRule(text, &error);
        QCOMPARE(rule.has_value(), !described.isEmpty());
        if (rule)
            QCOMPARE(rule->describe(), described);
        else
            QVERIFY(!error.isEmpty());
    }

    // The first rule covers a whole prefix but only twice; the second covers one exact path
    // without a limit. While the first has uses left it wins even for the path that the second
    // names exactly, because rules are tried in the order they were added.
    void faultsApplyInOrderAndRunOut() {
        Faults faults;
        QString error;
        faults.add(*parseFaultRule(QStringLiteral("/api/v1/live*=status:500,times=2"), &error));
        faults.add(*parseFaultRule(QStringLiteral("/api/v1/live/abc=drop"), &error));
        QVERIFY(!faults.take(QStringLiteral("/api/v1/home")));
        // First use of the prefix rule, although the exact rule matches as well. The next line
        // spends the second use, on the bare path without anything after it, which a prefix also
        // matches.
        QCOMPARE(faults.take(QStringLiteral("/api/v1/live/abc"))->mode, FaultRule::Mode::Status);
        QCOMPARE(faults.take(QStringLiteral("/api/v1/live"))->mode, FaultRule::Mode::Status);
        // The prefix rule is used up, so the exact one gets its turn. The bare path now matches
        // nothing, and the exact rule still applies when asked again, since it has no count.
        QCOMPARE(faults.take(QStringLiteral("/api/v1/live/abc"))->mode, FaultRule::Mode::Drop);
        QVERIFY(!faults.take(QStringLiteral("/api/v1/live")));
        QCOMPARE(faults.take(QStringLiteral("/api/v1/live/abc"))->mode, FaultRule::Mode::Drop);

        // Starts 10 seconds after the given time and lasts 30, so it holds from 10000 up to but
        // not including 40000 milliseconds. The checks below stand at 9999, 10000 and 40000, and
        // one asks for another channel at a time when the fault is active.
        const auto live = parseLiveFault(QStringLiteral("kivo-news-live=break:30,after=10"), kStart, &error);
        QVERIFY(live);
        faults.add(*live);
        QVERIFY(!faults.liveFaultAt(QStringLiteral("kivo-news-live"), kStart + 9999));
        QVERIFY(faults.liveFaultAt(QStringLiteral("kivo-news-live"), kStart + 10000));
        QVERIFY(!faults.liveFaultAt(QStringLiteral("kivo-sports-24-7"), kStart + 10000));
        QVERIFY(!faults.liveFaultAt(QStringLiteral("kivo-news-live"), kStart + 40000));
        // An unknown kind of fault is refused, and so is a known kind without a duration on the
        // next line.
        QVERIFY(!parseLiveFault(QStringLiteral("kivo-news-live=freeze:3"), kStart, &error));
        QVERIFY(!parseLiveFault(QStringLiteral("kivo-news-live=stall"), kStart, &error));
    }

    // The window follows the clock; sequence numbers only grow; every
    // segment's discontinuity number equals the loop it belongs to.
    void livePlaylistWindow() {
        // The third segment is shorter than the others, so a window that reckoned with one fixed
        // segment length would drift from these sums. Segment ends fall at 4, 8 and 10.5 seconds,
        // then at 14.5 and so on in the next round.
        const QList<double> loop = {4.0, 4.0, 2.5}; // 10.5 s
        // Nothing is listed at time zero: a segment appears only once it has been played out in
        // full.
        QCOMPARE(livePlaylist(loop, 0, 5).count("seg-"), 0);
        // After 9 seconds the segments ending at 4 and 8 are complete and the one ending at 10.5
        // isn't. Two are listed, numbering starts at 0, and the short segment's duration must not
        // appear yet.
        const QByteArray early = livePlaylist(loop, 9.0, 5);
        QVERIFY(early.contains("#EXT-X-MEDIA-SEQUENCE:0\n"));
        QCOMPARE(early.count("seg-"), 2);
        QVERIFY(early.contains("#EXTINF:2.500,\n") == false);

        qint64 lastFirst = -1;
        // Steps through more than eleven rounds of the loop in 0.75-second steps, which don't line
        // up with the segment ends, so the window is seen at many different offsets.
        for (double t = 0; t < 120; t += 0.75) {
            const QByteArray text = livePlaylist(loop, t, 5);
            const QList<QByteArray> lines = text.split('\n');
            // Set to -1 for each playlist, so a missing header line shows up as a wrong number in
            // the comparisons below. `expected` stays -1 until the first segment is read.
            qint64 first = -1;
            qint64 discontinuity = -1;
            qint64 expected = -1;
            int listed = 0;
            for (const QByteArray &line : lines) {
                // The numbers 22 and 30 are the lengths of the two tags with their colons. The
                // plain discontinuity tag is compared as a whole line, so the longer sequence tag
                // isn't counted as a break.
                if (line.startsWith("#EXT-X-MEDIA-SEQUENCE:"))
                    first = line.mid(22).toLongLong();
                else if (line.startsWith("#EXT-X-DISCONTINUITY-SEQUENCE:"))
                    discontinuity = line.mid(30).toLongLong();
                else if (line == "#EXT-X-DISCONTINUITY")
                    ++discontinuity;
                else if (line.startsWith("seg-")) {
                    // Takes the number out of a name such as "seg-7.ts": four characters off the
                    // front, three off the end.
                    const qint64 seq = line.mid(4).chopped(3).toLongLong();
                    // The first segment must carry the number the header announces, and each later
                    // one must follow without a gap.
                    QCOMPARE(seq, (expected < 0 ? first : expected));
                    // With three segments in a round, segment 7 belongs to round 7 / 3 = 2. The
                    // header's number plus the breaks read so far must give the same, even when
                    // the window starts in the middle of a round.
                    QCOMPARE(discontinuity, seq / 3);
                    expected = seq + 1;
                    ++listed;
                }
            }
            // The start of the window may stand still between two steps but never go back, since a
            // player would take that for a new stream.
            QVERIFY(first >= lastFirst);
            QVERIFY(listed <= 5);
            // By 18.5 seconds five segments are complete, so well after that the window must be
            // full. Before it a shorter list is allowed.
            if (t > 30)
                QCOMPARE(listed, 5);
            lastFirst = first;
        }
        // An entry whose duration isn't a number is left out and doesn't count as zero.
        QCOMPARE(playlistDurations("#EXTM3U\n#EXTINF:4.000000,\na.ts\n#EXTINF:2.5,\nb.ts\n#EXTINF:x,\n"),
                 (QList<double>{4.0, 2.5}));
    }

    // A stand-in for ffmpeg: writes what its last argument names (a playlist
    // with one segment, a manifest, or a few bytes) and notes it in "runs".
    // A run whose output contains the text in "hold" waits while that file
    // exists; one whose output contains the text in "fail" writes a partial
    // file and fails.
    static QString writeFakeFfmpeg(const QString &dir) {
        // The script finds its control files next to itself through $0, so a test steers it just
        // by writing and removing files in `dir`, even while a run is going on. "hold" and "fail"
        // must not be empty to have an effect, and their content is matched anywhere in the output
        // path: "/audio/" catches every file of that set.
        const QString path = QDir(dir).filePath(QStringLiteral("ffmpeg"));
        kivo::test::writeFile(path, R"sh(#!/bin/sh
here=$(dirname "$0")
for a; do out=$a; done
echo "$out" >>"$here/runs"
if [ -s "$here/hold" ]; then
  case "$out" in *"$(cat "$here/hold")"*) while [ -e "$here/hold" ]; do sleep 0.02; done ;; esac
fi
if [ -s "$here/fail" ]; then
  case "$out" in *"$(cat "$here/fail")"*) echo partial >"$out"; exit 1 ;; esac
fi
case "$out" in
  *.m3u8) printf '#EXTM3U\n#EXT-X-TARGETDURATION:4\n#EXTINF:4.000,\nseg000.ts\n#EXT-X-ENDLIST\n' >"$out"
          printf ts >"$(dirname "$out")/seg000.ts" ;;
  *.mpd) printf '<MPD><Period>\n<AdaptationSet id="1" lang="eng">\n</AdaptationSet>\n</Period></MPD>\n' >"$out" ;;
  *) printf media >"$out" ;;
esac
)sh");
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return path;
    }

    // Unlike makeService(), this leaves media making at its default and takes the media folder
    // from the caller. Two services given the same folder one after the other behave like a
    // restart: what was made stays, while the account data is new each time.
    std::unique_ptr<DemoService> makeMediaService(const QString &mediaDir, const QString &ffmpeg) {
        ServiceOptions options;
        options.dataDir = m_dir.filePath(QStringLiteral("data-") + QString::number(++m_nonce));
        options.mediaDir = mediaDir;
        options.ffmpeg = ffmpeg;
        options.mediaWorkers = 3; // one run held leaves room for the others
        options.logRequests = false;
        options.clientSecret = QString::fromUtf8(kivo::build::clientSecret);
        options.storageKey = QString::fromUtf8(kivo::build::storageKey);
        options.storageIv = QString::fromUtf8(kivo::build::storageIv);
        return std::make_unique<DemoService>(options, [this] { return m_now; });
    }

    // Carries no signature, token or version headers: media paths are answered without them, as a
    // player can't add them.
    Reply getMedia(DemoService &service, const QString &path) {
        Request r;
        r.method = "GET";
        r.path = path;
        r.fromLoopback = true;
        return service.handle(r);
    }

    // First start: the sets Home's first rows play come first and are served
    // while the rest are made; a stream not made yet answers 503 with
    // Retry-After and says so; progress counts up to every title; the
    // film's parts are not served.
    void mediaServedSetBySetWhileTheRestAreMade() {
        QTemporaryDir tools, media;
        const QString ffmpeg = writeFakeFfmpeg(tools.path());
        // Written before start(), or the audio run might be past the check by the time the file
        // exists. The run with "/audio/" in its output then waits, and all other sets can finish.
        kivo::test::writeFile(tools.filePath(QStringLiteral("hold")), "/audio/");
        auto service = makeMediaService(media.path(), ffmpeg);
        Media &m = service->media();
        QSignalSpy progressed(&m, &Media::progressChanged);
        m.start();
        // Read right after start(), before the event loop has run again, so no finished run can
        // have been counted yet.
        QCOMPARE(m.progress().playable, 0);
        QTRY_VERIFY(m.made(QStringLiteral("vod")) && m.made(QStringLiteral("live0")) &&
                    m.made(QStringLiteral("live1")) && m.made(QStringLiteral("tracks")) &&
                    m.made(QStringLiteral("cenc")));
        QVERIFY(!m.ready());
        // One copy is taken so that all the comparisons below are about the same moment. Only the
        // held audio set is missing, hence all sets but one.
        const Media::Progress partway = m.progress();
        QVERIFY(partway.playable > 0 && partway.playable < partway.titles);
        QCOMPARE(partway.made, partway.sets - 1);
        QVERIFY(progressed.count() >= 2);

        QCOMPARE(getMedia(*service, QStringLiteral("/media/open/vod/index.m3u8")).status, 200);
        QCOMPARE(getMedia(*service, QStringLiteral("/media/open/vod/movie.mp4")).status, 200);
        // These files belong to the making of the film. They answer 404, and not the 503 of a set
        // that is still to come, because the set itself is finished.
        QCOMPARE(getMedia(*service, QStringLiteral("/media/open/vod/part0.mp4")).status, 404);
        QCOMPARE(getMedia(*service, QStringLiteral("/media/open/vod/tone.m4a")).status, 404);
        const LiveEventDef &channel = service->catalog().liveEvents().first();
        QCOMPARE(getMedia(*service, QStringLiteral("/media/open/live/%1/0/index.m3u8").arg(channel.key)).status, 200);
        // The answer asks the client to come back in five seconds. Its text differs from the one
        // for a set that failed, which the next test expects.
        const Reply waiting = getMedia(*service, QStringLiteral("/media/open/audio/index.m3u8"));
        QCOMPARE(waiting.status, 503);
        QVERIFY(waiting.headers.contains(qMakePair(QByteArray("Retry-After"), QByteArray("5"))));
        QCOMPARE(messageOf(waiting), QStringLiteral("This title is being prepared. Please try again in a moment."));
        // Nothing of the set being made is in the cache yet.
        QVERIFY(!QFile::exists(media.filePath(QStringLiteral("media-v2/audio"))));

        QFile::remove(tools.filePath(QStringLiteral("hold")));
        QSignalSpy ready(&m, &Media::readyChanged);
        QVERIFY(ready.wait(10000));
        QVERIFY(m.ready());
        QCOMPARE(m.progress().playable, m.progress().titles);
        QCOMPARE(getMedia(*service, QStringLiteral("/media/open/audio/index.m3u8")).status, 200);
        QCOMPARE(getMedia(*service, QStringLiteral("/media/open/tracks/master.m3u8")).status, 200);
        // This run's work folder is gone.
        QCOMPARE(QDir(media.path()).entryList({QStringLiteral("building-*")}, QDir::Dirs).size(), 0);
    }

    // A failed or interrupted make leaves nothing that is served: the set's
    // titles (and those of the sets that need it) answer 503, and the next
    // start makes only what is missing.
    void aBrokenMakeIsNotServedAndMadeSetsAreKept() {
        QTemporaryDir tools, media;
        const QString ffmpeg = writeFakeFfmpeg(tools.path());
        kivo::test::writeFile(tools.filePath(QStringLiteral("fail")), "/vod/movie.mp4");
        {
            // The block ends the service, so the one made after it has to learn what exists from
            // the folder alone.
            auto service = makeMediaService(media.path(), ffmpeg);
            Media &m = service->media();
            m.start();
            // These sets don't need the film, so they must finish in spite of the failure.
            QTRY_VERIFY(m.made(QStringLiteral("audio")) && m.made(QStringLiteral("tracks")) &&
                        m.made(QStringLiteral("live1")));
            // Leaves time for a dependent set to be started by mistake; without the wait the
            // checks for things that must not exist could pass too early.
            QTest::qWait(100);
            QVERIFY(!m.ready());
            // "dash" and "cenc" are made from the film, so they can't be there without it.
            QVERIFY(!m.made(QStringLiteral("vod")) && !m.made(QStringLiteral("dash")) &&
                    !m.made(QStringLiteral("cenc")));
            // All four answer that the title isn't available, not that it is being prepared: after
            // the failure nobody is making it any more, and waiting wouldn't help.
            for (const char *path : {"/media/open/vod/movie.mp4", "/media/open/vod/index.m3u8",
                                     "/media/open/dash/manifest.mpd", "/media/open/cenc/manifest.mpd"}) {
                const Reply reply = getMedia(*service, QLatin1String(path));
                QCOMPARE(reply.status, 503);
                QCOMPARE(messageOf(reply), QStringLiteral("This title is not available right now."));
            }
            QVERIFY(!QFile::exists(media.filePath(QStringLiteral("media-v2/vod"))));
        }
        // A run killed in the middle of the film: its half-made folder stays
        // in its own work folder and is never served.
        QFile::remove(tools.filePath(QStringLiteral("fail")));
        // Starting a new log means the wait below sees only this service's runs.
        QFile::remove(tools.filePath(QStringLiteral("runs")));
        kivo::test::writeFile(tools.filePath(QStringLiteral("hold")), "/vod/movie.mp4");
        {
            auto service = makeMediaService(media.path(), ffmpeg);
            service->media().start();
            QTRY_VERIFY(QFile::exists(tools.filePath(QStringLiteral("runs"))) &&
                        QFile(tools.filePath(QStringLiteral("runs"))).size() > 0);
            QTRY_VERIFY(!QDir(media.path()).entryList({QStringLiteral("building-*")}, QDir::Dirs).isEmpty());
            QCOMPARE(getMedia(*service, QStringLiteral("/media/open/vod/movie.mp4")).status, 503);
        } // the service ends with ffmpeg still running
        QVERIFY(!QFile::exists(media.filePath(QStringLiteral("media-v2/vod"))));

        QFile::remove(tools.filePath(QStringLiteral("hold")));
        // Emptied so that the log read at the end lists just what this third start made.
        QFile::remove(tools.filePath(QStringLiteral("runs")));
        auto service = makeMediaService(media.path(), ffmpeg);
        Media &m = service->media();
        // Set up before start(), so the signal can't be missed.
        QSignalSpy ready(&m, &Media::readyChanged);
        m.start();
        QVERIFY(ready.wait(10000));
        QCOMPARE(getMedia(*service, QStringLiteral("/media/open/cenc/manifest.mpd")).status, 200);
        QFile runs(tools.filePath(QStringLiteral("runs")));
        QVERIFY(runs.open(QIODevice::ReadOnly));
        // The film and the manifest that needs it were made; audio, live and tracks were finished
        // in the first run and must not appear again.
        const QByteArray made = runs.readAll();
        QVERIFY(made.contains("/vod/movie.mp4") && made.contains("/dash/manifest.mpd"));
        QVERIFY2(!made.contains("/audio/") && !made.contains("/live0/") && !made.contains("/tracks/"),
                 made.constData());

        // Everything made: a start with no ffmpeg at all is ready at once.
        auto again = makeMediaService(media.path(), tools.filePath(QStringLiteral("no-such-ffmpeg")));
        // The path names no program, so being ready straight after start(), without any waiting,
        // shows that no run was needed.
        again->media().start();
        QVERIFY(again->media().ready());
        QCOMPARE(getMedia(*again, QStringLiteral("/media/open/vod/index.m3u8")).status, 200);
    }

    // Media: guarded paths want their headers; a stalled channel stops
    // advancing, a broken one answers 503, and both come back.
    void mediaGuardsAndLiveFaults() {
        QTemporaryDir media;
        // Has to be there before start(), which takes the sets it finds as made. With media making
        // off, nothing is added later.
        kivo::test::writeStandInMedia(media.path());
        ServiceOptions options;
        options.dataDir = m_dir.filePath(QStringLiteral("media-data"));
        options.mediaDir = media.path();
        options.generateMedia = false;
        options.clientSecret = QString::fromUtf8(kivo::build::clientSecret);
        options.storageKey = QString::fromUtf8(kivo::build::storageKey);
        options.storageIv = QString::fromUtf8(kivo::build::storageIv);
        options.logRequests = false;
        DemoService service(options, [this] { return m_now; });
        service.media().start();
        QVERIFY(service.media().made(QStringLiteral("vod")) && service.media().made(QStringLiteral("live1")));

        // Header names are stored as given here, unlike in request(), so they have to be passed in
        // lower case.
        auto get = [&](const QString &path, const HeaderList &headers = {}) {
            Request r;
            r.method = "GET";
            r.path = path;
            r.fromLoopback = true;
            for (const auto &[name, value] : headers)
                r.headers.insert(name, value);
            return service.handle(r);
        };
        // Both values come from the catalogue's own functions, so the test doesn't repeat them and
        // follows when they change.
        const QByteArray referer = Catalog::requiredReferer(QStringLiteral("https://localhost:47443"));
        const QByteArray agent = Catalog::requiredUserAgent();
        QCOMPARE(get(QStringLiteral("/media/open/vod/index.m3u8")).status, 200);
        // The second part of the path says what is wanted: "ref" a referer, "ua" a user agent,
        // "both" the two together. A missing header, a wrong value, or the right value in the
        // wrong header all give 403.
        QCOMPARE(get(QStringLiteral("/media/ref/vod/index.m3u8")).status, 403);
        QCOMPARE(get(QStringLiteral("/media/ref/vod/index.m3u8"), {{"referer", "https://elsewhere/"}}).status, 403);
        QCOMPARE(get(QStringLiteral("/media/ref/vod/index.m3u8"), {{"referer", referer}}).status, 200);
        QCOMPARE(get(QStringLiteral("/media/ua/vod/seg001.ts"), {{"referer", referer}}).status, 403);
        QCOMPARE(get(QStringLiteral("/media/both/vod/seg001.ts"), {{"user-agent", agent}}).status, 403);
        QCOMPARE(get(QStringLiteral("/media/both/vod/seg001.ts"), {{"referer", referer}, {"user-agent", agent}}).status,
                 200);
        QCOMPARE(get(QStringLiteral("/media/open/vod/../READY")).status, 404);
        // The set is made but has no such file, so this is 404. A set that isn't there at all gets
        // the "not available" text below.
        QCOMPARE(get(QStringLiteral("/media/open/vod/movie.mp4")).status, 404);
        // The stand-in has no audio title, and nothing makes it.
        QCOMPARE(messageOf(get(QStringLiteral("/media/open/audio/index.m3u8"))),
                 QStringLiteral("This title is not available right now."));
        const Reply range = get(QStringLiteral("/media/open/vod/seg000.ts"), {{"range", "bytes=10-19"}});
        QCOMPARE(range.status, 206);
        QCOMPARE(range.body.size(), 10);
        QCOMPARE(get(QStringLiteral("/media/open/vod/seg000.ts"), {{"range", "bytes=500-"}}).status, 416);

        const LiveEventDef &channel = service.catalog().liveEvents().last();
        const QString playlist = QStringLiteral("/media/open/live/%1/0/index.m3u8").arg(channel.key);
        const QByteArray before = get(playlist).body;
        QVERIFY(before.contains("seg-"));
        // Ends up as the last one listed, since each match overwrites the one before. It is the
        // newest segment.
        QByteArray segment;
        for (const QByteArray &line : before.split('\n')) {
            if (line.startsWith("seg-"))
                segment = line;
        }
        QCOMPARE(get(QStringLiteral("/media/open/live/%1/0/%2").arg(channel.key, QString::fromLatin1(segment))).status,
                 200);

        m_now += 1000;
        // The lambda only builds the request in place. The rule is set at one second after the
        // start and lasts 20, so the channel stands still until second 21.
        service.handle([&] {
            Request r;
            r.method = "POST";
            r.path = QStringLiteral("/admin/live-faults");
            r.fromLoopback = true;
            r.body = QByteArray("{\"rule\":\"") + channel.key.toUtf8() + "=stall:20\"}";
            return r;
        }());
        const QByteArray stalled = get(playlist).body;
        // Second 13. With 4-second segments the window would normally have moved on by now, so an
        // unchanged body shows the stall at work.
        m_now += 12000;
        QCOMPARE(get(playlist).body, stalled);
        // Second 22, one past the end of the stall.
        m_now += 9000; // the stall is over: the window caught up with the clock
        const QByteArray resumed = get(playlist).body;
        QVERIFY(resumed != stalled);

        Request admin;
        admin.method = "POST";
        admin.path = QStringLiteral("/admin/live-faults");
        admin.fromLoopback = true;
        // From second 22 to second 27. Both the playlist and a segment it had listed fail
        // meanwhile, and at exactly 27 the channel is back.
        admin.body = QByteArray("{\"rule\":\"") + channel.key.toUtf8() + "=break:5\"}";
        QCOMPARE(service.handle(admin).status, 201);
        QCOMPARE(get(playlist).status, 503);
        QCOMPARE(get(QStringLiteral("/media/open/live/%1/0/%2").arg(channel.key, QString::fromLatin1(segment))).status,
                 503);
        m_now += 5000;
        QCOMPARE(get(playlist).status, 200);

        // The same request, only from another machine. Admin paths are for the local one, so it is
        // refused with 403.
        admin.fromLoopback = false;
        QCOMPARE(service.handle(admin).status, 403);
    }

    // A redirect rule answers 302 with its Location; the plain port's requests
    // can be read back with their headers, and forgotten.
    void redirectsAndSeenRequests() {
        auto service = makeService();
        // Builds a bare local request: admin paths need neither signature nor token.
        const auto admin = [&](const QByteArray &method, const QString &path, const QByteArray &body = {}) {
            Request r;
            r.method = method;
            r.path = path;
            r.fromLoopback = true;
            r.body = body;
            return service->handle(r);
        };
        // The rule's target is on another host name and port, and it must come back unchanged in
        // the Location header.
        QCOMPARE(admin("POST", QStringLiteral("/admin/faults"),
                       "{\"rule\":\"/media/moved/index.m3u8=redirect:http://localhost:1/media/open/index.m3u8\"}")
                     .status,
                 201);
        // Starts from an empty record, so the count below is exact.
        QCOMPARE(admin("DELETE", QStringLiteral("/admin/requests")).status, 200);
        Request get;
        get.method = "GET";
        get.path = QStringLiteral("/media/moved/index.m3u8");
        // `secure` keeps its default here, which stands for the plain port. The "host" and
        // "x-token" headers are there to be read back.
        get.headers = {{"host", "127.0.0.1:1"}, {"x-token", "t"}};
        const Reply moved = service->handle(get);
        QCOMPARE(moved.status, 302);
        QVERIFY(moved.headers.contains(
            QPair<QByteArray, QByteArray>("Location", "http://localhost:1/media/open/index.m3u8")));
        get.secure = true; // the API's port: not recorded
        service->handle(get);

        // One entry only: neither the secure request nor the admin calls made through the lambda
        // are in the record.
        const Json seen = parse(admin("GET", QStringLiteral("/admin/requests")))["requests"];
        QCOMPARE(seen.size(), std::size_t(1));
        JCOMPARE(seen[0]["host"], "127.0.0.1:1");
        JCOMPARE(seen[0]["path"], "/media/moved/index.m3u8");
        JCOMPARE(seen[0]["headers"]["x-token"], "t");
        QCOMPARE(admin("DELETE", QStringLiteral("/admin/requests")).status, 200);
        QVERIFY(parse(admin("GET", QStringLiteral("/admin/requests")))["requests"].empty());
    }

    // The catalogue the app browses: enough of every kind, consistent keys.
    // The tracks title's files beside what ffmpeg made: a master playlist
    // with both audio renditions and both subtitle renditions (French
    // forced), and the DASH manifest with its subtitle sets.
    void writesTheTracksTitlesPlaylists() {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString root = dir.path();
        // Serves as the input to be tidied away; the test checks below that it is gone once the
        // playlists are written.
        kivo::test::writeFile(root + QStringLiteral("/tracks/source.mp4"), "mp4");
        // A minimal manifest with one audio set and the closing Period tag. The subtitle sets have
        // to be added inside that Period.
        kivo::test::writeFile(
            root + QStringLiteral("/tracksdash/manifest.mpd"),
            "<MPD><Period>\n<AdaptationSet id=\"1\" lang=\"eng\">\n</AdaptationSet>\n</Period></MPD>\n");
        QVERIFY(writeTrackFiles(root));
        QFile master(root + QStringLiteral("/tracks/master.m3u8"));
        QVERIFY(master.open(QIODevice::ReadOnly));
        const QByteArray text = master.readAll();
        QCOMPARE(text.count("TYPE=AUDIO"), 2);
        QCOMPARE(text.count("TYPE=SUBTITLES"), 2);
        // Forced subtitles are not the default but may be selected by the player itself, which it
        // does when they match its language.
        QVERIFY(text.contains("LANGUAGE=\"fr\",NAME=\"Français\",DEFAULT=NO,AUTOSELECT=YES,FORCED=YES"));
        QVERIFY(!QFile::exists(root + QStringLiteral("/tracks/source.mp4")));
        // With `true` the text carries the timestamp map that HLS uses to line WebVTT up with the
        // stream's clock.
        QVERIFY(trackSubtitleText(QStringLiteral("en"), true).contains("X-TIMESTAMP-MAP"));
        QFile manifest(root + QStringLiteral("/tracksdash/manifest.mpd"));
        QVERIFY(manifest.open(QIODevice::ReadOnly));
        const QByteArray mpd = manifest.readAll();
        QVERIFY(mpd.contains("<Label>English</Label>"));
        QVERIFY(mpd.contains("value=\"forced-subtitle\""));
        QVERIFY(mpd.indexOf("sub_fr.vtt") < mpd.indexOf("</Period>"));
        // Without ffmpeg's manifest nothing is made up.
        QTemporaryDir empty;
        // Both folders exist, so what is missing is the manifest and not a place to write to. The
        // call has to report failure.
        QDir(empty.path()).mkpath(QStringLiteral("tracks"));
        QDir(empty.path()).mkpath(QStringLiteral("tracksdash"));
        QVERIFY(!writeTrackFiles(empty.path()));
    }

    void catalogueShape() {
        // Reads the shared service's catalogue directly, without requests, and changes nothing in
        // it.
        const Catalog &catalog = m_service->catalog();
        int movies = 0, series = 0, adult = 0, multiServer = 0;
        bool embedded = false, separate = false, longSeason = false;
        QSet<QString> slugs, ids;
        for (const TitleDef &t : catalog.titles()) {
            // Ids and slugs must be unique over all kinds together, since a title is looked up by
            // either without saying which kind it is.
            QVERIFY2(!slugs.contains(t.slug) && !ids.contains(t.id), qPrintable(t.slug));
            slugs.insert(t.slug);
            ids.insert(t.id);
            (t.adult ? adult : t.kind == TitleDef::Kind::Series ? series : movies)++;
            // A comparison adds 1 when true, so this counts the titles with more than one source.
            multiServer += t.sources.size() > 1;
            for (const SeasonDef &s : t.seasons) {
                (s.embedded ? embedded : separate) = true;
                longSeason = longSeason || s.episodes.size() > 3;
                // The regular lookup finds the seasons of adult titles too, while the adult one
                // finds those alone. The title details below follow the same rule.
                QVERIFY(catalog.seasonEpisodes(s.id, false));
                QCOMPARE(bool(catalog.seasonEpisodes(s.id, true)), t.adult);
            }
            QVERIFY(catalog.detail(t.slug, false));
            QCOMPARE(bool(catalog.detail(t.slug, true)), t.adult);
        }
        QVERIFY(movies >= 60);
        // The exact counts matter for the paging checks below: 13 series fit on one page, and 20
        // adult films fill one page to the last place.
        QCOMPARE(series, 13);
        QCOMPARE(adult, 20);
        QVERIFY(multiServer > 10);
        QVERIFY(embedded && separate && longSeason);

        // Paging: 20 a page; the last page is short.
        const Json page1 = catalog.libraryPage(Catalog::Library::Movies, 1, 20);
        QCOMPARE(page1["movies"].size(), 20u);
        const int lastPage = page1["totalPages"].get<int>();
        // A last page that isn't full tells the client that the list has ended.
        QVERIFY(catalog.libraryPage(Catalog::Library::Movies, lastPage, 20)["movies"].size() < 20u);
        QCOMPARE(catalog.libraryPage(Catalog::Library::Series, 1, 20)["series"].size(), 13u);
        QCOMPARE(catalog.libraryPage(Catalog::Library::XMovies, 1, 20)["movies"].size(), 20u);
        // The first page was exactly full, so a client has to ask once more. The answer must be an
        // empty page and not an error.
        QCOMPARE(catalog.libraryPage(Catalog::Library::XMovies, 2, 20)["movies"].size(), 0u);

        // Home: a live "match" section and one without a content type; texts
        // where the client reads texts.
        const Json home = catalog.home();
        bool match = false, untyped = false;
        for (const Json &section : home["sections"]) {
            match = match || section.value("contentType", "") == "match";
            untyped = untyped || !section.contains("contentType");
            for (const Json &item : section["items"]) {
                QVERIFY(item.contains("_id"));
                if (item.contains("resolution"))
                    QVERIFY(item["resolution"].is_string());
            }
        }
        QVERIFY(match && untyped);

        // Live: matches with and without a time, channels, several feeds, DRM
        // keys as an object and as a JSON text.
        const Json live = catalog.liveListing();
        QVERIFY(live["matches"].size() >= 6);
        QVERIFY(live["channels"].size() >= 4);
        bool timed = false, untimed = false, drmObject = false, drmText = false;
        for (const Json &event : live["matches"]) {
            (event.contains("matchTime") ? timed : untimed) = true;
            QVERIFY(event["streamingLinks"].size() >= 2);
        }
        for (const auto *group : {&live["matches"], &live["channels"]}) {
            for (const Json &event : *group) {
                for (const Json &link : event["streamingLinks"]) {
                    // The keys may come as an object or as a text that holds JSON; the client has
                    // to read both, so the listing must have at least one of each.
                    if (link.contains("drmKeys"))
                        (link["drmKeys"].is_object() ? drmObject : drmText) = true;
                }
                // Every event in the listing can also be opened by its id.
                QVERIFY(catalog.liveEvent(QString::fromStdString(event["_id"].get<std::string>())));
            }
        }
        QVERIFY(timed && untimed && drmObject && drmText);

        // Actors: regular ones on the regular path, performers on the adult one.
        const ActorDef &actor = catalog.actors().first();
        // The test counts on the order of the list: the first actor is a regular one and the last
        // an adult one.
        const auto profile = catalog.actor(actor.slug, false);
        QVERIFY(profile);
        QVERIFY(!(*profile)["actor"]["bio"].get<std::string>().empty());
        QVERIFY((*profile)["content"].size() > 0);
        QVERIFY(!catalog.actor(actor.slug, true));
        QVERIFY(catalog.actor(catalog.actors().last().slug, true));

        // Search: regular and adult titles apart, case-insensitive.
        QVERIFY(catalog.search(QStringLiteral("ECHO"), false).size() > 0);
        QCOMPARE(catalog.search(QStringLiteral("velvet rendezvous"), true).size(), 1u);
        QCOMPARE(catalog.search(QStringLiteral("velvet rendezvous"), false).size(), 0u);
        // A query of spaces finds nothing; it must not match every title.
        QCOMPARE(catalog.search(QStringLiteral("   "), false).size(), 0u);

        // Every image the catalogue names can be drawn.
        QVERIFY(catalog.imageCaption(QStringLiteral("poster"), catalog.titles().first().slug));
        QVERIFY(!catalog.imageCaption(QStringLiteral("poster"), QStringLiteral("no-such-title")));
        // JPEG data begins with these two bytes.
        QVERIFY(renderImage(QStringLiteral("poster"), QStringLiteral("Prism")).startsWith("\xff\xd8"));
    }

    // The app's own readers take every answer of the service without a
    // format error, and see what the catalogue means them to see.
    void clientReadsEveryAnswer() {
        namespace cat = kivo::catalog;
        Json user;
        const QByteArray token = signIn(*m_service, QStringLiteral("premium@kivo.test"),
                                        QStringLiteral("KivoPremium-2024"), QStringLiteral("reader-box"), &user);
        const kivo::account::UserProfile profile = kivo::account::UserProfile::fromJson(user);
        QVERIFY(profile.isPremium());
        QCOMPARE(profile.profile.displayName, QStringLiteral("Pat Premium"));
        // A status other than 200 is only printed. Its body is then handed to a reader, so the
        // warning helps to see which path caused the failure that follows.
        auto get = [&](const QString &path) {
            const Reply reply = call(*m_service, "GET", path, {}, token);
            if (reply.status != 200)
                qWarning() << path << reply.status;
            return parse(reply);
        };
        // Both the readers and the JSON library throw on data they don't expect. An exception must
        // not leave a test slot, so the whole walk is caught and turned into a failure with its
        // text.
        try {
            const Json home = get(QStringLiteral("/api/v1/home"));
            bool liveWithMatch = false;
            for (const Json &section : home["sections"]) {
                // A section without a content type is passed on as an empty optional, since that
                // is a valid case and not an error.
                const auto kind =
                    cat::parseMediaKind(section.contains("contentType")
                                            ? std::optional<QString>(QString::fromStdString(section["contentType"]))
                                            : std::nullopt);
                const auto items =
                    cat::readEach(section["items"], [&](const Json &o) { return cat::readHomeItem(o, kind); });
                // Equal sizes show that the reader dropped no item without saying so.
                QCOMPARE(items.size(), section["items"].size());
                for (const auto &item : items)
                    liveWithMatch =
                        liveWithMatch || (item.kind == cat::MediaKind::Live && item.match && item.match->matchTime);
            }
            QVERIFY(liveWithMatch);

            const struct {
                const char *path;
                const char *list;
                cat::MediaKind kind;
            } libraries[] = {{"/api/v1/movies", "movies", cat::MediaKind::Movie},
                             {"/api/v1/series", "series", cat::MediaKind::Series},
                             {"/api/v1/x-movies", "movies", cat::MediaKind::XMovie}};
            for (const auto &library : libraries) {
                // The loop has no limit of its own and ends at the first page with fewer than 20
                // items. A full last page costs one more request: the 20 adult films need an empty
                // second page to end.
                for (int page = 1;; ++page) {
                    const Json answer =
                        get(QStringLiteral("%1?page=%2&limit=20").arg(QLatin1String(library.path)).arg(page));
                    const auto items = cat::readLibraryItems(answer[library.list], library.kind);
                    for (const auto &item : items) {
                        const bool adult = library.kind == cat::MediaKind::XMovie;
                        const Json detailJson =
                            get((adult ? QStringLiteral("/api/v1/x-content/") : QStringLiteral("/api/v1/content/")) +
                                *item.slug);
                        // The kind passed in is only the starting point: a series is read with
                        // "Movie" here as well and must turn out as a series from its own data.
                        // The comparison below checks that.
                        const auto detail =
                            cat::readContentDetail(detailJson, adult ? cat::MediaKind::XMovie : cat::MediaKind::Movie);
                        QCOMPARE(detail.id, item.id);
                        QCOMPARE(detail.kind == cat::MediaKind::Series,
                                 library.kind == cat::MediaKind::Series || detailJson["isSeries"].get<bool>());
                        // A series has its sources in the episodes, so only other titles must have
                        // some of their own.
                        if (detail.kind != cat::MediaKind::Series)
                            QVERIFY2(!detail.videoSources.empty(), qPrintable(*item.slug));
                        for (const auto &season : detail.seasons) {
                            // Some seasons come with their episodes inside and others only with an
                            // id. For the second sort the episodes are fetched on their own, and
                            // there must be some.
                            if (!season.episodes.empty())
                                continue;
                            const Json episodes =
                                get(QStringLiteral("/api/v1/%1seasons/%2/episodes")
                                        .arg(detail.kind == cat::MediaKind::XMovie ? QStringLiteral("x-") : QString(),
                                             season.id));
                            QVERIFY(!cat::readEach(episodes, cat::readEpisode).empty());
                        }
                        for (const auto &member : detail.cast) {
                            // Each cast member's page is fetched, from the adult path for an adult
                            // title, so a name that leads nowhere or to a person without titles is
                            // found.
                            const Json actor = get((detail.isAdult ? QStringLiteral("/api/v1/x-actors/")
                                                                   : QStringLiteral("/api/v1/actors/")) +
                                                   *member.slug);
                            const auto person = cat::readActorProfile(actor, *member.slug, detail.isAdult);
                            QVERIFY(person && !person->filmography.empty());
                        }
                    }
                    if (items.size() < 20)
                        break;
                }
            }

            const Json live = get(QStringLiteral("/api/v1/live"));
            int drmLinks = 0;
            for (const char *group : {"matches", "channels"}) {
                for (const auto &event : cat::readEach(live[group], cat::readLiveEvent)) {
                    // An event has to offer some way to play it, either a list of links or one
                    // address.
                    QVERIFY(!event.streamingLinks.empty() || event.streamUrl);
                    for (const auto &link : event.streamingLinks)
                        drmLinks += link.drmKeys.has_value();
                    // The result isn't used: reading without a throw is what is checked, since the
                    // answer for one event is made apart from the listing.
                    cat::readLiveEvent(get(QStringLiteral("/api/v1/live/") + event.id));
                }
            }
            QVERIFY(drmLinks >= 2);

            QVERIFY(!cat::readEach(get(QStringLiteral("/api/v1/search/all?query=the")), [](const Json &o) {
                         return cat::readSearchItem(o, false);
                     }).empty());
            QVERIFY(!cat::readEach(get(QStringLiteral("/api/v1/search/x-all?query=velvet")), [](const Json &o) {
                         return cat::readSearchItem(o, true);
                     }).empty());
            // Must be a regular film, because it is saved with the type "Movie" below and any
            // other kind would be refused.
            const TitleDef &movie = m_service->catalog().titles().first();
            call(
                *m_service, "POST", QStringLiteral("/api/v1/user/watch-later"),
                QByteArray::fromStdString(Json{{"contentId", movie.id.toStdString()}, {"contentType", "Movie"}}.dump()),
                token);
            const auto saved = cat::readEach(get(QStringLiteral("/api/v1/user/watch-later?page=1&limit=20")),
                                             cat::readWatchLaterEntry);
            // One entry and no more, though the service is shared: watchLater() works on a service
            // of its own.
            QCOMPARE(saved.size(), 1u);
            QCOMPARE(saved.front().kind, cat::MediaKind::Movie);
        } catch (const std::exception &error) {
            QFAIL(error.what());
        }
    }

    // Stream texts the service encrypts are what the app's own cipher
    // decrypts, for the build's key and IV and for keys it must normalise.
    void streamCipherMatchesTheClients_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("iv");
        // clang-format off
        QTest::newRow("build") << QString::fromUtf8(kivo::build::storageKey) << QString::fromUtf8(kivo::build::storageIv);
        // Neither text is long enough by itself, so both sides have to fill it up in the same way
        // to arrive at the same key.
        QTest::newRow("short, padded") << "abc" << "iv";
        QTest::newRow("24 characters") << QString(24, QLatin1Char('k')) << QString(16, QLatin1Char('v'));
        // Here both have to cut at the same place. If one side kept more of the key than the
        // other, the decrypted text would differ.
        QTest::newRow("long, cut") << QString(40, QLatin1Char('k')) << QString(20, QLatin1Char('v'));
        // clang-format on
    }
    void streamCipherMatchesTheClients() {
        QFETCH(QString, key);
        QFETCH(QString, iv);
        // One cipher from the service and one from the client, made independently from the same
        // two texts.
        const StreamCipher service(key, iv);
        const auto client = kivo::core::StorageCipher::create(key, iv);
        QVERIFY(client);
        const QString text = QStringLiteral("http://127.0.0.1:47080/media/open/vod/index.m3u8|Referer=x");
        const QByteArray hex = service.encryptHex(text);
        // The client's cipher takes raw bytes while the service writes hex, hence the conversion.
        // Agreement here is what lets the app read the addresses that everySourceResolves() finds
        // encrypted.
        QCOMPARE(client->decryptBytes(QByteArray::fromHex(hex)), std::optional<QByteArray>(text.toUtf8()));
        QCOMPARE(service.decryptHex(hex), std::optional<QString>(text));
        // One digit short leaves an odd number, and "zz" isn't hex at all. Both must give an empty
        // optional and not a garbled text.
        QVERIFY(!service.decryptHex(hex.chopped(1)));
        QVERIFY(!service.decryptHex("zz"));
    }

    void streamCipherNeedsKeyAndIv() {
        // A short key is filled up, but a missing key or IV is not: the cipher then reports itself
        // as unavailable.
        QVERIFY(!StreamCipher(QString(), QStringLiteral("iv")).available());
        QVERIFY(!StreamCipher(QStringLiteral("key"), QString()).available());
    }
};

// Creates the application object; the waits for the media runs need its event loop.
QTEST_MAIN(ServiceLogicTest)
#include "tst_service_logic.moc"
