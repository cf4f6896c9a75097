#include "net/QtHttpTransport.h"

#include "net/ApiException.h"

#include <QCoro/QCoroNetworkReply>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QSslConfiguration>
#include <QSslError>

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
    QSslCertificate leaf = reply->sslConfiguration().peerCertificate();
    if (leaf.isNull()) {
        for (const QSslError &error : errors) {
            if (!error.certificate().isNull()) {
                leaf = error.certificate();
                break;
            }
        }
    }
    if (pinsAcceptCertificate(*pins, trustedHosts, reply->url().host(), leaf.toDer()))
        reply->ignoreSslErrors();
}

} // namespace

QtHttpTransport::QtHttpTransport(std::shared_ptr<const PinSet> pins, QStringList trustedHosts)
    : m_manager(std::make_unique<QNetworkAccessManager>()), m_pins(std::move(pins)),
      m_trustedHosts(std::move(trustedHosts)) {}

QtHttpTransport::~QtHttpTransport() = default;

QCoro::Task<HttpResponse> QtHttpTransport::send(HttpRequest request) {
    QNetworkRequest networkRequest(request.url);
    // A 3xx is the answer, never followed: a redirect would carry the
    // signature and Authorization headers to wherever it points, and turn
    // a POST into a GET.
    networkRequest.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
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

    if (m_pins) {
        QObject::connect(reply, &QNetworkReply::sslErrors, reply,
                         [reply, pins = m_pins, trusted = m_trustedHosts](const QList<QSslError> &errors) {
                             checkWithPins(reply, pins, trusted, errors);
                         });
    }

    QPointer<QNetworkReply> guard(reply);
    co_await qCoro(reply).waitForFinished();
    if (!guard)
        throw NetworkError(QStringLiteral("Connection closed"));
    const std::unique_ptr<QNetworkReply, void (*)(QNetworkReply *)> owned(reply,
                                                                          [](QNetworkReply *r) { r->deleteLater(); });

    const auto error = reply->error();
    if (error == QNetworkReply::SslHandshakeFailedError)
        throw TlsError(reply->errorString());
    if (isTransportLevel(error))
        throw NetworkError(reply->errorString());
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid())
        throw NetworkError(error != QNetworkReply::NoError ? reply->errorString() : QStringLiteral("No HTTP response"));
    co_return HttpResponse{status.toInt(), reply->readAll(), reply->rawHeader("Content-Type")};
}

std::shared_ptr<HttpTransport> createPinnedTransport(std::shared_ptr<const PinSet> pins, QStringList trustedHosts) {
    if (!pins || pins->isEmpty())
        pins.reset();
    return std::make_shared<QtHttpTransport>(std::move(pins), std::move(trustedHosts));
}

} // namespace kivo::net
