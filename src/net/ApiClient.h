#pragma once

// ApiClient: the one gateway to the service's HTTPS JSON interface.
//
// Every request URL is the validated base URL (one trailing "/" removed)
// followed by the path ("/" added in front when missing). Requests carry, in
// this order: Accept, Content-Type, x-app-version, x-app-version-code, the
// API key (only when configured, only for the mvdb and bootstrap paths), the
// signature headers (paths under "/api/v1/" except those beginning
// "/api/v1/auth", "/api/v1/contact-us", "/api/v1/config") and, for
// authenticated calls, the bearer token of the held or stored session.
// Before each request the certificate pins are refreshed when due.
//
// Results: the decoded body (ApiBody: a JSON value, the raw text as a JSON
// string when it is not JSON, nullopt when empty). Failures: ApiException for
// every status outside 200..299 and every transport failure; StateError for
// configuration errors; TlsError for a rejected server certificate;
// DecodingError for a body that is not UTF-8. A 401 or 403 also starts
// erasing the stored session (remembered credentials kept) without waiting.

#include "net/ApiException.h"
#include "net/Clock.h"
#include "net/HttpTransport.h"
#include "net/Pins.h"
#include "net/SessionAccess.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QVariant>

#include <chrono>
#include <memory>
#include <utility>
#include <vector>

namespace kivo::net {

// Query entries in order; a null QVariant is an absent value (dropped), any
// other value is sent as its text (QVariant::toString()).
using QueryMap = std::vector<std::pair<QString, QVariant>>;

// A response body as the client hands it over: nullopt when empty, the JSON
// value, or the text as a JSON string when it is not JSON. Throws
// DecodingError when the body is not UTF-8.
ApiBody decodeBody(const QByteArray &bytes);
// The pins document's text, decoded with the charset its content type names
// (Latin-1, ASCII, else UTF-8); nullopt when the body is not in it.
std::optional<QString> decodePinsBody(const HttpResponse &response);

// The build's service settings. Defaults come from <kivo/BuildConfig.h>.
struct ApiSettings {
    QString baseUrl;
    QString clientSecret;
    QString apiKey;
    QString appVersion;
    QString appVersionCode;

    static ApiSettings fromBuild();
};

// Seams for tests and tools; the defaults are the shipped behaviour.
struct ApiOptions {
    // null: the pinned HTTPS client over QNetworkAccessManager.
    std::shared_ptr<HttpTransport> transport;
    // null: the process-wide PinSet built from the build-time lists.
    std::shared_ptr<PinSet> pins;
    // null: the system clock.
    Clock clock;
    std::chrono::milliseconds timeout{std::chrono::seconds(25)};
};

class ApiClient {
public:
    // Validates the base URL (StateError when invalid or not HTTPS). `session`
    // may be null: authenticated calls then carry no token.
    explicit ApiClient(std::shared_ptr<SessionAccess> session, ApiSettings settings = ApiSettings::fromBuild(),
                       ApiOptions options = {});
    ~ApiClient();
    ApiClient(const ApiClient &) = delete;
    ApiClient &operator=(const ApiClient &) = delete;

    QCoro::Task<ApiBody> get(QString path, bool authenticated = false, QueryMap query = {});
    QCoro::Task<ApiBody> post(QString path, Json body, bool authenticated = false);
    // DELETE; always authenticated. ("delete" is a keyword.)
    QCoro::Task<ApiBody> del(QString path);

    // The validated base URL.
    const QString &baseUrl() const;
    const PinSet &pins() const;

    // Trims and checks a configured base URL; returns its normalised text.
    static QString validateBaseUrl(const QString &configured);

    struct Core;

private:
    std::shared_ptr<Core> m_core;
};

} // namespace kivo::net
