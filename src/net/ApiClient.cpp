/*
 * Turns get, post and delete calls into HTTPS requests, sends them under a time-out and returns
 * the decoded body or throws. The public calls all feed one coroutine, send(), which builds the
 * URL, refreshes the pins when due, builds the headers, adds the bearer token, sends and decodes.
 * The pin refresh uses the same URL, header and time-out helpers but bypasses send(), so it cannot
 * trigger itself. Each coroutine holds the Core by shared_ptr, so a request in flight outlasts its
 * ApiClient. An Outcome links each sending task to the coroutine that waits for it, and whichever
 * of result and timer comes first resumes that coroutine.
 */
#include "net/ApiClient.h"
#include "core/Log.h"

#include "core/AsyncValue.h"
#include "net/Log.h"
#include "net/QtHttpTransport.h"

#include <kivo/BuildConfig.h>

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QMessageAuthenticationCode>
#include <QObject>
#include <QStringDecoder>
#include <QTimer>
#include <QUrl>

#include <openssl/core_names.h>
#include <openssl/evp.h>

#include <coroutine>

namespace kivo::net {

namespace {

// HMAC-SHA256 under one key: the key is taken in once, and each signature
// starts from a copy of that state instead of hashing the key's pads again.
class Hmac {
public:
    // Any failure in here leaves m_keyed null, which hex() takes as the sign to compute the
    // signature through Qt from m_key. The constructor therefore never reports an error.
    explicit Hmac(const QByteArray &key) : m_key(key) {
        EVP_MAC *mac = EVP_MAC_fetch(nullptr, "HMAC", nullptr);
        if (!mac)
            return;
        m_keyed = EVP_MAC_CTX_new(mac);
        EVP_MAC_free(mac); // the context holds its own reference
        char digest[] = "SHA256";
        // HMAC has no default digest, so it must be named when the key is set. The size 0 makes
        // OpenSSL measure the text itself, and the end marker closes the array.
        const OSSL_PARAM params[] = {OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, digest, 0),
                                     OSSL_PARAM_construct_end()};
        if (m_keyed && EVP_MAC_init(m_keyed, reinterpret_cast<const unsigned char *>(key.constData()),
                                    size_t(key.size()), params) != 1) {
            // Nulling the pointer after the free keeps the destructor from freeing the context
            // twice and sends hex() to its fallback.
            EVP_MAC_CTX_free(m_keyed);
            m_keyed = nullptr;
        }
    }
    ~Hmac() { EVP_MAC_CTX_free(m_keyed); }
    // A copy would free the same context a second time.
    Hmac(const Hmac &) = delete;
    Hmac &operator=(const Hmac &) = delete;

    // The signature of `message` in lower-case hex.
    QByteArray hex(const QByteArray &message) const {
        // Finalising uses a context up, so the work is done on a duplicate and m_keyed stays ready
        // for the next message.
        if (EVP_MAC_CTX *context = m_keyed ? EVP_MAC_CTX_dup(m_keyed) : nullptr) {
            unsigned char out[EVP_MAX_MD_SIZE];
            size_t length = 0;
            const bool done = EVP_MAC_update(context, reinterpret_cast<const unsigned char *>(message.constData()),
                                             size_t(message.size())) == 1 &&
                              EVP_MAC_final(context, out, &length, sizeof out) == 1;
            // Freed before the result is tested, so a failed update or final does not leak the
            // duplicate.
            EVP_MAC_CTX_free(context);
            if (done)
                return QByteArray(reinterpret_cast<const char *>(out), qsizetype(length)).toHex();
        }
        // Reached when there is no keyed context, or when duplicating or computing failed. The
        // result is the same signature, at the cost of processing the key again.
        return QMessageAuthenticationCode::hash(message, m_key, QCryptographicHash::Sha256).toHex();
    }

private:
    QByteArray m_key;
    EVP_MAC_CTX *m_keyed = nullptr;
};

} // namespace

