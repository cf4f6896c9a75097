/*
 * Runs the loopback servers on Qt's event loop: an accepted connection becomes a child socket of
 * its server, driven by signal lambdas. Incoming bytes gather in a per-connection buffer, because
 * one readyRead may bring part of a request or several at once. The TLS server cuts complete
 * requests from that buffer, records them, asks the handler and replies on the same connection.
 * The proxy reads one request head, records its target, then passes bytes both ways. A test sets
 * the handler before its requests arrive; without one, a default ServerReply goes out.
 */
#include "net/support/TestServers.h"

#include <QHostAddress>
#include <QNetworkProxy>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTcpSocket>

#include <memory>
#include <optional>

namespace kivo::test {
namespace {

QByteArray reasonPhrase(int status) {
    switch (status) {
    case 200:
        return "OK";
    case 204:
        return "No Content";
    case 302:
        return "Found";
    case 401:
        return "Unauthorized";
    case 404:
        return "Not Found";
    case 500:
        return "Internal Server Error";
    default:
        return "Status";
    }
}

// Parses one complete request from the front of buffer, removing it.
std::optional<ServerRequest> takeRequest(QByteArray &buffer) {
    // Until the blank line that ends the head has arrived, the buffer stays untouched and the
    // caller tries again at the next readyRead.
    const auto end = buffer.indexOf("\r\n\r\n");
    if (end < 0)
        return std::nullopt;
    // Splitting at '\n' leaves a '\r' on the lines, which the trimmed() calls remove. value()
    // gives an empty array for a missing word instead of reading out of range.
    const QList<QByteArray> lines = buffer.left(end).split('\n');
    ServerRequest request;
    const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
    request.method = first.value(0);
    request.target = first.value(1);
    qsizetype length = 0;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const auto colon = lines[i].indexOf(':');
        if (colon < 0)
            continue;
        const QByteArray name = lines[i].left(colon).trimmed();
        const QByteArray value = lines[i].mid(colon + 1).trimmed();
        request.headers.append({name, value});
        if (name.compare("Content-Length", Qt::CaseInsensitive) == 0)
            length = value.toLongLong();
    }
    // Nothing has been removed yet, so an incomplete body only means parsing again later. With the
    // blank line at offset 50 and Content-Length 10, the buffer must hold 64 bytes.
    if (buffer.size() < end + 4 + length)
        return std::nullopt;
    request.body = buffer.mid(end + 4, length);
    // Bytes after the body belong to the next request and stay for the caller's loop.
    buffer.remove(0, end + 4 + length);
    return request;
}

} // namespace

