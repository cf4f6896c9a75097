/*
 * Carries a request from Qt HTTP Server to the single handler and writes the handler's reply to
 * the socket by hand. handleRequest copies the incoming request into a Request, runs the handler
 * at once, and leaves the writing to a timer that fires after the reply's delay. writeReply then
 * logs, drops the connection or sends the bytes built by serialiseReply. The delayed step owns
 * copies of all it needs, since the incoming request is only borrowed for the call.
 */
#include "Http.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QHttpServerRequest>
#include <QMetaEnum>
#include <QPointer>
#include <QTcpSocket>
#include <QTimer>

#include <cstdio>
#include <memory>

namespace kivo::demo {

Reply Reply::json(int status, const Json &value) {
    // dump() throws when a string in the value is not valid UTF-8. Inside a handler, that
    // exception ends as the 500 reply of handleRequest.
    return bytes(status, "application/json; charset=utf-8", QByteArray::fromStdString(value.dump()));
}

Reply Reply::message(int status, const QString &text) {
    Json body = Json::object();
    body["message"] = text.toStdString();
    return json(status, body);
}

Reply Reply::bytes(int status, const QByteArray &contentType, const QByteArray &body) {
    Reply reply;
    reply.status = status;
    reply.contentType = contentType;
    reply.body = body;
    return reply;
}

Request requestFrom(QByteArray method, const QUrl &url, const QList<QPair<QByteArray, QByteArray>> &headers,
                    QByteArray body, bool fromLoopback, bool secure) {
    Request request;
    request.method = std::move(method);
    request.path = url.path(QUrl::FullyDecoded);
    request.query = QUrlQuery(url);
    // Lower-casing the names here is what lets Request::header find them by a lower-case name.
    // When a header is repeated, the last value replaces the earlier ones.
    for (const auto &[name, value] : headers)
        request.headers.insert(name.toLower(), value);
    request.body = std::move(body);
    request.fromLoopback = fromLoopback;
    request.secure = secure;
    return request;
}

QByteArray reasonPhrase(int status) {
    switch (status) {
    case 200:
        return "OK";
    case 201:
        return "Created";
    case 204:
        return "No Content";
    case 206:
        return "Partial Content";
    case 302:
        return "Found";
    case 304:
        return "Not Modified";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 402:
        return "Payment Required";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 409:
        return "Conflict";
    case 413:
        return "Payload Too Large";
    case 416:
        return "Range Not Satisfiable";
    case 422:
        return "Unprocessable Entity";
    case 426:
        return "Upgrade Required";
    case 429:
        return "Too Many Requests";
    case 500:
        return "Internal Server Error";
    case 501:
        return "Not Implemented";
    case 502:
        return "Bad Gateway";
    case 503:
        return "Service Unavailable";
    case 504:
        return "Gateway Timeout";
    default:
        // A status rule may ask for any code from 100 to 599, so codes without a case still need a
        // phrase: 418 gives "Error", 299 gives "OK".
        return status < 400 ? "OK" : "Error";
    }
}

QByteArray serialiseReply(const Reply &reply, bool headRequest, bool keepAlive) {
    QByteArray out;
    out.reserve(256 + (headRequest ? 0 : reply.body.size()));
    out += "HTTP/1.1 " + QByteArray::number(reply.status) + ' ' + reasonPhrase(reply.status) + "\r\n";
    if (!reply.contentType.isEmpty())
        out += "Content-Type: " + reply.contentType + "\r\n";
    // The length is that of the full body even for HEAD, where the body itself is left out below,
    // so the client learns the size a GET would have.
    out += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n";
    out += keepAlive ? "Connection: keep-alive\r\n" : "Connection: close\r\n";
    out += "Cache-Control: no-store\r\n";
    // These are added to the fixed headers above and do not replace them: a reply that adds its
    // own Cache-Control sends two.
    for (const auto &[name, value] : reply.headers)
        out += name + ": " + value + "\r\n";
    out += "\r\n";
    if (!headRequest)
        out += reply.body;
    return out;
}

namespace {

QByteArray methodName(QHttpServerRequest::Method method) {
    const char *key = QMetaEnum::fromType<QHttpServerRequest::Method>().valueToKey(int(method));
    // The enum keys are written like "Get", and the rest of the code compares upper-case names, as
    // writeReply does with "HEAD". valueToKey returns null for a value without a key.
    return key ? QByteArray(key).toUpper() : QByteArray("UNKNOWN");
}

void writeReply(QTcpSocket *socket, const Reply &reply, const Request &request, qint64 elapsedMs, bool log) {
    if (log)
        logRequest(request.method, request.path, reply.drop ? QStringLiteral("dropped") : QString::number(reply.status),
                   elapsedMs);
    if (reply.drop) {
        // abort() closes at once and discards anything unsent, so the client sees the connection
        // end without a response.
        socket->abort();
        return;
    }
    // The connection stays open unless the client sent "close", in any case; a missing header
    // gives an empty value and counts as keep-alive.
    const bool keepAlive = request.header("connection").toLower() != "close";
    socket->write(serialiseReply(reply, request.method == "HEAD", keepAlive));
    // disconnectFromHost waits until the pending bytes are written, so the reply just queued still
    // goes out.
    if (!keepAlive)
        socket->disconnectFromHost();
}

} // namespace

HttpEndpoint::HttpEndpoint(bool secure, Handler handler, bool logRequests, QObject *parent)
    : QAbstractHttpServer(parent), m_secure(secure), m_handler(std::move(handler)), m_log(logRequests) {}

bool HttpEndpoint::handleRequest(const QHttpServerRequest &incoming, QTcpSocket *socket) {
    QElapsedTimer timer;
    timer.start();
    Request request = requestFrom(methodName(incoming.method()), incoming.url(), incoming.headers(), incoming.body(),
                                  incoming.remoteAddress().isLoopback(), m_secure);

    Reply reply;
    try {
        reply = m_handler(request);
    } catch (const std::exception &error) {
        // The exception text goes to the log only; the client gets a fixed message.
        logLine(QStringLiteral("internal error on %1: %2").arg(request.path, QString::fromUtf8(error.what())));
        reply = Reply::message(500, QStringLiteral("Internal server error."));
    }

    // Answer from the event loop, so that a dropped connection or a late
    // answer never happens inside the server's own request handling.
    QPointer<QTcpSocket> guard(socket);
    const bool log = m_log;
    // With the socket as context, the timer is cancelled if the socket is destroyed first. The
    // elapsed timer is copied while running, so the logged time includes the handler and the
    // delay.
    QTimer::singleShot(qMax(0, reply.delayMs), socket, [guard, reply, request = std::move(request), timer, log]() {
        if (guard)
            writeReply(guard, reply, request, timer.elapsed(), log);
    });
    // True tells the server that the request is taken, even though nothing has been written yet.
    // missingHandler is for the false case, which is why it is empty.
    return true;
}

void HttpEndpoint::missingHandler(const QHttpServerRequest &, QTcpSocket *) {}

void logLine(const QString &text) {
    const QString stamp = QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
    // The text is passed as an argument and not as the format, so percent signs in a path are
    // printed as they are.
    std::fprintf(stderr, "kivo-demo-service %s %s\n", qPrintable(stamp), qPrintable(text));
    std::fflush(stderr);
}

void logRequest(const QByteArray &method, const QString &path, const QString &outcome, qint64 elapsedMs) {
    // A decoded path may hold line breaks; keep one request on one line.
    QString shown = path.left(300);
    for (QChar &c : shown) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            c = QLatin1Char('?');
    }
    logLine(QStringLiteral("%1 %2 %3 %4ms").arg(QString::fromLatin1(method), shown, outcome).arg(elapsedMs));
}

} // namespace kivo::demo
