#pragma once

// The HTTP layer of the demo service: one request and reply model, and an
// endpoint (plain or TLS) over Qt HTTP Server that hands every request to one
// handler, writes the reply itself and logs one line per request.

#include <QAbstractHttpServer>
#include <QByteArray>
#include <QHash>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>
#include <QUrlQuery>

#include <nlohmann/json.hpp>

#include <functional>

namespace kivo::demo {

using Json = nlohmann::ordered_json;

struct Request {
    QByteArray method; // upper case: GET, POST, ...
    QString path;      // decoded path, without query
    QUrlQuery query;
    QHash<QByteArray, QByteArray> headers; // names in lower case
    QByteArray body;
    bool fromLoopback = false;
    bool secure = false; // arrived over TLS

    QByteArray header(const QByteArray &lowerCaseName) const { return headers.value(lowerCaseName); }
};

struct Reply {
    int status = 200;
    QByteArray contentType;
    QByteArray body;
    QList<QPair<QByteArray, QByteArray>> headers;
    bool drop = false; // close the connection without answering
    int delayMs = 0;   // answer this much later

    void addHeader(QPair<QByteArray, QByteArray> header) { headers.append(std::move(header)); }

    static Reply json(int status, const Json &value);
    static Reply message(int status, const QString &text); // {"message": text}
    static Reply bytes(int status, const QByteArray &contentType, const QByteArray &body);
};

// The request as the handler sees it: the path decoded and without its
// query, header names in lower case.
Request requestFrom(QByteArray method, const QUrl &url, const QList<QPair<QByteArray, QByteArray>> &headers,
                    QByteArray body, bool fromLoopback, bool secure);

QByteArray reasonPhrase(int status);
// The bytes of a complete HTTP/1.1 response (no body for HEAD).
QByteArray serialiseReply(const Reply &reply, bool headRequest, bool keepAlive);

class HttpEndpoint : public QAbstractHttpServer {
public:
    using Handler = std::function<Reply(const Request &)>;

    HttpEndpoint(bool secure, Handler handler, bool logRequests, QObject *parent = nullptr);

protected:
    bool handleRequest(const QHttpServerRequest &request, QTcpSocket *socket) override;
    void missingHandler(const QHttpServerRequest &request, QTcpSocket *socket) override;

private:
    bool m_secure;
    Handler m_handler;
    bool m_log;
};

// One line on standard error: time, method, path, status (or "dropped") and
// the time taken. Never headers, bodies or queries.
void logRequest(const QByteArray &method, const QString &path, const QString &outcome, qint64 elapsedMs);
void logLine(const QString &text);

} // namespace kivo::demo
