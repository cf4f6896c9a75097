/*
 * Answers GET and HEAD requests from one folder and keeps a record of what was asked, so engine
 * tests can check paths and headers. Bytes from each socket collect in a buffer of its own until a
 * blank line ends a request head; that head is then recorded and answered on the same connection,
 * which stays open. Everything runs on signals, so the thread that owns the server must run its
 * event loop. Request bodies are not handled.
 */
#pragma once

// A small HTTP/1.1 file server on loopback for engine tests: serves the files
// of one folder (with byte ranges), answers 404 otherwise, and records every
// request's path and headers.

#include <QDir>
#include <QFile>
#include <QHash>
#include <QList>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>

namespace kivo::test {

struct RecordedRequest {
    // Without the query: "/hls/seg0.ts?x=1" is kept as "/hls/seg0.ts".
    QString path;
    QHash<QString, QString> headers; // names in lower case; repeats joined by ", "
};

class MediaServer : public QObject {
    Q_OBJECT
public:
    explicit MediaServer(QString root, QObject *parent = nullptr) : QObject(parent), m_root(std::move(root)) {
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            // One signal can stand for several waiting connections, so the queue is emptied each
            // time.
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onData(socket); });
                connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
                    m_buffers.remove(socket);
                    // Deleted later because the socket is still in the middle of emitting this
                    // signal.
                    socket->deleteLater();
                });
            }
        });
        // No port is given, so the system picks a free one, and url() asks the server which it
        // was.
        m_server.listen(QHostAddress::LocalHost);
    }

    QUrl url(const QString &path) const {
        return QUrl(QStringLiteral("http://127.0.0.1:%1/%2").arg(m_server.serverPort()).arg(path));
    }
    QList<RecordedRequest> requests;

private:
    // A head may arrive in pieces, or several may arrive together. The loop answers each complete
    // one and leaves the rest in the buffer for the next call.
    void onData(QTcpSocket *socket) {
        QByteArray &buffer = m_buffers[socket];
        buffer += socket->readAll();
        for (;;) {
            const qsizetype end = buffer.indexOf("\r\n\r\n");
            if (end < 0)
                return;
            const QByteArray head = buffer.left(end);
            // The 4 covers the blank line's two line ends, so the next head starts at the first
            // byte of the buffer.
            buffer.remove(0, end + 4);
            respond(socket, head);
        }
    }

    void respond(QTcpSocket *socket, const QByteArray &head) {
        const QList<QByteArray> lines = head.split('\n');
        const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
        RecordedRequest request;
        request.path = QUrl(QString::fromLatin1(requestLine.value(1))).path();
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const qsizetype colon = lines[i].indexOf(':');
            if (colon <= 0)
                continue;
            // A repeated header shows as its values joined with ", ".
            const QString name = QString::fromLatin1(lines[i].left(colon)).trimmed().toLower();
            const QString value = QString::fromUtf8(lines[i].mid(colon + 1)).trimmed();
            QString &entry = request.headers[name];
            entry = entry.isEmpty() ? value : entry + QStringLiteral(", ") + value;
        }
        // Recorded before the file is looked up, so requests that end in 404 or 416 are listed
        // too.
        requests << request;

        const bool head_only = requestLine.value(0) == "HEAD";
        // The leading slash is cut off because filePath() returns an absolute path as it is and
        // would ignore the root.
        QFile file(QDir(m_root).filePath(request.path.mid(1)));
        if (request.path.contains(QLatin1String("..")) || !file.open(QIODevice::ReadOnly)) {
            socket->write("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n");
            return;
        }
        const qint64 size = file.size();
        // Both ends are inclusive, as in the Range header. For a file of 1000 bytes,
        // "bytes=200-299" sends 100 bytes, and "bytes=200-" leaves the end at 999 and sends 800.
        qint64 from = 0, to = size - 1;
        bool partial = false;
        const QString range = request.headers.value(QStringLiteral("range"));
        if (range.startsWith(QLatin1String("bytes="))) {
            const QStringList bounds = range.mid(6).split(QLatin1Char('-'));
            from = bounds.value(0).toLongLong();
            // An end past the file is cut to the last byte, so the stated length matches what can
            // be read.
            if (!bounds.value(1).isEmpty())
                to = std::min(size - 1, bounds.value(1).toLongLong());
            partial = true;
            // Nothing can be sent from at or beyond the end, so the reply gives only the real
            // size. An empty file gets here with any range.
            if (from >= size) {
                socket->write(QStringLiteral("HTTP/1.1 416 Range Not Satisfiable\r\nContent-Range: bytes */%1\r\n"
                                             "Content-Length: 0\r\n\r\n")
                                  .arg(size)
                                  .toLatin1());
                return;
            }
        }
        QString type = QStringLiteral("application/octet-stream");
        if (request.path.endsWith(QLatin1String(".m3u8")))
            type = QStringLiteral("application/vnd.apple.mpegurl");
        else if (request.path.endsWith(QLatin1String(".ts")))
            type = QStringLiteral("video/mp2t");
        else if (request.path.endsWith(QLatin1String(".mp4")) || request.path.endsWith(QLatin1String(".m4a")))
            type = QStringLiteral("video/mp4");
        QString header = partial ? QStringLiteral("HTTP/1.1 206 Partial Content\r\nContent-Range: bytes %1-%2/%3\r\n")
                                       .arg(from)
                                       .arg(to)
                                       .arg(size)
                                 : QStringLiteral("HTTP/1.1 200 OK\r\n");
        header += QStringLiteral("Accept-Ranges: bytes\r\nContent-Type: %1\r\nContent-Length: %2\r\n\r\n")
                      .arg(type)
                      .arg(to - from + 1);
        socket->write(header.toLatin1());
        // HEAD gets the same headers, with the length the body would have, but no body.
        if (!head_only) {
            file.seek(from);
            socket->write(file.read(to - from + 1));
        }
    }

    QString m_root;
    QHash<QTcpSocket *, QByteArray> m_buffers; // outlives the server's sockets
    // Members are destroyed in reverse order, so this one and its sockets go first, while the
    // buffers that the disconnect handler uses still exist.
    QTcpServer m_server;
};

} // namespace kivo::test
