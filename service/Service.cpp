/*
 * Runs a demo streaming backend on two loopback ports, a TLS one for the API and a plain one for
 * media, which share one request handler. handle() takes admin paths first, notes plain requests,
 * applies a matching injected fault and otherwise passes the request to route(), which gives it to
 * Media, to api() or to a fixed answer. api() checks the version headers, then the signature, then
 * the token, and only then calls the store or the catalogue. The fault list is shared: start() and
 * the admin paths fill it, while handle() and Media are given it to read from. start() has to
 * succeed before the service can answer, since it opens the ports and computes the digests that
 * pins() returns.
 */
#include "Service.h"

#include <QDateTime>
#include <QFile>
#include <QHostAddress>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>

#include <algorithm>

namespace kivo::demo {

namespace {

// Applies on both sides of the service's clock. The comparisons are strict, so a timestamp exactly
// 300000 ms off still passes.
constexpr qint64 kSignatureWindowMs = 5 * 60 * 1000;
// Must stay larger than the signature window: timestamps are clamped to this distance, and a
// smaller value would pull a stale one back into the accepted range.
constexpr qint64 kFarSeconds = 24 * 3600;
// A larger limit is lowered to this value, not refused.
constexpr int kPageSizeMax = 100;

std::string s(const QString &text) { return text.toStdString(); }

// Parses with exceptions turned off, so malformed or empty input comes back as a discarded value
// instead of a throw. Arrays and bare values are refused too, which lets callers look up members
// without checking the type again.
std::optional<Json> jsonBody(const Request &request) {
    Json body = Json::parse(request.body.constData(), request.body.constData() + request.body.size(), nullptr, false);
    if (body.is_discarded() || !body.is_object())
        return std::nullopt;
    return body;
}

// An absent member and one of another type both give nullopt. An empty string counts as present,
// so callers that need text must test for that themselves.
std::optional<QString> textMember(const Json &object, const char *key) {
    const auto it = object.find(key);
    if (it == object.end() || !it->is_string())
        return std::nullopt;
    return QString::fromStdString(it->get<std::string>());
}

// Positive integer query parameter, the default when absent, nullopt when invalid.
std::optional<int> positiveQuery(const Request &request, const QString &name, int fallback, int max) {
    if (!request.query.hasQueryItem(name))
        return fallback;
    bool ok = false;
    // A number too large for int fails the conversion and so is invalid, not capped: with a
    // maximum of 100, "500" gives 100 but "99999999999" gives nullopt. An empty value, as in
    // "page=", is invalid as well.
    const int value = request.query.queryItemValue(name).toInt(&ok);
    if (!ok || value < 1)
        return std::nullopt;
    return qMin(value, max);
}

// Raises the last dot-separated part when it is a number: "1.4.9" becomes "1.4.10". Otherwise a
// new part is added, so "1.4.0-beta", whose last part is "0-beta", becomes "1.4.0-beta.1".
QString bumpPatch(const QString &version) {
    QStringList parts = version.split(QLatin1Char('.'));
    bool ok = false;
    const int last = parts.isEmpty() ? 0 : parts.last().toInt(&ok);
    if (!ok)
        return version + QStringLiteral(".1");
    parts.last() = QString::number(last + 1);
    return parts.join(QLatin1Char('.'));
}

// Matches "/prefix/{id}/suffix" and returns the id (decoded, without "/").
std::optional<QString> capture(const QString &path, const QString &prefix, const QString &suffix = QString()) {
    // The length test demands an id of at least one character and keeps prefix and suffix from
    // sharing one. "/api/v1/seasons/episodes" starts with the 16-character prefix and ends with
    // the 9-character "/episodes", but has only 24 characters, so it is refused.
    if (!path.startsWith(prefix) || !path.endsWith(suffix) || path.size() <= prefix.size() + suffix.size())
        return std::nullopt;
    const QString id = path.mid(prefix.size(), path.size() - prefix.size() - suffix.size());
    // An id is a single path segment; without this test "content/a/b" would be looked up as the
    // title "a/b".
    if (id.contains(QLatin1Char('/')))
        return std::nullopt;
    return id;
}

} // namespace

// The exemptions are prefix matches, so everything that begins with them goes unsigned, among it
// auth/login and config/pins. bootstrap is not exempt: it needs a signature though it needs no
// token.
bool isSignedPath(const QString &path) {
    return path.startsWith(QStringLiteral("/api/v1/")) && !path.startsWith(QStringLiteral("/api/v1/auth")) &&
           !path.startsWith(QStringLiteral("/api/v1/contact-us")) && !path.startsWith(QStringLiteral("/api/v1/config"));
}

// The cipher reads its key from m_options after the argument has been moved there, so m_options
// must be declared before m_cipher in the class; members are initialised in declaration order, not
// in the order of this list.
DemoService::DemoService(ServiceOptions options, std::function<qint64()> clock, QObject *parent)
    : QObject(parent), m_options(std::move(options)), m_clock(std::move(clock)),
      m_cipher(m_options.storageKey, m_options.storageIv) {
    const QString apiOrigin = QStringLiteral("https://localhost:%1").arg(m_options.apiPort);
    const QString mediaBase = QStringLiteral("http://127.0.0.1:%1").arg(m_options.mediaPort);
    // The catalogue gets the time once, as a number taken here, while Media below gets the clock
    // itself. It also gets a pointer to the same cipher that streamUrl() decrypts with. It has to
    // exist before Media, which is built with a reference to it.
    m_catalog = std::make_unique<Catalog>(Catalog::Context{mediaBase, apiOrigin, &m_cipher, m_clock()});
    m_store = std::make_unique<Store>(m_options.dataDir, m_options.tokenTtlSeconds);
    m_media =
        new Media({m_options.mediaDir, m_options.generateMedia, m_options.ffmpeg, m_options.mediaWorkers}, *m_catalog,
                  m_faults, Catalog::requiredReferer(apiOrigin), Catalog::requiredUserAgent(), m_clock, this);
}

// Each failure writes its reason to *error, which must not be null, and returns false. Settings
// and fault texts are checked before any file or port is opened. Faults are added as they are
// parsed, so those before a bad text stay in the list.
bool DemoService::start(QString *error) {
    if (m_options.clientSecret.isEmpty() || !m_cipher.available()) {
        *error = QStringLiteral("the client secret, storage key and storage IV must be set at build time");
        return false;
    }
    for (const QString &text : std::as_const(m_options.faults)) {
        QString why;
        const auto rule = parseFaultRule(text, &why);
        if (!rule) {
            *error = QStringLiteral("--fault %1: %2").arg(text, why);
            return false;
        }
        m_faults.add(*rule);
    }
    for (const QString &text : std::as_const(m_options.liveFaults)) {
        QString why;
        const auto fault = parseLiveFault(text, m_clock(), &why);
        if (!fault) {
            *error = QStringLiteral("--live-fault %1: %2").arg(text, why);
            return false;
        }
        m_faults.add(*fault);
    }

    QFile certFile(m_options.certFile);
    QFile keyFile(m_options.keyFile);
    if (!certFile.open(QIODevice::ReadOnly) || !keyFile.open(QIODevice::ReadOnly)) {
        *error =
            QStringLiteral("cannot read the certificate %1 or its key %2").arg(m_options.certFile, m_options.keyFile);
        return false;
    }
    const QSslCertificate certificate(certFile.readAll(), QSsl::Pem);
    const QSslKey key(keyFile.readAll(), QSsl::Rsa, QSsl::Pem);
    // The key is read as RSA, so a key of another algorithm comes out null and ends the start here
    // instead of failing in later handshakes.
    if (certificate.isNull() || key.isNull()) {
        *error = QStringLiteral("the certificate or its key is not a PEM RSA certificate and key");
        return false;
    }
    // Taken from the very certificate the TLS port presents, so that the pins handed out by pins()
    // match what clients see in the handshake.
    m_digests = certificateDigests(certificate.toDer());

    // Both endpoints use this handler; request.secure is what tells the ports apart later on.
    auto handler = [this](const Request &request) { return handle(request); };
    auto *api = new HttpEndpoint(true, handler, m_options.logRequests, this);
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setLocalCertificate(certificate);
    tls.setPrivateKey(key);
    // No certificate is asked of the client.
    tls.setPeerVerifyMode(QSslSocket::VerifyNone);
    api->sslSetup(tls);
    // The result must be the requested port, because the origins built in the constructor and
    // given to the catalogue already contain these port numbers.
    if (api->listen(QHostAddress::LocalHost, m_options.apiPort) != m_options.apiPort) {
        *error = QStringLiteral("cannot listen on 127.0.0.1:%1").arg(m_options.apiPort);
        return false;
    }
    // "localhost" may resolve to ::1 first; answer there too when IPv6 exists.
    api->listen(QHostAddress::LocalHostIPv6, m_options.apiPort);

    auto *media = new HttpEndpoint(false, handler, m_options.logRequests, this);
    if (media->listen(QHostAddress::LocalHost, m_options.mediaPort) != m_options.mediaPort) {
        *error = QStringLiteral("cannot listen on 127.0.0.1:%1").arg(m_options.mediaPort);
        return false;
    }
    // Comes last, so a start that fails on a certificate or a port does not set ffmpeg to work.
    m_media->start();
    return true;
}

Reply DemoService::handle(const Request &request) {
    // Admin paths go before the recording and the faults: a fault rule that matches every path can
    // then still be removed, and admin calls do not show up in the list of seen requests.
    if (request.path.startsWith(QStringLiteral("/admin/")))
        return admin(request);
    if (!request.secure) {
        // The oldest entry goes before the new one is added, so the list never grows past
        // kSeenRequests. Testing for equality is enough because entries are appended one at a
        // time, here only.
        if (m_seen.size() == kSeenRequests)
            m_seen.removeFirst();
        m_seen.append({QString::fromUtf8(request.header("host")), request.path, request.headers});
    }
    // Looked up after the recording, so a plain request that meets a fault is still listed under
    // /admin/requests.
    const auto fault = m_faults.take(request.path);
    if (!fault)
        return route(request);
    switch (fault->mode) {
    case FaultRule::Mode::Drop: {
        Reply reply;
        reply.drop = true;
        return reply;
    }
    case FaultRule::Mode::Status:
        return Reply::message(fault->value, QStringLiteral("Injected fault: status %1.").arg(fault->value));
    case FaultRule::Mode::MalformedJson:
        // Sent with status 200 and a JSON content type but cut off inside a string, so that a
        // client gets as far as its parser before it fails.
        return Reply::bytes(200, "application/json; charset=utf-8", "{\"sections\": [{\"title\": \"Trending");
    case FaultRule::Mode::InvalidUtf8:
        // The JSON structure is complete and only the text is bad: 0xC3 opens a two-byte sequence
        // that 0x28 cannot continue, and 0xFF and 0xFE never occur in UTF-8.
        return Reply::bytes(200, "application/json; charset=utf-8", "{\"message\": \"caf\xc3\x28 \xff\xfe\"}");
    case FaultRule::Mode::Slow: {
        // The request is carried out at once and only its reply gets the delay, in milliseconds.
        // Side effects such as a sign-in or a used nonce therefore happen before the wait.
        Reply reply = route(request);
        reply.delayMs = fault->value;
        return reply;
    }
    case FaultRule::Mode::Redirect: {
        Reply reply;
        reply.status = 302;
        reply.addHeader({"Location", fault->target.toUtf8()});
        return reply;
    }
    }
    // Each case above returns, so this is reached only with a mode that has no case; the request
    // is then served as if there were no fault.
    return route(request);
}

// Media paths are tried first and on either port. Paths under /api/ are refused with 403 on the
// plain port, before any header or token is looked at.
Reply DemoService::route(const Request &request) {
    if (m_media->handles(request.path))
        return m_media->handle(request);
    if (request.path.startsWith(QStringLiteral("/api/"))) {
        if (!request.secure)
            return Reply::message(403, QStringLiteral("The API is served over HTTPS only."));
        return api(request);
    }
    if (request.path == QLatin1String("/drm/widevine/license"))
        return Reply::message(501, QStringLiteral("The demo service does not issue Widevine licences."));
    if (request.path == QLatin1String("/"))
        return Reply::json(
            200, Json{{"service", "kivo-demo-service"}, {"api", "/api/v1"}, {"mediaReady", m_media->ready()}});
    return Reply::message(404, QStringLiteral("Not found."));
}

Reply DemoService::admin(const Request &request) {
    if (!request.fromLoopback)
        return Reply::message(403, QStringLiteral("The admin paths answer only on loopback."));
    if (request.path == QLatin1String("/admin/requests"))
        return seenRequests(request);
    // Both fault paths share the code below. GET answers with both lists whichever path is used,
    // while DELETE and POST touch only the list that belongs to the path.
    const bool live = request.path == QLatin1String("/admin/live-faults");
    if (request.path != QLatin1String("/admin/faults") && !live)
        return Reply::message(404, QStringLiteral("Not found."));
    if (request.method == "GET") {
        Json rules = Json::array();
        for (const FaultRule &rule : m_faults.rules())
            rules.push_back(s(rule.describe()));
        Json liveFaults = Json::array();
        for (const LiveFault &fault : m_faults.liveFaults())
            liveFaults.push_back(s(fault.describe()));
        return Reply::json(200, Json{{"rules", rules}, {"liveFaults", liveFaults}});
    }
    if (request.method == "DELETE") {
        if (live)
            m_faults.clearLive();
        else
            m_faults.clearRules();
        return Reply::message(200, QStringLiteral("Cleared."));
    }
    if (request.method != "POST")
        return Reply::message(405, QStringLiteral("Method not allowed."));
    const auto body = jsonBody(request);
    // The member is called "rule" on both paths, for live faults too. A body that is not a JSON
    // object and a "rule" that is not a string end in the same 400.
    const auto text = body ? textMember(*body, "rule") : std::nullopt;
    if (!text)
        return Reply::message(400, QStringLiteral("Send {\"rule\": \"...\"}."));
    QString why;
    if (live) {
        const auto fault = parseLiveFault(*text, m_clock(), &why);
        if (!fault)
            return Reply::message(400, why);
        m_faults.add(*fault);
    } else {
        const auto rule = parseFaultRule(*text, &why);
        if (!rule)
            return Reply::message(400, why);
        m_faults.add(*rule);
    }
    return Reply::message(201, QStringLiteral("Added."));
}

// The requests the plain port received (media and images: the API, with its
// tokens, is served over TLS only), with their headers; DELETE forgets them.
Reply DemoService::seenRequests(const Request &request) {
    if (request.method == "DELETE") {
        m_seen.clear();
        return Reply::message(200, QStringLiteral("Cleared."));
    }
    if (request.method != "GET")
        return Reply::message(405, QStringLiteral("Method not allowed."));
    Json list = Json::array();
    for (const SeenRequest &seen : std::as_const(m_seen)) {
        // Header values go through QString, which replaces invalid UTF-8 bytes; by default the
        // JSON library throws when it serialises ill-formed UTF-8.
        Json headers = Json::object();
        for (auto it = seen.headers.begin(); it != seen.headers.end(); ++it)
            headers[it.key().toStdString()] = s(QString::fromUtf8(it.value()));
        list.push_back(Json{{"host", s(seen.host)}, {"path", s(seen.path)}, {"headers", headers}});
    }
    return Reply::json(200, Json{{"requests", list}});
}

// Returns nullopt when the request is accepted and the refusal to send otherwise. The nonce is
// looked up and stored last, so a request refused for another reason does not use up its nonce and
// can be corrected and sent again.
std::optional<Reply> DemoService::checkSignature(const Request &request) {
    const QByteArray timestamp = request.header("x-timestamp");
    const QByteArray nonce = request.header("x-nonce");
    const QByteArray signature = request.header("x-signature");
    const QByteArray digest = request.header("x-content-sha256");
    const QByteArray signedPath = request.header("x-path");
    if (timestamp.isEmpty() || nonce.isEmpty() || signature.isEmpty() || digest.isEmpty() || signedPath.isEmpty())
        return Reply::message(401, QStringLiteral("Missing request signature."));
    if (request.header("x-signature-ver") != "1")
        return Reply::message(401, QStringLiteral("Unsupported signature version."));
    bool ok = false;
    const qint64 seconds = timestamp.toLongLong(&ok);
    if (!ok)
        return Reply::message(401, QStringLiteral("Invalid request timestamp."));
    const qint64 now = m_clock();
    // A timestamp years away is as far out of the window as one days away;
    // brought nearer, it cannot overflow in milliseconds.
    const qint64 nowSeconds = now / 1000;
    // With the clock at 1000000000 s, a timestamp of 9000000000000000000 is brought down to
    // 1000086400. That is still 86400000 ms ahead, far over the window of 300000 ms, so it is
    // refused as being in the future.
    const qint64 atMs = std::clamp(seconds, nowSeconds - kFarSeconds, nowSeconds + kFarSeconds) * 1000;
    if (now - atMs > kSignatureWindowMs)
        return Reply::message(401, QStringLiteral("Request timestamp is too old."));
    if (atMs - now > kSignatureWindowMs)
        return Reply::message(401, QStringLiteral("Request timestamp is in the future."));
    // The HMAC is keyed with the client secret and taken over the timestamp text as received, a
    // dot and the nonce, for instance "1700000000.abc". The received hex may be in upper or lower
    // case.
    const QByteArray expected = hmacSha256Hex(m_options.clientSecret.toUtf8(), timestamp + '.' + nonce);
    if (!constantTimeEquals(expected, signature.toLower()))
        return Reply::message(401, QStringLiteral("Invalid request signature."));
    // The digest header is required without a body too; it is then the SHA-256 of zero bytes.
    if (!constantTimeEquals(sha256Hex(request.body), digest.toLower()))
        return Reply::message(401, QStringLiteral("Request body does not match x-content-sha256."));
    // The header carries the percent-encoded path and is decoded to compare with request.path,
    // which is already decoded. The query is kept apart in request.query, so x-path must leave it
    // out.
    if (QUrl::fromPercentEncoding(signedPath) != request.path)
        return Reply::message(401, QStringLiteral("x-path does not match the request path."));

    // Expired nonces are cleared at most once a minute, or at once when more than 100000 are held.
    // Entries not yet expired stay even above that number, since forgetting one would let its
    // request be accepted a second time.
    if (now - m_noncesPrunedMs > 60 * 1000 || m_nonces.size() > 100000) {
        m_nonces.removeIf([now](const auto &entry) { return entry.value() <= now; });
        m_noncesPrunedMs = now;
    }
    // A timestamp of 1000 s is accepted up to 1300000 ms, and its nonce expires at 1301000 ms; the
    // extra second makes the entry outlast the last moment at which the same request could pass.
    // An expired entry that has not been cleared yet still counts as used.
    if (m_nonces.contains(nonce))
        return Reply::message(401, QStringLiteral("Request nonce was already used."));
    // A nonce is remembered for as long as its timestamp is accepted.
    m_nonces.insert(nonce, atMs + kSignatureWindowMs + 1000);
    return std::nullopt;
}

// Returns nullopt when the token is valid, and callers may use *account only then. An expired
// session gets its own message, so a client can tell it from a token that is not known.
std::optional<Reply> DemoService::authenticate(const Request &request, const Account **account) const {
    const QByteArray header = request.header("authorization");
    // "Bearer " is 7 characters long, so the header must hold at least one more. The scheme is
    // matched with its exact case.
    if (!header.startsWith("Bearer ") || header.size() <= 7)
        return Reply::message(401, QStringLiteral("Authentication required."));
    switch (m_store->checkToken(header.mid(7).trimmed(), m_clock(), account)) {
    case Store::TokenCheck::Valid:
        return std::nullopt;
    case Store::TokenCheck::Expired:
        return Reply::message(401, QStringLiteral("Session expired. Please sign in again."));
    case Store::TokenCheck::Unknown:
        break;
    }
    return Reply::message(401, QStringLiteral("Invalid access token."));
}

Reply DemoService::api(const Request &request) {
    const QString &path = request.path;
    bool codeOk = false;
    // Only the success flag matters here. bootstrap() converts the same header again without a
    // check and relies on this one having passed.
    request.header("x-app-version-code").toInt(&codeOk);
    if (request.header("x-app-version").trimmed().isEmpty() || !codeOk)
        return Reply::message(400, QStringLiteral("Missing or invalid app version headers."));
    if (isSignedPath(path)) {
        if (auto refused = checkSignature(request))
            return *refused;
    }

    // HEAD is accepted wherever GET is and runs the same code.
    const bool get = request.method == "GET" || request.method == "HEAD";
    const bool post = request.method == "POST";
    const QString v1 = QStringLiteral("/api/v1/");

    // Login, pins and bootstrap are answered before the table below because each route in that
    // table demands a valid token.
    if (path == v1 + QLatin1String("auth/login"))
        return post ? login(request) : Reply::message(405, QStringLiteral("Method not allowed."));
    if (path == v1 + QLatin1String("config/pins"))
        return get ? pins() : Reply::message(405, QStringLiteral("Method not allowed."));
    if (path == v1 + QLatin1String("bootstrap"))
        return get ? bootstrap(request) : Reply::message(405, QStringLiteral("Method not allowed."));

    // Everything else needs a signed-in user.
    const Account *account = nullptr;
    // Turns an empty lookup result into a 404 that names what was looked for.
    auto found = [&](std::optional<Json> value, const QString &what) {
        return value ? Reply::json(200, *value) : Reply::message(404, what + QStringLiteral(" not found."));
    };
    auto page = [&](Catalog::Library library) {
        const auto p = positiveQuery(request, QStringLiteral("page"), 1, 1000000);
        const auto l = positiveQuery(request, QStringLiteral("limit"), 20, kPageSizeMax);
        if (!p || !l)
            return Reply::message(400, QStringLiteral("page and limit must be positive integers."));
        return Reply::json(200, m_catalog->libraryPage(library, *p, *l));
    };

    // One row of the table: whether the path fits, whether the method is allowed for it, and what
    // to run. The callables hold references to locals of api(), the account pointer among them, so
    // they must not outlive this call, and `account` may be dereferenced only after authenticate()
    // has set it.
    struct Route {
        bool matches;
        bool allowed;
        std::function<Reply()> run;
    };
    const bool watchLater = path == v1 + QLatin1String("user/watch-later");
    const auto watchLaterId = capture(path, v1 + QLatin1String("user/watch-later/"));
    // "content/get-stream-url" also fits the capture of "content/{id}" below, with
    // "get-stream-url" as the id. The stream rows must therefore stay above the content rows in
    // the table; otherwise a POST would meet the GET-only content row and get 405.
    const bool streamRegular = path == v1 + QLatin1String("content/get-stream-url");
    const bool streamAdult = path == v1 + QLatin1String("x-content/get-stream-url");
    const auto liveId = capture(path, v1 + QLatin1String("live/"));
    const auto contentId = capture(path, v1 + QLatin1String("content/"));
    const auto xContentId = capture(path, v1 + QLatin1String("x-content/"));
    const auto seasonId = capture(path, v1 + QLatin1String("seasons/"), QStringLiteral("/episodes"));
    const auto xSeasonId = capture(path, v1 + QLatin1String("x-seasons/"), QStringLiteral("/episodes"));
    const auto actorId = capture(path, v1 + QLatin1String("actors/"));
    const auto xActorId = capture(path, v1 + QLatin1String("x-actors/"));
    // Percent escapes are decoded, but QUrlQuery does not turn "+" into a space. Without the
    // parameter the text is empty, and the search runs with that.
    const QString query = request.query.queryItemValue(QStringLiteral("query"), QUrl::FullyDecoded);

    // The first row whose path fits decides, even when its method is not allowed, so order matters
    // where two rows can fit the same path.
    const Route routes[] = {
        {path == v1 + QLatin1String("home"), get, [&] { return Reply::json(200, m_catalog->home()); }},
        {path == v1 + QLatin1String("live"), get, [&] { return Reply::json(200, m_catalog->liveListing()); }},
        {bool(liveId), get, [&] { return found(m_catalog->liveEvent(*liveId), QStringLiteral("Live event")); }},
        {path == v1 + QLatin1String("movies"), get, [&] { return page(Catalog::Library::Movies); }},
        {path == v1 + QLatin1String("series"), get, [&] { return page(Catalog::Library::Series); }},
        {path == v1 + QLatin1String("x-movies"), get, [&] { return page(Catalog::Library::XMovies); }},
        {streamRegular, post, [&] { return streamUrl(request, false); }},
        {streamAdult, post, [&] { return streamUrl(request, true); }},
        {bool(contentId), get, [&] { return found(m_catalog->detail(*contentId, false), QStringLiteral("Content")); }},
        {bool(xContentId), get, [&] { return found(m_catalog->detail(*xContentId, true), QStringLiteral("Content")); }},
        {bool(seasonId), get,
         [&] { return found(m_catalog->seasonEpisodes(*seasonId, false), QStringLiteral("Season")); }},
        {bool(xSeasonId), get,
         [&] { return found(m_catalog->seasonEpisodes(*xSeasonId, true), QStringLiteral("Season")); }},
        {bool(actorId), get, [&] { return found(m_catalog->actor(*actorId, false), QStringLiteral("Actor")); }},
        {bool(xActorId), get, [&] { return found(m_catalog->actor(*xActorId, true), QStringLiteral("Actor")); }},
        {path == v1 + QLatin1String("search/all"), get,
         [&] { return Reply::json(200, m_catalog->search(query, false)); }},
        {path == v1 + QLatin1String("search/x-all"), get,
         [&] { return Reply::json(200, m_catalog->search(query, true)); }},
        {watchLater, get || post,
         [&] { return post ? watchLaterAdd(request, *account) : watchLaterList(request, *account); }},
        {bool(watchLaterId), request.method == "DELETE",
         [&] {
             return m_store->removeWatchLater(account->id, *watchLaterId)
                        ? Reply::message(200, QStringLiteral("Removed from watch later."))
                        : Reply::message(404, QStringLiteral("This title is not in your watch later list."));
         }},
    };
    for (const Route &r : routes) {
        if (!r.matches)
            continue;
        // The token is checked before the method, so a caller who is not signed in gets 401 even
        // with a wrong method. An unknown path never gets here and ends in the 404 below, whatever
        // the token.
        if (auto refused = authenticate(request, &account))
            return *refused;
        if (!r.allowed)
            return Reply::message(405, QStringLiteral("Method not allowed."));
        return r.run();
    }
    return Reply::message(404, QStringLiteral("Not found."));
}

Reply DemoService::login(const Request &request) {
    const auto body = jsonBody(request);
    const auto email = body ? textMember(*body, "email") : std::nullopt;
    const auto password = body ? textMember(*body, "password") : std::nullopt;
    // Passing this test also proves that the body was parsed, which the uses of *body below depend
    // on. The password is not trimmed, so one made of spaces is accepted as input.
    if (!email || !password || email->trimmed().isEmpty() || password->isEmpty())
        return Reply::message(400, QStringLiteral("Email and password are required."));
    // A device id that is missing, not text or blank becomes "unknown-device", so all such clients
    // sign in under the same id. The device name gets its default only when it is missing or not
    // text; an empty name is kept.
    QString deviceId = textMember(*body, "deviceId").value_or(QString()).trimmed();
    if (deviceId.isEmpty())
        deviceId = QStringLiteral("unknown-device");
    const QString deviceName = textMember(*body, "deviceName").value_or(QStringLiteral("Unknown device")).left(100);
    const auto signIn = m_store->signIn(*email, *password, deviceId.left(100), deviceName, m_clock());
    if (!signIn)
        return Reply::message(401, QStringLiteral("Invalid email or password."));
    return Reply::json(200, Json{{"message", "Signed in."},
                                 {"token", signIn->token.toStdString()},
                                 {"refreshToken", signIn->refreshToken.toStdString()},
                                 {"user", m_store->userJson(*signIn->account)}});
}

Reply DemoService::pins() const {
    // Json::array() makes each value a list even though it holds a single digest.
    return Reply::json(200, Json{{"pins",
                                  {{"certSha256", Json::array({m_digests.certSha256.toStdString()})},
                                   {"spkiSha256", Json::array({m_digests.spkiSha256.toStdString()})}}}});
}

// Any update setting but "none" announces a newer version, and only "forced" sets the force flags.
// Without configured values the announced version is derived from the caller's own: code 12 with
// name "1.4.9" is told of code 13 and "1.4.10". With "none" the caller gets its own version back.
Reply DemoService::bootstrap(const Request &request) const {
    const int own = request.header("x-app-version-code").toInt();
    const QString ownName = QString::fromUtf8(request.header("x-app-version")).trimmed();
    const bool announce = m_options.update != QLatin1String("none");
    const int code = announce ? m_options.updateVersionCode.value_or(own + 1) : own;
    const QString name =
        announce ? (m_options.updateVersionName.isEmpty() ? bumpPatch(ownName) : m_options.updateVersionName) : ownName;
    const bool forced = m_options.update == QLatin1String("forced");
    // The same version is given under two sets of names, which must stay equal; both are filled
    // from the same three variables.
    const Json version{{"windowsVersionCode", code}, {"windowsForceUpdate", forced}, {"windowsVersionName", s(name)},
                       {"versionCode", code},        {"isForceUpdate", forced},      {"versionName", s(name)}};
    return Reply::json(
        200, Json{{"settings", {{"version", version}, {"supportEmail", "support@kivo.test"}, {"maintenance", false}}}});
}

Reply DemoService::watchLaterList(const Request &request, const Account &account) const {
    const auto p = positiveQuery(request, QStringLiteral("page"), 1, 1000000);
    const auto l = positiveQuery(request, QStringLiteral("limit"), 20, kPageSizeMax);
    if (!p || !l)
        return Reply::message(400, QStringLiteral("page and limit must be positive integers."));
    // Entries whose title is no longer found in the catalogue are left out before the paging, so
    // that they leave no gaps in a page.
    QList<QPair<WatchLaterEntry, const TitleDef *>> entries;
    for (const WatchLaterEntry &entry : m_store->watchLater(account.id)) {
        if (const TitleDef *title = m_catalog->titleById(entry.contentId))
            entries.append({entry, title});
    }
    Json items = Json::array();
    // Page 3 with a limit of 20 starts at index 40 and ends before 60. A start past the end skips
    // the loop and gives an empty list with status 200, not an error.
    const qsizetype start = qsizetype(*p - 1) * *l;
    for (qsizetype i = start; i < entries.size() && i < start + *l; ++i) {
        const auto &[entry, title] = entries[i];
        // The id is made from the account id and the content id, so it needs no stored field of
        // its own. "onModel" is the type kept with the entry when it was added, not one worked out
        // from the title.
        items.push_back(
            {{"_id", s(stableId(account.id + QLatin1Char(':') + entry.contentId))},
             {"onModel", s(entry.onModel)},
             {"item", m_catalog->summaryItem(*title)},
             {"createdAt", s(QDateTime::fromMSecsSinceEpoch(entry.addedMs, Qt::UTC).toString(Qt::ISODateWithMs))}});
    }
    return Reply::json(200, items);
}

Reply DemoService::watchLaterAdd(const Request &request, const Account &account) {
    const auto body = jsonBody(request);
    const auto contentId = body ? textMember(*body, "contentId") : std::nullopt;
    const auto contentType = body ? textMember(*body, "contentType") : std::nullopt;
    if (!contentId || !contentType)
        return Reply::message(400, QStringLiteral("contentId and contentType are required."));
    if (*contentType != QLatin1String("Movie") && *contentType != QLatin1String("XMovie"))
        return Reply::message(400, QStringLiteral("contentType must be Movie or XMovie."));
    const TitleDef *title = m_catalog->titleById(*contentId);
    if (!title)
        return Reply::message(404, QStringLiteral("Content not found."));
    // The content type sent by the client does not settle this: the id may name a series, so the
    // kind is taken from the catalogue.
    if (title->kind != TitleDef::Kind::Movie)
        return Reply::message(400, QStringLiteral("Only movies can be saved for later."));
    if (*contentType == QLatin1String("XMovie") && !title->adult)
        return Reply::message(400, QStringLiteral("contentType does not match the content."));
    // The store answers false for a title already in the list. That is reported as 200 instead of
    // 201, so repeating the request does no harm.
    if (!m_store->addWatchLater(account.id, *contentId, *contentType, m_clock()))
        return Reply::message(200, QStringLiteral("Already in your watch later list."));
    return Reply::message(201, QStringLiteral("Added to watch later."));
}

Reply DemoService::streamUrl(const Request &request, bool adultPath) const {
    const auto body = jsonBody(request);
    const auto key = body ? textMember(*body, "encryptedKey") : std::nullopt;
    if (!key)
        return Reply::message(400, QStringLiteral("encryptedKey is required."));
    // A key that cannot be decrypted is the client's error and gets 400; one that decrypts but
    // names no stream in the catalogue gets 404. adultPath tells the catalogue which of the two
    // stream paths was called.
    const auto plain = m_cipher.decryptHex(key->trimmed().toLatin1());
    if (!plain)
        return Reply::message(400, QStringLiteral("Invalid stream key."));
    const auto answer = m_catalog->streamAnswer(*plain, adultPath);
    if (!answer)
        return Reply::message(404, QStringLiteral("Stream not found."));
    return Reply::json(200, *answer);
}

} // namespace kivo::demo