// State shared by the client and its running coroutines. The constructor fills it; afterwards only
// the contents of the pin set and the session change.
struct ApiClient::Core {
    ApiSettings settings; // baseUrl holds the validated text
    // The settings' header values as they are sent, made once.
    QByteArray appVersion;
    QByteArray appVersionCode;
    QByteArray apiKey;
    QByteArray clientSecret;
    std::unique_ptr<Hmac> signer; // keyed with clientSecret
    std::shared_ptr<HttpTransport> transport;
    std::shared_ptr<PinSet> pins;
    // May be null: requests then carry no bearer token and a 401 or 403 is reported to nobody.
    std::shared_ptr<SessionAccess> session;
    // Counts in microseconds; buildHeaders() divides by a million to get seconds.
    Clock clock;
    std::chrono::milliseconds timeout{};
};

namespace {

using CorePtr = std::shared_ptr<ApiClient::Core>;

const QByteArray kJsonContentType = QByteArrayLiteral("application/json; charset=UTF-8");
const QString kPinsPath = QStringLiteral("/api/v1/config/pins");

// One request's outcome, filled by the sending task. Shared, so that a late
// result after a time-out still has a place to go.
struct Outcome {
    // Set once response or error has been filled, so a reader that sees done without an error may
    // dereference response.
    bool done = false;
    bool timedOut = false; // the time-out's timer fired
    std::optional<HttpResponse> response;
    std::exception_ptr error;
    std::coroutine_handle<> waiter;

