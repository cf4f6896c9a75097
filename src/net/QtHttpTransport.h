#pragma once

#include "net/HttpTransport.h"
#include "net/Pins.h"

#include <QList>
#include <QSslCertificate>
#include <QSslError>
#include <QStringList>

#include <memory>

class QNetworkAccessManager;
class QNetworkReply;

namespace kivo::net {

// HTTPS over QNetworkAccessManager. Server certificates go through the
// platform's standard verification (the default trust store); only a
// certificate that fails it reaches the pin check, which accepts it when
// pinsAcceptCertificate() says so for the current lists of `pins` (read at
// each handshake, so a refresh takes effect on new connections). Without pins
// the standard verification is the only check.
class QtHttpTransport final : public HttpTransport {
public:
    QtHttpTransport(std::shared_ptr<const PinSet> pins, QStringList trustedHosts);
    ~QtHttpTransport() override;

    QCoro::Task<HttpResponse> send(HttpRequest request) override;

    bool hasPinCheck() const { return m_pins != nullptr; }
    QNetworkAccessManager &manager() { return *m_manager; }

private:
    std::shared_ptr<QNetworkAccessManager> m_manager; // also held while a reply resumes its sender
    std::shared_ptr<const PinSet> m_pins;
    QStringList m_trustedHosts;
};

// The certificate a server presented on a reply whose handshake reported
// `errors`: the peer's, else the first one an error names.
QSslCertificate presentedCertificate(const QNetworkReply &reply, const QList<QSslError> &errors);

// The client ApiClient sends through: with the pin check when either list of
// `pins` is non-empty at this moment, without it otherwise (later refreshes
// then have no effect on it).
std::shared_ptr<HttpTransport> createPinnedTransport(std::shared_ptr<const PinSet> pins, QStringList trustedHosts);

} // namespace kivo::net
