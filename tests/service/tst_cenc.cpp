// The service's CENC encryptor, checked by a reader nobody here wrote:
// ffmpeg's MP4 demuxer decrypts each encrypted track with -decryption_key,
// and every decrypted packet must equal the clear one.

#include "Cenc.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace kivo::demo;

namespace {

QByteArray runFfmpeg(const QString &dir, const QStringList &args, bool *ok) {
    QProcess process;
    process.setWorkingDirectory(dir);
    process.start(QStringLiteral("ffmpeg"),
                  QStringList{QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"), QStringLiteral("error"),
                              QStringLiteral("-nostdin"), QStringLiteral("-y")} +
                      args);
    *ok = process.waitForFinished(120000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    if (!*ok)
        qWarning().noquote() << "ffmpeg failed:" << process.readAllStandardError();
    return process.readAllStandardOutput();
}

// One media segment of a track as a fragmented MP4 file: the track's
// initialization segment, then the segment. (ffmpeg 5.1 reads the IVs of a
// later fragment for an audio track's earlier one when several follow each
// other in one file, so each segment is read on its own.)
QByteArray segmentFile(const QString &dir, int stream, const QString &segment) {
    QFile init(QDir(dir).filePath(QStringLiteral("init-stream%1.m4s").arg(stream)));
    QFile chunk(QDir(dir).filePath(segment));
    if (!init.open(QIODevice::ReadOnly) || !chunk.open(QIODevice::ReadOnly))
        return {};
    return init.readAll() + chunk.readAll();
}

// The MD5 of every packet of a file (the checksum column of framemd5; side
// data may follow it).
QStringList packetDigests(const QString &dir, const QString &file, const QByteArray &key = {}) {
    QStringList args;
    if (!key.isEmpty())
        args << QStringLiteral("-decryption_key") << QString::fromLatin1(key.toHex());
    args << QStringLiteral("-i") << file << QStringLiteral("-map") << QStringLiteral("0") << QStringLiteral("-c")
         << QStringLiteral("copy") << QStringLiteral("-f") << QStringLiteral("framemd5") << QStringLiteral("-");
    bool ok = false;
    const QByteArray text = runFfmpeg(dir, args, &ok);
    if (!ok)
        return {};
    QStringList digests;
    for (const QByteArray &line : text.split('\n')) {
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        digests << QString::fromLatin1(line.split(',').value(5).trimmed());
    }
    return digests;
}

CencKey key(char seed) {
    QByteArray kid(16, '\0');
    QByteArray k(16, '\0');
    for (int i = 0; i < 16; ++i) {
        kid[i] = char(seed + i);
        k[i] = char(seed * 7 + i * 13);
    }
    return {kid, k};
}

} // namespace

class TestCenc : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Four seconds of moving picture and tone as DASH in 2-second segments,
    // encrypted with one key per track; ffmpeg decrypts both tracks back to
    // the clear packets, and without the key it does not.
    void ffmpegDecryptsToTheClearPackets() {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        bool ok = false;
        QDir(dir.path()).mkpath(QStringLiteral("clear"));
        runFfmpeg(dir.path(),
                  {QStringLiteral("-f"),
                   QStringLiteral("lavfi"),
                   QStringLiteral("-i"),
                   QStringLiteral("testsrc2=size=320x180:rate=25"),
                   QStringLiteral("-f"),
                   QStringLiteral("lavfi"),
                   QStringLiteral("-i"),
                   QStringLiteral("sine=frequency=440:sample_rate=48000"),
                   QStringLiteral("-t"),
                   QStringLiteral("4"),
                   QStringLiteral("-c:v"),
                   QStringLiteral("libx264"),
                   QStringLiteral("-preset"),
                   QStringLiteral("veryfast"),
                   QStringLiteral("-pix_fmt"),
                   QStringLiteral("yuv420p"),
                   QStringLiteral("-g"),
                   QStringLiteral("25"),
                   QStringLiteral("-c:a"),
                   QStringLiteral("aac"),
                   QStringLiteral("-ac"),
                   QStringLiteral("2"),
                   QStringLiteral("-f"),
                   QStringLiteral("dash"),
                   QStringLiteral("-seg_duration"),
                   QStringLiteral("2"),
                   QStringLiteral("-use_template"),
                   QStringLiteral("1"),
                   QStringLiteral("-use_timeline"),
                   QStringLiteral("1"),
                   QStringLiteral("clear/manifest.mpd")},
                  &ok);
        QVERIFY(ok);
        const CencKeys keys{key(1), key(2)};
        QString error;
        QVERIFY2(
            encryptDashFolder(dir.filePath(QStringLiteral("clear")), dir.filePath(QStringLiteral("enc")), keys, &error),
            qPrintable(error));

        for (int stream : {0, 1}) {
            const CencKey &trackKey = stream == 0 ? keys.video : keys.audio;
            const QStringList segments = QDir(dir.filePath(QStringLiteral("clear")))
                                             .entryList({QStringLiteral("chunk-stream%1-*.m4s").arg(stream)});
            QVERIFY(segments.size() >= 2);
            int packets = 0;
            int unchanged = 0;
            for (const QString &segment : segments) {
                for (const char *folder : {"clear", "enc"}) {
                    QFile out(dir.filePath(QStringLiteral("%1.mp4").arg(QLatin1String(folder))));
                    QVERIFY(out.open(QIODevice::WriteOnly));
                    out.write(segmentFile(dir.filePath(QLatin1String(folder)), stream, segment));
                }
                const QStringList clear = packetDigests(dir.path(), QStringLiteral("clear.mp4"));
                QVERIFY(!clear.isEmpty());
                QCOMPARE(packetDigests(dir.path(), QStringLiteral("enc.mp4"), trackKey.key), clear);
                // Read with another key the packets differ: they were encrypted.
                const QStringList raw = packetDigests(dir.path(), QStringLiteral("enc.mp4"), key(9).key);
                QCOMPARE(raw.size(), clear.size());
                for (int i = 0; i < raw.size(); ++i)
                    unchanged += raw[i] == clear[i] ? 1 : 0;
                packets += int(clear.size());
            }
            QVERIFY(packets > 90);
            QVERIFY2(unchanged < packets / 10, qPrintable(QStringLiteral("%1 packets unchanged").arg(unchanged)));
        }
    }

    void refusesWhatItCannotEncrypt() {
        QString error;
        CencTrack track;
        QVERIFY(!encryptInitSegment(QByteArray("\0\0\0\x08", 4) + "ftypjunk", {key(1), key(2)}, &track, &error));
        QVERIFY(!error.isEmpty());
        QVERIFY(!encryptMediaSegment(QByteArray(7, 'x'), track, key(1), &error));
    }
};

QTEST_GUILESS_MAIN(TestCenc)
#include "tst_cenc.moc"
