#pragma once

// An in-memory HttpTransport: records every request exactly as ApiClient
// would send it and answers through `respond`. Requests to paths in `held`
// wait until release(), so tests can look at the moments in between.

#include "net/ApiException.h"
#include "net/HttpTransport.h"

#include <QCoro/QCoroSignal>
#include <QObject>
#include <QSet>

#include <chrono>
#include <functional>

namespace kivo::test {

class TransportGate : public QObject {
    Q_OBJECT
Q_SIGNALS:
    void released();
};

// A settable clock; each read advances it by `step`.
struct FakeClock {
    std::chrono::microseconds now{std::chrono::seconds(1'700'000'000)};
    std::chrono::microseconds step{0};
    int reads = 0;
    std::function<std::chrono::microseconds()> clock() {
        return [this] {
            ++reads;
            const auto value = now;
            now += step;
            return value;
        };
    }
};

class MemoryTransport : public net::HttpTransport {
public:
    QList<net::HttpRequest> requests;
    // Answers a request; may throw (NetworkError, TlsError, ...).
    std::function<net::HttpResponse(const net::HttpRequest &)> respond = [](const net::HttpRequest &) {
        return net::HttpResponse{200, "{}", "application/json"};
    };
    QSet<QString> held; // URL paths whose answer waits for release()
    TransportGate gate;
    int inFlight = 0; // sends that have not ended yet

    void release() {
        held.clear();
        Q_EMIT gate.released();
    }

    QList<net::HttpRequest> requestsTo(const QString &path) const {
        QList<net::HttpRequest> found;
        for (const auto &request : requests) {
            if (request.url.path() == path)
                found << request;
        }
        return found;
    }

    // A held request ends at release(), or at once with NetworkError when its
    // sender cancels it.
    QCoro::Task<net::HttpResponse> send(net::HttpRequest request) override {
        requests << request;
        ++inFlight;
        const struct Ended {
            int &count;
            ~Ended() { --count; }
        } ended{inFlight};
        if (held.contains(request.url.path())) {
            TransportGate wake;
            QObject::connect(&gate, &TransportGate::released, &wake, &TransportGate::released);
            if (request.cancel)
                request.cancel->onCancel([&wake] { Q_EMIT wake.released(); });
            if (!request.cancel || !request.cancel->isCancelled())
                co_await qCoro(&wake, &TransportGate::released);
            if (request.cancel) {
                request.cancel->clear();
                if (request.cancel->isCancelled())
                    throw net::NetworkError(QStringLiteral("Operation canceled"));
            }
        }
        co_return respond(request);
    }
};

} // namespace kivo::test
