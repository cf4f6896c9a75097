#pragma once

// Loopback servers for TLS tests and benchmarks.
//
// TlsTestServer: a small HTTPS/1.1 server with keep-alive, answering every
// request through a handler. ConnectProxy: an HTTP CONNECT proxy that tunnels
// every host name to one loopback port, so tests can use any host name
// (QNetworkProxy::setApplicationProxy) without name resolution.

#include "net/support/TestCertificates.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QSslCertificate>
#include <QStringList>
#include <QTcpServer>

#include <functional>

namespace kivo::test {

struct ServerRequest {
    QByteArray method;
    QByteArray target;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
    QByteArray header(const QByteArray &name) const;
};

struct ServerReply {
    int status = 200;
    QByteArray body = "{\"ok\":true}";
    QByteArray contentType = "application/json";
    QList<QPair<QByteArray, QByteArray>> headers; // further headers, in order
};

// A TCP server on 127.0.0.1 that never goes through a proxy itself.
class LoopbackServer : public QTcpServer {
    Q_OBJECT
public:
    explicit LoopbackServer(QObject *parent = nullptr);
    // Listens at a free port; returns the port (0 on failure).
    quint16 start();

protected:
    // A socket of type S over an accepted connection, or nullptr.
    template<typename S>
    S *adopt(qintptr descriptor);
};

class TlsTestServer : public LoopbackServer {
    Q_OBJECT
public:
    using Handler = std::function<ServerReply(const ServerRequest &)>;

    explicit TlsTestServer(TestIdentity identity, QList<QSslCertificate> chain = {}, QObject *parent = nullptr);

    Handler handler;
    QList<ServerRequest> requests;
    int handshakes = 0;

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    TestIdentity m_identity;
    QList<QSslCertificate> m_chain;
};

class ConnectProxy : public LoopbackServer {
    Q_OBJECT
public:
    explicit ConnectProxy(quint16 targetPort, QObject *parent = nullptr);
    void setTargetPort(quint16 port) { m_target = port; }

    // "host:port" of every CONNECT, in order.
    QStringList tunnels;

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    quint16 m_target;
};

} // namespace kivo::test
