#include "net/QtHttpTransport.h"

#include "net/ApiException.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QSslConfiguration>
#include <QSslError>

#include <coroutine>
#include <utility>

namespace kivo::net {
namespace {

// Failures below the HTTP layer: connection, socket, TLS and proxy errors.
// (Qt reports HTTP error statuses as content, protocol and server errors;
// those still carry a response.)
bool isTransportLevel(QNetworkReply::NetworkError error) {
    return error != QNetworkReply::NoError && error < QNetworkReply::ContentAccessDenied;
}

void checkWithPins(QNetworkReply *reply, const std::shared_ptr<const PinSet> &pins, const QStringList &trustedHosts,
                   const QList<QSslError> &errors) {
    const QSslCertificate leaf = presentedCertificate(*reply, errors);
    // Exactly these errors, which name this certificate: the connection may
    // reconnect later, and a plain ignore would wave through whatever
    // certificate the host shows then.
    if (pinsAcceptCertificate(*pins, trustedHosts, reply->url().host(), leaf.toDer()))
        reply->ignoreSslErrors(errors);
}

// Set while a finished reply resumes its sender, from inside the reply's
// own signal: a network client released then is deleted later, since
// deleting it at once would delete the reply in the middle of its signal.
thread_local int tResumingInReply = 0;

void releaseManager(QNetworkAccessManager *manager) {
    if (tResumingInReply > 0)
        manager->deleteLater();
    else
        delete manager;
}

// Waits until the reply finishes, is destroyed or its request is cancelled.
// A cancel aborts the reply and resumes the sender at once, so a request
// given up on holds neither its connection nor its task until the service
// answers. A finished reply resumes the sender directly from its signal (a
// trip through the event loop more would cost every request); the network
// client is kept alive meanwhile, and a sender that lets it go there has it
// deleted later. The waiting state is shared with the connections, so a
// second wake-up finds it settled and does nothing.
class ReplyDone {
public:
    ReplyDone(QNetworkReply *reply, std::shared_ptr<RequestCancel> cancel, std::weak_ptr<QNetworkAccessManager> manager)
        : m_wait(std::make_shared<Wait>()) {
        m_wait->reply = reply;
        m_wait->cancel = std::move(cancel);
        m_wait->manager = std::move(manager);
    }
    ReplyDone(ReplyDone &&) = default;
    ReplyDone &operator=(ReplyDone &&) = delete;
    ~ReplyDone() {
        if (m_wait)
            m_wait->forget();
    }

    bool await_ready() const noexcept {
        return !m_wait->reply || m_wait->reply->isFinished() || (m_wait->cancel && m_wait->cancel->isCancelled());
    }
    void await_suspend(std::coroutine_handle<> waiter) {
        const auto wait = m_wait;
        wait->waiter = waiter;
        QObject::connect(wait->reply, &QNetworkReply::finished, wait->reply, [wait] {
            ++tResumingInReply;
            {
                const auto keep = wait->manager.lock();
                wait->resume();
            }
            --tResumingInReply;
        });
        QObject::connect(wait->reply, &QObject::destroyed, [wait] { wait->resume(); });
        if (wait->cancel) {
            wait->cancel->onCancel([wait] {
                if (wait->reply)
                    wait->reply->abort();
                wait->resume();
            });
        }
    }
    void await_resume() {
        m_wait->forget();
        // Cancelled before the wait began.
        if (m_wait->cancel && m_wait->cancel->isCancelled() && m_wait->reply && !m_wait->reply->isFinished())
            m_wait->reply->abort();
    }

private:
    struct Wait {
        QPointer<QNetworkReply> reply;
        std::shared_ptr<RequestCancel> cancel;
        std::weak_ptr<QNetworkAccessManager> manager;
        std::coroutine_handle<> waiter;

        // The reply's connections stay until it goes (it is deleted right
        // after the wait): a disconnect would take the locks the network
        // thread is using on this reply, and a call that comes after this
        // finds no waiter.
        void forget() {
            waiter = {};
            if (cancel)
                cancel->clear();
        }
        void resume() {
            if (auto handle = waiter) {
                forget();
                handle.resume();
            }
        }
    };
    std::shared_ptr<Wait> m_wait;
};

} // namespace

QSslCertificate presentedCertificate(const QNetworkReply &reply, const QList<QSslError> &errors) {
    QSslCertificate leaf = reply.sslConfiguration().peerCertificate();
    if (leaf.isNull()) {
        for (const QSslError &error : errors) {
            if (!error.certificate().isNull()) {
                leaf = error.certificate();
                break;
            }
        }
    }
    return leaf;
}

QtHttpTransport::QtHttpTransport(std::shared_ptr<const PinSet> pins, QStringList trustedHosts)
    : m_manager(new QNetworkAccessManager, releaseManager), m_pins(std::move(pins)),
      m_trustedHosts(std::move(trustedHosts)) {
    // Set once here rather than on each request: a 3xx is the answer, never
    // followed. A redirect would carry the signature and Authorization
    // headers to wherever it points, and turn a POST into a GET.
    m_manager->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    // The pin check for every reply of this client, at each handshake.
    if (m_pins) {
        QNetworkAccessManager *manager = m_manager.get();
        QObject::connect(
            manager, &QNetworkAccessManager::sslErrors, manager,
            [pins = m_pins, trusted = m_trustedHosts](QNetworkReply *reply, const QList<QSslError> &errors) {
                checkWithPins(reply, pins, trusted, errors);
            });
    }
}

QtHttpTransport::~QtHttpTransport() = default;

QCoro::Task<HttpResponse> QtHttpTransport::send(HttpRequest request) {
    QNetworkRequest networkRequest(request.url); // redirects: the manager's policy, never followed
    for (const auto &[name, value] : std::as_const(request.headers))
        networkRequest.setRawHeader(name, value);

    QNetworkReply *reply = nullptr;
    if (request.method == "GET")
        reply = m_manager->get(networkRequest);
    else if (request.method == "POST")
        reply = m_manager->post(networkRequest, request.body);
    else if (request.method == "DELETE" && request.body.isEmpty())
        reply = m_manager->deleteResource(networkRequest);
    else
        reply = m_manager->sendCustomRequest(networkRequest, request.method, request.body);

    QPointer<QNetworkReply> guard(reply);
    co_await ReplyDone(reply, request.cancel, m_manager);
    if (!guard)
        throw NetworkError(QCoreApplication::translate("HttpTransport", "Connection closed"));
    const std::unique_ptr<QNetworkReply, void (*)(QNetworkReply *)> owned(reply,
                                                                          [](QNetworkReply *r) { r->deleteLater(); });

    const auto error = reply->error();
    if (error == QNetworkReply::SslHandshakeFailedError)
        throw TlsError(reply->errorString());
    if (isTransportLevel(error))
        throw NetworkError(reply->errorString());
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid())
        throw NetworkError(error != QNetworkReply::NoError
                               ? reply->errorString()
                               : QCoreApplication::translate("HttpTransport", "No HTTP response"));
    co_return HttpResponse{status.toInt(), reply->readAll(), reply->rawHeader("Content-Type"),
                           reply->rawHeader("Retry-After")};
}

std::shared_ptr<HttpTransport> createPinnedTransport(std::shared_ptr<const PinSet> pins, QStringList trustedHosts) {
    if (!pins || pins->isEmpty())
        pins.reset();
    return std::make_shared<QtHttpTransport>(std::move(pins), std::move(trustedHosts));
}

} // namespace kivo::net