    // Resumes whoever waits, once: the settled request or the time-out.
    void wake() {
        // The handle is cleared before resuming, so a second call finds nothing. After a time-out,
        // for instance, the cancelled sending task still calls wake() when it ends.
        if (auto handle = std::exchange(waiter, {}))
            handle.resume();
    }
};

// Waits until the outcome is settled or the time-out passes, whichever
// comes first.
class SettledOrTimedOut {
public:
    SettledOrTimedOut(std::shared_ptr<Outcome> outcome, std::chrono::milliseconds timeout)
        : m_outcome(std::move(outcome)), m_timeout(timeout) {}
    // True when the request settled before the wait began. No timer is made then, which
    // await_resume() recognises by its null m_timer.
    bool await_ready() const noexcept { return m_outcome->done; }
    void await_suspend(std::coroutine_handle<> handle) {
        m_outcome->waiter = handle;
        m_timer = std::make_unique<QTimer>();
        m_timer->setSingleShot(true);
        // The lambda holds the outcome, not this awaiter, because wake() may run the coroutine on
        // and destroy the awaiter before it returns. The flag is set first since await_resume()
        // reads it during that call.
        QObject::connect(m_timer.get(), &QTimer::timeout, [outcome = m_outcome] {
            outcome->timedOut = true;
            outcome->wake();
        });
        m_timer->start(m_timeout);
    }
    void await_resume() {
        if (!m_timer)
            return;
        if (!m_outcome->timedOut) {
            m_timer.reset(); // settled first: not inside the timer's signal
            return;
        }
        // Inside the timer's own signal: delete it later.
        m_timer->stop();
        m_timer->disconnect();
        m_timer.release()->deleteLater();
    }

private:
    std::shared_ptr<Outcome> m_outcome;
    std::chrono::milliseconds m_timeout;
    std::unique_ptr<QTimer> m_timer;
};

// Nobody awaits this task, so everything it catches goes into the outcome. The parameters are
// taken by value: the frame must own them across the await.
QCoro::Task<> sendInto(std::shared_ptr<HttpTransport> transport, HttpRequest request,
                       std::shared_ptr<Outcome> outcome) {
    try {
        outcome->response = co_await transport->send(std::move(request));
    } catch (...) {
        outcome->error = std::current_exception();
    }
    // Must precede wake(), which resumes sendTimed() on the spot, where done is tested.
    outcome->done = true;
    outcome->wake();
}

// Sends with the client's time-out. A request that outlives it is cancelled:
// its connection closes and its sending task ends now, not whenever (or
// never, when the app quits first) the service answers.
QCoro::Task<HttpResponse> sendTimed(CorePtr core, HttpRequest request) {
    auto outcome = std::make_shared<Outcome>();
    const auto cancel = std::make_shared<RequestCancel>();
    request.cancel = cancel;
    // A QCoro task starts when called and goes on after its handle is dropped. The cancel handle
    // is therefore put in the request before the move.
    sendInto(core->transport, std::move(request), outcome); // runs on by itself
    co_await SettledOrTimedOut(outcome, core->timeout);
    if (!outcome->done) {
        cancel->cancel();
        throw ApiException(QCoreApplication::translate("ApiClient", "Request timed out"));
    }
    // Only a NetworkError is reworded as an ApiException; anything else raised by the transport
    // leaves here unchanged.
    if (outcome->error) {
        try {
            std::rethrow_exception(outcome->error);
        } catch (const NetworkError &error) {
            throw ApiException(QCoreApplication::translate("ApiClient", "Network error: %1").arg(error.message()));
        }
    }
    co_return std::move(*outcome->response);
}

// "users" becomes "/users". An empty path stays empty and addresses the base URL itself.
QString normalisePath(const QString &path) {
    if (path.isEmpty() || path.startsWith(u'/'))
        return path;
    return u'/' + path;
}

// Joins with a single slash: a base ending in "/v/" and the path "/x" give "/v/x". The scheme is
// tested on the joined URL, so every request passes this check just before it is built.
QUrl requestUrl(const ApiClient::Core &core, const QString &path) {
    QString base = core.settings.baseUrl;
    if (base.endsWith(u'/'))
        base.chop(1);
    const QUrl url(base + path);
    if (url.scheme() != QLatin1String("https"))
        throw ApiException(
            QCoreApplication::translate("ApiClient", "Blocked insecure transport to %1").arg(url.toString()));
    return url;
}

// An empty map leaves a query already in the path alone. Otherwise the map replaces it, and null
// values are left out. Names and values are encoded separately, so an "&" inside a value becomes
// "%26" and does not split the pair.
void applyQuery(QUrl &url, const QueryMap &query) {
    if (query.empty())
        return;
    QStringList parts;
    for (const auto &[key, value] : query) {
        if (value.isNull())
            continue;
        parts << QString::fromLatin1(QUrl::toPercentEncoding(key)) + u'=' +
                     QString::fromLatin1(QUrl::toPercentEncoding(value.toString()));
    }
    // All values were null: the null string removes the query together with its "?".
    if (parts.isEmpty())
        url.setQuery(QString());
    else
        url.setQuery(parts.join(u'&'));
}

// The path that is signed and sent as x-path: without its query.
QString signingPathOf(const QString &path) {
    // "/a?b=1" gives "/a". If strict parsing fails, the text is cut at its first "?" by hand. A
    // path prefix in the base URL is not part of the result, since only the caller's path comes
    // in.
    const QUrl parsed(path, QUrl::StrictMode);
    if (parsed.isValid()) {
        const QString onlyPath = parsed.path(QUrl::FullyEncoded);
        return onlyPath.isEmpty() ? path : onlyPath;
    }
    const auto question = path.indexOf(u'?');
    return question >= 0 ? path.left(question) : path;
}

// Plain prefix tests: "/api/v1/authx" counts as an auth path.
bool isSignedPath(const QString &path) {
    // The pins path falls under the config exception, so a refresh works without a client secret.
    return path.startsWith(QLatin1String("/api/v1/")) && !path.startsWith(QLatin1String("/api/v1/auth")) &&
           !path.startsWith(QLatin1String("/api/v1/contact-us")) && !path.startsWith(QLatin1String("/api/v1/config"));
}

bool carriesApiKey(const QString &path) {
    return path.startsWith(QLatin1String("/api/v1/mvdb")) || path.startsWith(QLatin1String("/api/v1/bootstrap"));
}

QByteArray sha256Hex(const QByteArray &bytes) {
    if (bytes.isEmpty()) {
        // Computed on first use and kept, as each GET and DELETE sends the hash of an empty body.
        static const QByteArray empty = QCryptographicHash::hash({}, QCryptographicHash::Sha256).toHex();
        return empty;
    }
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
}

// The headers of a request but its bearer token, in the order they are sent.
HttpHeaders buildHeaders(const ApiClient::Core &core, const QString &signingPath, const QByteArray &body) {
    HttpHeaders headers;
    // Room for the longest case: four common headers, the API key, six signing headers and the
    // bearer token that send() appends.
    headers.reserve(12);
    const auto add = [&headers](const QByteArray &name, const QByteArray &value) { headers.append({name, value}); };
    add(QByteArrayLiteral("Accept"), QByteArrayLiteral("application/json"));
    add(QByteArrayLiteral("Content-Type"), kJsonContentType);
    add(QByteArrayLiteral("x-app-version"), core.appVersion);
    add(QByteArrayLiteral("x-app-version-code"), core.appVersionCode);
    // A missing API key just omits the header, whereas a missing client secret stops a signed
    // request below.
    if (!core.apiKey.isEmpty() && carriesApiKey(signingPath))
        add(QByteArrayLiteral("x-api-key"), core.apiKey);

    if (isSignedPath(signingPath)) {
        if (core.clientSecret.isEmpty())
            throw StateError(QCoreApplication::translate("ApiClient", "CLIENT_SECRET is not provided."));
        // The nonce's clock reading comes after the timestamp's, so it never
        // names an earlier instant.
        const qint64 seconds = core.clock().count() / 1000 / 1000;
        // For a clock reading of 1700000000123456 the timestamp is 1700000000, the nonce ends in
        // the full number, and the text signed is "1700000000.kivopro-nonce-1700000000123456" if
        // both readings agree.
        const qint64 micros = core.clock().count();
        const QByteArray timestamp = QByteArray::number(seconds);
        const QByteArray nonce = "kivopro-nonce-" + QByteArray::number(micros);
        const QByteArray signature = core.signer->hex(timestamp + '.' + nonce);
        add(QByteArrayLiteral("x-timestamp"), timestamp);
        add(QByteArrayLiteral("x-nonce"), nonce);
        add(QByteArrayLiteral("x-signature"), signature);
        add(QByteArrayLiteral("x-signature-ver"), QByteArrayLiteral("1"));
        // The hash must cover the exact bytes sent, so send() gives the same body to the request
        // and to this function.
        add(QByteArrayLiteral("x-content-sha256"), sha256Hex(body));
        add(QByteArrayLiteral("x-path"), signingPath.toUtf8());
    }
    return headers;
}

// Whether the pins are due for a refresh that is not already running.
bool pinsDue(const ApiClient::Core &core) { return !core.pins->inFlight && core.pins->isStale(core.clock()); }

} // namespace

