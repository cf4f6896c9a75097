#pragma once

// Shared set-up of the engine tests: media made with ffmpeg in a temporary
// folder, served on loopback, and a shown window whose root item is the
// video surface.

#include "MediaServer.h"

#include <QProcess>
#include <QQuickItem>
#include <QQuickView>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace kivo::test {

// Runs ffmpeg quietly; false when it fails.
inline bool ffmpeg(const QString &dir, const QStringList &args) {
    QProcess process;
    process.setWorkingDirectory(dir);
    process.start(QStringLiteral("ffmpeg"),
                  QStringList{QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"), QStringLiteral("error"),
                              QStringLiteral("-y")} + args);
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
    const QStringList input{QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                            QStringLiteral("color=c=red:s=320x90:r=25:d=6"),
                            QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                            QStringLiteral("color=c=blue:s=320x90:r=25:d=6"),
                            QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                            QStringLiteral("sine=f=440:d=6"),
                            QStringLiteral("-filter_complex"), QStringLiteral("[0:v][1:v]vstack[v]"),
                            QStringLiteral("-map"), QStringLiteral("[v]"), QStringLiteral("-map"), QStringLiteral("2:a"),
                            QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-preset"),
                            QStringLiteral("ultrafast"), QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"),
                            QStringLiteral("-g"), QStringLiteral("25"), QStringLiteral("-c:a"), QStringLiteral("aac"),
                            QStringLiteral("-shortest")};
    QDir(dir).mkpath(QStringLiteral("hls"));
    return ffmpeg(dir, input + QStringList{QStringLiteral("-movflags"), QStringLiteral("+faststart"),
                                           QStringLiteral("clip.mp4")})
        && ffmpeg(dir, input + QStringList{QStringLiteral("-f"), QStringLiteral("hls"), QStringLiteral("-hls_time"),
                                           QStringLiteral("2"), QStringLiteral("-hls_playlist_type"),
                                           QStringLiteral("vod"), QStringLiteral("-master_pl_name"),
                                           QStringLiteral("master.m3u8"), QStringLiteral("-hls_segment_filename"),
                                           QStringLiteral("hls/seg%d.ts"), QStringLiteral("hls/index.m3u8")})
        && ffmpeg(dir, QStringList{QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                                   QStringLiteral("sine=f=440:d=30"), QStringLiteral("-c:a"), QStringLiteral("aac"),
                                   QStringLiteral("tone.m4a")});
}

// A shown 640 x 360 window with a black root item to play into.
inline std::unique_ptr<QQuickView> makeWindow(const QString &dir) {
    const QString qml = QDir(dir).filePath(QStringLiteral("Surface.qml"));
    QFile file(qml);
    if (file.open(QIODevice::WriteOnly))
        file.write("import QtQuick\nRectangle { color: \"black\" }\n");
    file.close();
    auto view = std::make_unique<QQuickView>();
    view->setResizeMode(QQuickView::SizeRootObjectToView);
    view->resize(640, 360);
    view->setSource(QUrl::fromLocalFile(qml));
    view->show();
    if (!QTest::qWaitForWindowExposed(view.get()))
        return nullptr;
    return view;
}

} // namespace kivo::test
