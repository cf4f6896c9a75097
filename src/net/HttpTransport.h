#pragma once

// The seam between ApiClient and the network: one request in, one response
// out. The real transport is QtHttpTransport (HTTPS with the pin check);
// tests put an in-memory transport in its place to look at exact requests.

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QList>
#include <QPair>
#include <QUrl>

namespace kivo::net {

using HttpHeaders = QList<QPair<QByteArray, QByteArray>>;

struct HttpRequest {
    QByteArray method; // "GET", "POST", "DELETE"
    QUrl url;
    HttpHeaders headers; // in the order they are sent
    QByteArray body;

    // The first header of that name (case-insensitive), or a null array.
    QByteArray header(const QByteArray &name) const {
        for (const auto &[key, value] : headers) {
            if (key.compare(name, Qt::CaseInsensitive) == 0)
                return value;
        }
        return {};
    }
};

struct HttpResponse {
    int statusCode = 0;
    QByteArray body;
    QByteArray contentType; // the Content-Type header, empty when absent
};

// send() completes with the response for every HTTP status, 3xx included:
// redirects are never followed. Failures:
// NetworkError for connection, socket and protocol failures, TlsError for a
// failed TLS handshake.
class HttpTransport {
public:
    virtual ~HttpTransport() = default;
    virtual QCoro::Task<HttpResponse> send(HttpRequest request) = 0;
};

} // namespace kivo::net
