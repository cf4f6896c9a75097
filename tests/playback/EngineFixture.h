#pragma once

// Shared set-up of the engine tests: media made with ffmpeg in a temporary
// folder, served on loopback (over HTTP, or as a live MPEG-TS feed over UDP),
// and a window whose root item is the video surface.

#include "MediaServer.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QQuickItem>
#include <QQuickView>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUdpSocket>

#include <memory>

namespace kivo::test {

// Runs ffmpeg quietly; false when it fails.
inline bool ffmpeg(const QString &dir, const QStringList &args) {
    QProcess process;
    process.setWorkingDirectory(dir);
    process.start(QStringLiteral("ffmpeg"), QStringList{QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"),
                                                        QStringLiteral("error"), QStringLiteral("-y")} +
                                                args);
    if (!process.waitForFinished(120000) || process.exitCode() != 0) {
        qWarning().noquote() << "ffmpeg failed:" << process.readAllStandardError();
        return false;
    }
    return true;
}

// Six seconds of 320 x 180 video, red above blue, with a tone: as an MP4
// file ("clip.mp4"), as HLS in two-second segments ("hls/index.m3u8" under
// "hls/master.m3u8"), and an audio-only MP4 ("tone.m4a").
inline bool makeTestMedia(const QString &dir) {
    const QStringList input{QStringLiteral("-f"),
                            QStringLiteral("lavfi"),
                            QStringLiteral("-i"),
                            QStringLiteral("color=c=red:s=320x90:r=25:d=6"),
                            QStringLiteral("-f"),
                            QStringLiteral("lavfi"),
                            QStringLiteral("-i"),
                            QStringLiteral("color=c=blue:s=320x90:r=25:d=6"),
                            QStringLiteral("-f"),
                            QStringLiteral("lavfi"),
                            QStringLiteral("-i"),
                            QStringLiteral("sine=f=440:d=6"),
                            QStringLiteral("-filter_complex"),
                            QStringLiteral("[0:v][1:v]vstack[v]"),
                            QStringLiteral("-map"),
                            QStringLiteral("[v]"),
                            QStringLiteral("-map"),
                            QStringLiteral("2:a"),
                            QStringLiteral("-c:v"),
                            QStringLiteral("libx264"),
                            QStringLiteral("-preset"),
                            QStringLiteral("ultrafast"),
                            QStringLiteral("-pix_fmt"),
                            QStringLiteral("yuv420p"),
                            QStringLiteral("-g"),
                            QStringLiteral("25"),
                            QStringLiteral("-c:a"),
                            QStringLiteral("aac"),
                            QStringLiteral("-shortest")};
    QDir(dir).mkpath(QStringLiteral("hls"));
    return ffmpeg(dir, input + QStringList{QStringLiteral("-movflags"), QStringLiteral("+faststart"),
                                           QStringLiteral("clip.mp4")}) &&
           ffmpeg(dir, input + QStringList{QStringLiteral("-f"), QStringLiteral("hls"), QStringLiteral("-hls_time"),
                                           QStringLiteral("2"), QStringLiteral("-hls_playlist_type"),
                                           QStringLiteral("vod"), QStringLiteral("-master_pl_name"),
                                           QStringLiteral("master.m3u8"), QStringLiteral("-hls_segment_filename"),
                                           QStringLiteral("hls/seg%d.ts"), QStringLiteral("hls/index.m3u8")}) &&
           ffmpeg(dir, QStringList{QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                                   QStringLiteral("sine=f=440:d=30"), QStringLiteral("-c:a"), QStringLiteral("aac"),
                                   QStringLiteral("tone.m4a")});
}

// A 640 x 360 window with a black root item to play into; shown unless
// `shown` is false.
inline std::unique_ptr<QQuickView> makeWindow(const QString &dir, bool shown = true) {
    const QString qml = QDir(dir).filePath(QStringLiteral("Surface.qml"));
    QFile file(qml);
    if (file.open(QIODevice::WriteOnly))
        file.write("import QtQuick\nRectangle { color: \"black\" }\n");
    file.close();
    auto view = std::make_unique<QQuickView>();
    view->setResizeMode(QQuickView::SizeRootObjectToView);
    view->resize(640, 360);
    view->setSource(QUrl::fromLocalFile(qml));
    if (!shown)
        return view;
    view->show();
    if (!QTest::qWaitForWindowExposed(view.get()))
        return nullptr;
    return view;
}

// A live feed: the HLS segments of makeTestMedia() sent as one MPEG-TS
// stream over UDP to loopback at the pace they play, over and over.
class LiveTsFeed : public QObject {
public:
    explicit LiveTsFeed(const QString &dir) {
        for (int i = 0; i < 3; ++i) {
            QFile segment(QDir(dir).filePath(QStringLiteral("hls/seg%1.ts").arg(i)));
            if (segment.open(QIODevice::ReadOnly))
                m_stream += segment.readAll();
        }
        QUdpSocket probe; // a free port for the receiver
        probe.bind(QHostAddress::LocalHost, 0);
        m_port = probe.localPort();
        probe.close();
        m_timer.setInterval(10);
        connect(&m_timer, &QTimer::timeout, this, [this] { send(); });
        m_clock.start();
        m_timer.start();
    }
    bool isValid() const { return !m_stream.isEmpty() && m_port != 0; }
    QString url() const { return QStringLiteral("udp://127.0.0.1:%1").arg(m_port); }

private:
    void send() {
        constexpr qint64 datagram = 7 * 188;
        const qint64 due = m_clock.elapsed() * m_stream.size() / 6000; // six seconds of media
        while (m_sent + datagram <= due) {
            const qint64 at = m_sent % m_stream.size();
            m_socket.writeDatagram(m_stream.mid(at, std::min(datagram, m_stream.size() - at)), QHostAddress::LocalHost,
                                   m_port);
            m_sent += datagram;
        }
    }

    QByteArray m_stream;
    QUdpSocket m_socket;
    quint16 m_port = 0;
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_sent = 0;
};

} // namespace kivo::test