// The first match wins, whatever its case; a missing header gives a null array.
QByteArray ServerRequest::header(const QByteArray &name) const {
    for (const auto &[key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

// An application proxy set by a test must not apply to the listening socket itself.
LoopbackServer::LoopbackServer(QObject *parent) : QTcpServer(parent) { setProxy(QNetworkProxy::NoProxy); }

quint16 LoopbackServer::start() {
    if (!listen(QHostAddress::LocalHost, 0))
        return 0;
    return serverPort();
}

// The socket is a child of the server, so it goes with the server at the latest. On failure the
// caller gets nullptr and has nothing to free.
template<typename S>
S *LoopbackServer::adopt(qintptr descriptor) {
    auto *socket = new S(this);
    socket->setProxy(QNetworkProxy::NoProxy);
    if (!socket->setSocketDescriptor(descriptor)) {
        socket->deleteLater();
        return nullptr;
    }
    return socket;
}

TlsTestServer::TlsTestServer(TestIdentity identity, QList<QSslCertificate> chain, QObject *parent)
    : LoopbackServer(parent), m_identity(std::move(identity)), m_chain(std::move(chain)) {}

void TlsTestServer::incomingConnection(qintptr descriptor) {
    auto *socket = adopt<QSslSocket>(descriptor);
    if (!socket)
        return;
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    // TLS wants the server's own certificate first, followed by its issuers.
    config.setLocalCertificateChain(QList<QSslCertificate>{m_identity.certificate} + m_chain);
    config.setPrivateKey(m_identity.key);
    config.setPeerVerifyMode(QSslSocket::VerifyNone);
    socket->setSslConfiguration(config);

    auto buffer = std::make_shared<QByteArray>();
    // Counts finished handshakes, not connections or requests, so requests sharing one connection
    // add only one.
    connect(socket, &QSslSocket::encrypted, this, [this] { ++handshakes; });
    connect(socket, &QSslSocket::disconnected, socket, &QObject::deleteLater);
    connect(socket, &QSslSocket::errorOccurred, socket,
            [socket](QAbstractSocket::SocketError) { socket->disconnectFromHost(); });
    connect(socket, &QSslSocket::readyRead, this, [this, socket, buffer] {
        buffer->append(socket->readAll());
        while (auto request = takeRequest(*buffer)) {
            requests << *request;
            const ServerReply reply = handler ? handler(*request) : ServerReply{};
            QByteArray out = "HTTP/1.1 " + QByteArray::number(reply.status) + ' ' + reasonPhrase(reply.status) + "\r\n";
            if (!reply.contentType.isEmpty())
                out += "Content-Type: " + reply.contentType + "\r\n";
            for (const auto &[name, value] : reply.headers)
                out += name + ": " + value + "\r\n";
            // The connection stays open, so this length is how the client finds the end of the
            // reply.
            out += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n";
            out += "Connection: keep-alive\r\n\r\n";
            out += reply.body;
            socket->write(out);
        }
    });
    // Comes last: the certificate, key and signal connections must be in place before the
    // handshake starts.
    socket->startServerEncryption();
}

ConnectProxy::ConnectProxy(quint16 targetPort, QObject *parent) : LoopbackServer(parent), m_target(targetPort) {}

void ConnectProxy::incomingConnection(qintptr descriptor) {
    auto *client = adopt<QTcpSocket>(descriptor);
    if (!client)
        return;
    auto *upstream = new QTcpSocket(client);
    upstream->setProxy(QNetworkProxy::NoProxy);
    auto head = std::make_shared<QByteArray>();
    auto tunnelling = std::make_shared<bool>(false);

    connect(client, &QTcpSocket::readyRead, this, [this, client, upstream, head, tunnelling] {
        if (*tunnelling) {
            upstream->write(client->readAll());
            return;
        }
        head->append(client->readAll());
        const auto end = head->indexOf("\r\n\r\n");
        if (end < 0)
            return;
        // "CONNECT api.kivo.test:443 HTTP/1.1" records "api.kivo.test:443". The name is only
        // recorded; the connection goes to m_target.
        const QList<QByteArray> words = head->left(head->indexOf("\r\n")).split(' ');
        tunnels << QString::fromLatin1(words.value(1));
        // What is left was sent early by the client and is forwarded once upstream connects.
        head->remove(0, end + 4);
        *tunnelling = true;
        upstream->connectToHost(QHostAddress::LocalHost, m_target);
    });
    connect(upstream, &QTcpSocket::connected, client, [client, upstream, head] {
        // The client must see this reply before any tunnelled byte.
        client->write("HTTP/1.1 200 Connection established\r\n\r\n");
        if (!head->isEmpty())
            upstream->write(*head);
        head->clear();
    });
    connect(upstream, &QTcpSocket::readyRead, client, [client, upstream] { client->write(upstream->readAll()); });
    connect(upstream, &QTcpSocket::disconnected, client, [client] { client->disconnectFromHost(); });
    connect(upstream, &QTcpSocket::errorOccurred, client,
            [client](QAbstractSocket::SocketError) { client->disconnectFromHost(); });
    connect(client, &QTcpSocket::disconnected, client, [client, upstream] {
        upstream->disconnectFromHost();
        client->deleteLater();
    });
}

} // namespace kivo::test