// Decodes by the charset in the content type; the last one named wins, and quotes and case are
// ignored. A missing or unknown charset is read as UTF-8. Returns nullopt when the bytes do not
// fit the charset.
std::optional<QString> decodePinsBody(const HttpResponse &response) {
    QString charset;
    for (const QByteArray &part : response.contentType.split(';')) {
        const QByteArray item = part.trimmed();
        if (item.toLower().startsWith("charset="))
            charset = QString::fromLatin1(item.mid(8)).remove(u'"').trimmed().toLower();
    }
    static const QStringList latin1 = {QStringLiteral("iso-8859-1"), QStringLiteral("latin1"),
                                       QStringLiteral("latin-1"), QStringLiteral("l1"), QStringLiteral("iso_8859-1")};
    static const QStringList ascii = {QStringLiteral("us-ascii"), QStringLiteral("ascii")};
    if (latin1.contains(charset))
        return QString::fromLatin1(response.body);
    if (ascii.contains(charset)) {
        for (const char byte : response.body) {
            if (static_cast<unsigned char>(byte) > 0x7f)
                return std::nullopt;
        }
        return QString::fromLatin1(response.body);
    }
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // Assigning to a QString runs the conversion, which the decoder otherwise puts off; hasError()
    // means something only after it. Being stateless, the decoder counts a sequence cut off at the
    // end as an error.
    QString text = decoder(response.body);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

namespace {

// Refreshes the pins when due. Single-flight: a caller that finds a refresh
// running goes on with the current lists. Every failure is swallowed and
// leaves the lists and the refresh time as they were.
QCoro::Task<> ensureFreshPins(CorePtr core) {
    auto pins = core->pins;
    if (!pinsDue(*core))
        co_return;
    // Set before the first await, so a request that arrives while this one is suspended sees the
    // refresh running.
    pins->inFlight = true;
    // The URL and headers are built inside the try because they can throw too, and the flag must
    // still be cleared.
    try {
        HttpRequest request{"GET", requestUrl(*core, kPinsPath), {}, {}, {}};
        request.headers = buildHeaders(*core, signingPathOf(kPinsPath), {});
        const HttpResponse response = co_await sendTimed(core, std::move(request));
        // Any other status, or a body that cannot be decoded or read as a pins document, changes
        // nothing and is not logged.
        if (response.statusCode == 200) {
            const auto text = decodePinsBody(response);
            if (text && !text->isEmpty()) {
                const auto document = json::parse(*text);
                const auto published = document ? readPinsDocument(*document) : std::nullopt;
                if (published)
                    pins->replace(published->certPins, published->spkiPins, core->clock());
            }
        }
    } catch (...) {
        qCWarning(lcNet) << "Pin refresh failed; the current pins stay:" << core::loggable(std::current_exception());
    }
    // Reached after success and failure alike. An early co_return inside the try would leave the
    // flag set and block every later refresh.
    pins->inFlight = false;
}

} // namespace

ApiBody decodeBody(const QByteArray &bytes) {
    if (bytes.isEmpty())
        return std::nullopt;
    // The parser takes only well-formed UTF-8 (it checks every string's
    // bytes, and nothing else may be outside ASCII), so a parsed body needs
    // no second pass.
    if (auto value = json::parse(bytes))
        return std::move(*value);
    // Not JSON: the body is passed on as a JSON string, so a plain OK arrives as the string "OK".
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder(bytes);
    if (decoder.hasError())
        throw DecodingError(QCoreApplication::translate("ApiClient", "Response body is not valid UTF-8"));
    return Json(text.toStdString());
}

namespace {

// Tries "message" before "error" and skips empty or non-text values: an empty message beside the
// error "Expired" gives "Expired".
QString failureMessage(const ApiBody &body, int status) {
    if (body && body->is_object()) {
        for (const char *key : {"message", "error"}) {
            const auto text = json::textIfText(*body, key);
            if (text && !text->isEmpty())
                return *text;
        }
    }
    return QCoreApplication::translate("ApiClient", "Request failed with status %1").arg(status);
}

// Parameters are taken by value because the coroutine suspends, and references to a caller's
// temporaries would dangle.
QCoro::Task<ApiBody> send(CorePtr core, QByteArray method, QString path, std::optional<QueryMap> query, QByteArray body,
                          bool authenticated) {
    const QString normalised = normalisePath(path);
    QUrl url = requestUrl(*core, normalised);
    if (query)
        applyQuery(url, *query);
    HttpRequest request{std::move(method), std::move(url), {}, body, {}};
    // Tested here as well as in ensureFreshPins(), so that a request with fresh pins starts no
    // extra coroutine.
    if (pinsDue(*core))
        co_await ensureFreshPins(core);
    // Built after the refresh, which can take up to a whole time-out; the signed timestamp would
    // otherwise be that much older.
    request.headers = buildHeaders(*core, signingPathOf(normalised), body);
    if (authenticated && core->session) {
        auto session = core->session;
        const QString token = co_await session->bearerToken();
        if (!token.isEmpty())
            request.headers.append({QByteArrayLiteral("Authorization"), "Bearer " + token.toUtf8()});
    }

    // One line per request: method, path without the query, status, time.
    // Never a header, a body or a token.
    const QByteArray verb = request.method;
    // Started here, so the logged time leaves out the pin refresh and the fetching of the token.
    QElapsedTimer clock;
    clock.start();
    HttpResponse response;
    try {
        response = co_await sendTimed(core, std::move(request));
    } catch (...) {
        qCDebug(lcNet).noquote() << verb << normalised << "failed after" << clock.elapsed() << "ms";
        throw;
    }
    qCDebug(lcNet).noquote() << verb << normalised << response.statusCode << clock.elapsed() << "ms";
    // Decoded before the status is looked at, since a failure's body supplies the message and
    // travels with the exception.
    ApiBody decoded = decodeBody(response.body);
    const int status = response.statusCode;
    if (status >= 200 && status <= 299)
        co_return decoded;
    // Told before the throw, so the session already knows of the rejection when the caller catches
    // the exception.
    if ((status == 401 || status == 403) && core->session)
        core->session->sessionRejected();
    // Made in its own statement: as an argument beside the move of decoded, it might read a body
    // already moved away.
    QString message = failureMessage(decoded, status);
    throw ApiException(std::move(message), status, std::move(decoded));
}

} // namespace

ApiSettings ApiSettings::fromBuild() {
    // Filled by position, so the order must follow the fields of ApiSettings; two swapped texts
    // would still compile.
    return ApiSettings{QString::fromUtf8(build::apiBaseUrl), QString::fromUtf8(build::clientSecret),
                       QString::fromUtf8(build::apiKey), QString::fromUtf8(build::appVersion),
                       QString::fromUtf8(build::appBuild)};
}

// Returns the trimmed URL as QUrl writes it. A text without a scheme, such as "host/v1", counts as
// invalid, while a complete URL with another scheme gets the HTTPS message.
QString ApiClient::validateBaseUrl(const QString &configured) {
    const QUrl url(configured.trimmed(), QUrl::StrictMode);
    if (url.isValid() && !url.scheme().isEmpty() && !url.host().isEmpty()) {
        if (url.scheme().toLower() == QLatin1String("https"))
            return url.toString();
        throw StateError(
            QCoreApplication::translate("ApiClient", "API base URL must use HTTPS. Received \"%1\".").arg(configured));
    }
    throw StateError(QCoreApplication::translate("ApiClient", "Invalid API base URL \"%1\".").arg(configured));
}

ApiClient::ApiClient(std::shared_ptr<SessionAccess> session, ApiSettings settings, ApiOptions options)
    : m_core(std::make_shared<Core>()) {
    // Checked first, so a bad base URL throws before anything is built from it.
    settings.baseUrl = validateBaseUrl(settings.baseUrl);
    m_core->settings = std::move(settings);
    m_core->appVersion = m_core->settings.appVersion.toUtf8();
    m_core->appVersionCode = m_core->settings.appVersionCode.toUtf8();
    m_core->apiKey = m_core->settings.apiKey.toUtf8();
    m_core->clientSecret = m_core->settings.clientSecret.toUtf8();
    // Needs clientSecret to be set already. With an empty secret the signer is still made, but
    // buildHeaders() throws before using it.
    m_core->signer = std::make_unique<Hmac>(m_core->clientSecret);
    m_core->session = std::move(session);
    // Clients on the same set also share its inFlight flag, so one refresh serves them all.
    m_core->pins = options.pins ? std::move(options.pins) : PinSet::shared();
    m_core->clock = options.clock ? std::move(options.clock) : Clock(systemNow);
    m_core->timeout = options.timeout;
    if (options.transport) {
        m_core->transport = std::move(options.transport);
    } else {
        const QString host = QUrl(m_core->settings.baseUrl).host();
        // Gets the very set whose lists ensureFreshPins() replaces, so pins must be assigned
        // before this. A transport passed in the options is used as it is.
        m_core->transport = createPinnedTransport(m_core->pins, host.isEmpty() ? QStringList() : QStringList{host});
    }
}

// Gives up only this client's share of the Core and cancels nothing; running requests finish on
// their own.
ApiClient::~ApiClient() = default;

QCoro::Task<ApiBody> ApiClient::get(QString path, bool authenticated, QueryMap query) {
    return send(m_core, "GET", std::move(path), std::move(query), {}, authenticated);
}

QCoro::Task<ApiBody> ApiClient::post(QString path, Json body, bool authenticated) {
    return send(m_core, "POST", std::move(path), std::nullopt, json::dump(body).toUtf8(), authenticated);
}

QCoro::Task<ApiBody> ApiClient::del(QString path) {
    return send(m_core, "DELETE", std::move(path), std::nullopt, {}, true);
}

// The reference lives in the Core, so copy the text if it must outlast the client.
const QString &ApiClient::baseUrl() const { return m_core->settings.baseUrl; }

const PinSet &ApiClient::pins() const { return *m_core->pins; }

} // namespace kivo::net
