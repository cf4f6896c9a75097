#pragma once

// Helpers shared by the demo service tests: request signatures as the client
// makes them, and a media folder with tiny stand-in files, so media paths
// answer without running ffmpeg.

#include <QByteArray>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QMessageAuthenticationCode>
#include <QPair>
#include <QString>

namespace kivo::test {

using HeaderList = QList<QPair<QByteArray, QByteArray>>;

inline HeaderList versionHeaders() { return {{"x-app-version", "6.0.5"}, {"x-app-version-code", "7"}}; }

// The signature headers of a request sent at `nowMs`.
inline HeaderList signatureHeaders(const QByteArray &secret, const QString &path, const QByteArray &body, qint64 nowMs,
                                   QByteArray nonce = {}) {
    const QByteArray timestamp = QByteArray::number(nowMs / 1000);
    if (nonce.isEmpty())
        nonce = "kivopro-nonce-" + QByteArray::number(nowMs * 1000);
    const QByteArray signature =
        QMessageAuthenticationCode::hash(timestamp + '.' + nonce, secret, QCryptographicHash::Sha256).toHex();
    return {{"x-timestamp", timestamp},
            {"x-nonce", nonce},
            {"x-signature", signature},
            {"x-signature-ver", "1"},
            {"x-content-sha256", QCryptographicHash::hash(body, QCryptographicHash::Sha256).toHex()},
            {"x-path", path.toUtf8()}};
}

inline void writeFile(const QString &path, const QByteArray &bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(bytes);
}

// Finished media folders: a three-segment VOD playlist and two live loops
// of three 4-second segments each.
inline void writeStandInMedia(const QString &mediaDir) {
    const QString root = QDir(mediaDir).filePath(QStringLiteral("media-v2"));
    const QByteArray playlist = "#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:4\n#EXT-X-MEDIA-SEQUENCE:0\n"
                                "#EXTINF:4.000000,\nseg000.ts\n#EXTINF:4.000000,\nseg001.ts\n"
                                "#EXTINF:4.000000,\nseg002.ts\n#EXT-X-ENDLIST\n";
    for (const char *dir : {"vod", "live0", "live1"}) {
        writeFile(root + QLatin1Char('/') + QLatin1String(dir) + QStringLiteral("/index.m3u8"), playlist);
        for (int i = 0; i < 3; ++i)
            writeFile(root + QStringLiteral("/%1/seg%2.ts").arg(QLatin1String(dir)).arg(i, 3, 10, QLatin1Char('0')),
                      QByteArray(188, char('0' + i)));
    }
    writeFile(root + QStringLiteral("/READY"), "media-v2");
}

} // namespace kivo::test
