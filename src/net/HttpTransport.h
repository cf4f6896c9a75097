#pragma once

// The seam between ApiClient and the network: one request in, one response
// out. The real transport is QtHttpTransport (HTTPS with the pin check);
// tests put an in-memory transport in its place to look at exact requests.

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QList>
#include <QPair>
#include <QUrl>

#include <functional>
#include <memory>
#include <utility>

namespace kivo::net {

using HttpHeaders = QList<QPair<QByteArray, QByteArray>>;

// Lets the sender give up on a request it no longer waits for. While the
// request runs, the transport leaves here how to stop it; cancel() stops it,
// and the transport's send() then ends at once with NetworkError, so neither
// its connection nor its task outlives the sender's interest.
class RequestCancel {
public:
    void cancel() {
        m_cancelled = true;
        if (auto stop = std::exchange(m_stop, {}))
            stop();
    }
    bool isCancelled() const { return m_cancelled; }

    // For the transport: how to stop the request (run at once when it was
    // cancelled already), and forgetting it when the request ends.
    void onCancel(std::function<void()> stop) {
        if (m_cancelled)
            stop();
        else
            m_stop = std::move(stop);
    }
    void clear() { m_stop = nullptr; }

private:
    bool m_cancelled = false;
    std::function<void()> m_stop;
};

struct HttpRequest {
    QByteArray method; // "GET", "POST", "DELETE"
    QUrl url;
    HttpHeaders headers; // in the order they are sent
    QByteArray body;
    std::shared_ptr<RequestCancel> cancel; // null: the request runs to its end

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
    QByteArray contentType;  // the Content-Type header, empty when absent
    QByteArray retryAfter{}; // the Retry-After header, empty when absent
};

// send() completes with the response for every HTTP status, 3xx included:
// redirects are never followed. Failures: NetworkError for connection,
// socket and protocol failures and for a cancelled request, TlsError for a
// failed TLS handshake.
class HttpTransport {
public:
    virtual ~HttpTransport() = default;
    virtual QCoro::Task<HttpResponse> send(HttpRequest request) = 0;
};

} // namespace kivo::net
