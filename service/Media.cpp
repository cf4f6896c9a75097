/*
 * Makes and serves the demo's media: files that ffmpeg makes once into a versioned cache folder,
 * images and subtitles produced on request, and live channels simulated by looping recorded
 * segments against a clock. start() plans the sets and marks those already cached, then
 * startRuns() feeds ffmpeg processes to a bounded pool. Each process that ends reports to
 * runFinished(), which advances its set's stage until completeSet() or failSet() settles the set.
 * The folder names in m_made and m_failed link this to the serving side: handle() routes a
 * request, and a stream whose folder is not in m_made gets a 503.
 */
#include "Media.h"

#include "Cenc.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QRegularExpression>
#include <QThread>

#include <algorithm>

#include <cmath>

namespace kivo::demo {

namespace {

// Bump when the generated media change, so old caches are not used.
constexpr auto kMediaVersion = "media-v2";
// The number of looped recordings that all live channels share. Raising it needs another picture
// and tone in plannedSets() and another folder name in completeSet()'s test for reloading the
// loops.
constexpr int kLiveLoops = 2;
// The most segments a live playlist lists at once; livePlaylist() lists fewer only while the
// stream is younger than that.
constexpr int kLiveWindow = 5;
// Live channels count their segments from this instant (2024-01-01 UTC).
constexpr qint64 kLiveEpochMs = 1704067200000;

// Chooses by suffix alone, so live() can pass a made-up name such as "x.ts" to get the type of a
// segment. The suffixes are matched with their case, and an unknown one is sent as plain binary.
QByteArray contentTypeFor(const QString &file) {
    if (file.endsWith(QStringLiteral(".m3u8")))
        return "application/vnd.apple.mpegurl";
    if (file.endsWith(QStringLiteral(".ts")))
        return "video/mp2t";
    if (file.endsWith(QStringLiteral(".mp4")))
        return "video/mp4";
    if (file.endsWith(QStringLiteral(".mpd")))
        return "application/dash+xml";
    if (file.endsWith(QStringLiteral(".m4s")))
        return "video/iso.segment";
    if (file.endsWith(QStringLiteral(".vtt")))
        return "text/vtt; charset=utf-8";
    return "application/octet-stream";
}

// Takes the first four bytes of a SHA-256 digest, highest first. Qt's own qHash may be seeded
// differently in each process, whereas this gives a text the same number in every run, so a
// caption keeps its colours and a channel its loop and offset.
quint32 hashOf(const QString &text) {
    const QByteArray digest = QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256);
    // Each byte goes through quint8 first because char may be signed: a byte of 0xF0 would
    // otherwise widen to 0xFFFFFFF0 and overwrite the higher bytes.
    return (quint32(quint8(digest[0])) << 24) | (quint32(quint8(digest[1])) << 16) | (quint32(quint8(digest[2])) << 8) |
           quint32(quint8(digest[3]));
}

// The live loop a channel's feed plays.
int liveLoopOf(const QString &channel, int feed) { return int((hashOf(channel) + quint32(feed)) % kLiveLoops); }

// Uses the system's wall clock and serves only the log's timings; live channels take their time
// from m_clock.
double secondsSince(qint64 startMs) { return double(QDateTime::currentMSecsSinceEpoch() - startMs) / 1000.0; }

} // namespace

// Parses a Range header into an inclusive pair of offsets. There are three outcomes: a pair for a
// usable range, nothing with bad false when there is no byte range (send the whole file), and
// nothing with bad true when the range cannot be met (mediaFile() answers 416). For a size of
// 1000, "bytes=0-99" gives 0 to 99, "bytes=900-" gives 900 to 999 and "bytes=-500" gives 500 to
// 999.
std::optional<QPair<qint64, qint64>> byteRange(const QByteArray &header, qint64 size, bool *bad) {
    *bad = false;
    if (!header.startsWith("bytes="))
        return std::nullopt;
    const QByteArray range = header.mid(6).trimmed();
    // Several ranges would need a multipart reply, which mediaFile() does not build, so a list is
    // refused as a whole.
    if (range.contains(',')) {
        *bad = true;
        return std::nullopt;
    }
    const qsizetype dash = range.indexOf('-');
    bool okA = false, okB = false;
    // Both ends are inclusive, so the last valid offset is size - 1. This default stays in force
    // for an open end and for a suffix range.
    qint64 from = 0, to = size - 1;
    if (dash < 0) {
        *bad = true;
        return std::nullopt;
    }
    if (dash == 0) { // the last N bytes
        const qint64 suffix = range.mid(1).toLongLong(&okB);
        if (!okB || suffix <= 0) {
            *bad = true;
            return std::nullopt;
        }
        // A suffix longer than the file means the whole file: with a size of 1000, "-5000" starts
        // at 0 instead of at a negative offset.
        from = qMax<qint64>(0, size - suffix);
    } else {
        from = range.left(dash).toLongLong(&okA);
        // An end beyond the file is cut to its last byte, so "900-5000" on 1000 bytes gives 900 to
        // 999. With nothing after the dash there is no number to parse, so okB is set by hand to
        // pass the check below.
        if (dash + 1 < range.size())
            to = qMin(size - 1, range.mid(dash + 1).toLongLong(&okB));
        else
            okB = true;
        // A start at or after the end of the file cannot be met. For an empty file this refuses
        // every range that names a start, as no offset exists.
        if (!okA || !okB || from > to || from >= size) {
            *bad = true;
            return std::nullopt;
        }
    }
    return qMakePair(from, to);
}

// Computes the sliding playlist of an endless stream from the elapsed time alone, with no state
// between calls, so repeated requests agree and segment numbers survive a restart. Segments are
// numbered from 0 across all passes of the loop. For a loop of three 4 s segments, 30 s elapsed
// and a window of 5: two passes are over with 6 s left, so segment 7 is current and segments 2 to
// 6 are listed.
QByteArray livePlaylist(const QList<double> &loop, double elapsedSeconds, int window) {
    const qint64 n = loop.size();
    double total = 0;
    double longest = 0;
    for (double d : loop) {
        total += d;
        longest = qMax(longest, d);
    }
    QByteArray out = "#EXTM3U\n#EXT-X-VERSION:3\n";
    // The target duration is a whole number that no segment may exceed once rounded, so the
    // longest is rounded up: 4.2 s gives 5.
    out += "#EXT-X-TARGETDURATION:" + QByteArray::number(qint64(std::ceil(longest))) + '\n';
    // An empty loop leaves nothing to divide by below, so only the header goes out. live() turns
    // such a loop away before it gets here.
    if (n == 0 || total <= 0)
        return out;
    // A time before the epoch counts as 0, which keeps the segment numbers from going negative.
    const double t = qMax(0.0, elapsedSeconds);
    // Whole passes are taken off by division, so the walk below covers at most one loop however
    // long the stream has run.
    const qint64 loops = qint64(std::floor(t / total));
    double rest = t - double(loops) * total;
    qint64 index = 0;
    // Stops at the last segment even if rounding leaves rest slightly too large, so index stays
    // within the loop.
    while (index < n - 1 && rest >= loop[index]) {
        rest -= loop[index];
        ++index;
    }
    const qint64 current = loops * n + index; // the segment still being "recorded"
    // The current segment is excluded and the window lies just before it. Early in the stream
    // fewer segments exist, so the list starts at 0.
    const qint64 first = qMax<qint64>(0, current - window);
    // Counts the discontinuity tags that have slid out of the list. Tags stand before segments n,
    // 2n and so on, and the one before the first listed segment is still in the list, hence first
    // - 1. With n = 3, first = 3 gives 0 and first = 4 gives 1. Players use this number to match
    // up successive versions of the playlist.
    const qint64 removedTags = first > 0 ? (first - 1) / n : 0;
    out += "#EXT-X-MEDIA-SEQUENCE:" + QByteArray::number(first) + '\n';
    out += "#EXT-X-DISCONTINUITY-SEQUENCE:" + QByteArray::number(removedTags) + '\n';
    for (qint64 seq = first; seq < current; ++seq) {
        // Each new pass jumps back to the recording's first timestamps, which a player must be
        // told about. Segment 0 follows nothing, so it gets no tag.
        if (seq > 0 && seq % n == 0)
            out += "#EXT-X-DISCONTINUITY\n";
        // The running number grows without end; the remainder finds the recorded segment behind
        // it.
        out += "#EXTINF:" + QByteArray::number(loop[seq % n], 'f', 3) + ",\n";
        // The name is relative, so a player asks for it under the same guard, channel and feed as
        // the playlist, and live() maps the number back to a file.
        out += "seg-" + QByteArray::number(seq) + ".ts\n";
    }
    // There is no end tag, which is what marks the stream as live and makes players load the
    // playlist again.
    return out;
}

// Reads the segment lengths from a playlist that ffmpeg wrote, in file order. live() uses a
// position in this list as the number in the segment's file name, so the order must stay that of
// the playlist.
QList<double> playlistDurations(const QByteArray &playlist) {
    QList<double> durations;
    for (const QByteArray &line : playlist.split('\n')) {
        if (!line.startsWith("#EXTINF:"))
            continue;
        // The length runs from the end of the tag to the comma, before an optional title:
        // "#EXTINF:4.000000," gives 4.0.
        const QByteArray value = line.mid(8).split(',').value(0);
        bool ok = false;
        const double d = value.toDouble(&ok);
        if (ok && d > 0)
            durations.append(d);
    }
    return durations;
}

// Draws a JPEG from the caption alone, so the same kind and caption give the same picture. The
// kind selects the size and one of two layouts: initials in a disc for actors, logos and teams, or
// the title as text for the rest. A kind not named here gets the poster's size but the backdrop's
// text position. It draws text, so it needs a running QGuiApplication.
QByteArray renderImage(const QString &kind, const QString &caption) {
    // Posters as large as a card is drawn on a 3840 x 2160 screen, so the
    // app's cards are never enlarged from a smaller picture.
    QSize size(600, 900);
    if (kind == QLatin1String("backdrop"))
        size = QSize(1280, 720);
    else if (kind == QLatin1String("still"))
        size = QSize(640, 360);
    else if (kind == QLatin1String("actor"))
        size = QSize(400, 500);
    else if (kind == QLatin1String("logo"))
        size = QSize(400, 400);
    else if (kind == QLatin1String("team"))
        size = QSize(256, 256);

    // One hash gives both ends of the gradient. A hash of 1000 gives hue 280 for the first colour
    // and (2 + 40 + 280) % 360 = 322 for the second, so the two hues usually differ and the low
    // brightness keeps white text readable.
    const quint32 h = hashOf(caption);
    const QColor from = QColor::fromHsv(int(h % 360), 170, 150);
    const QColor to = QColor::fromHsv(int((h / 360 + 40 + h % 360) % 360), 200, 60);
    QImage image(size, QImage::Format_RGB32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    QLinearGradient gradient(0, 0, size.width(), size.height());
    gradient.setColorAt(0, from);
    gradient.setColorAt(1, to);
    // A new QImage holds undefined pixels, so the fill must cover the whole rectangle before
    // anything else is drawn.
    p.fillRect(image.rect(), gradient);

    const int w = size.width();
    const int hgt = size.height();
    QFont font(QStringLiteral("DejaVu Sans"));
    if (kind == QLatin1String("actor") || kind == QLatin1String("logo") || kind == QLatin1String("team")) {
        // Initials in a disc, the name under it.
        QString initials;
        // Takes the first character of the first two words that start with a letter or digit, so
        // "Red - Blue Team" gives "RB". Skipping empty parts matters because word.at(0) must
        // exist.
        for (const QString &word : caption.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            if (initials.size() < 2 && word.at(0).isLetterOrNumber())
                initials += word.at(0).toUpper();
        }
        // The disc is 55 percent of the shorter side, in whole pixels: a 256 pixel team picture
        // gets a disc of 140, with its left edge at 58 and its top at 25.
        const int d = qMin(w, hgt) * 11 / 20;
        const QRect disc((w - d) / 2, hgt / 10, d, d);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(255, 255, 255, 60));
        p.drawEllipse(disc);
        font.setBold(true);
        font.setPixelSize(d * 2 / 5);
        p.setFont(font);
        p.setPen(Qt::white);
        p.drawText(disc, Qt::AlignCenter, initials);
        // An event's logo is drawn behind the card's own title and teams,
        // so it carries no name of its own.
        if (kind != QLatin1String("logo")) {
            // The same font is made smaller for the name, so this has to come after the initials
            // are drawn.
            font.setPixelSize(qMax(12, w / 14));
            p.setFont(font);
            p.drawText(QRect(w / 20, disc.bottom() + hgt / 20, w - w / 10, hgt - disc.bottom() - hgt / 20),
                       Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, caption);
        }
    } else {
        font.setBold(true);
        font.setPixelSize(kind == QLatin1String("backdrop") ? 72 : qMax(18, w / 11));
        p.setFont(font);
        p.setPen(Qt::white);
        // On posters and episode stills the title sits in the upper middle:
        // cards draw their badges over the top left corner and their own
        // captions over the lower part. A backdrop, behind a page or in a
        // wide card, keeps it low and to the left.
        const bool card = kind == QLatin1String("poster") || kind == QLatin1String("still");
        // The default box is the backdrop's: the lower half less a margin of a tenth. At 1280 x
        // 720 it starts at (80, 360) and is 1120 x 288, so the text, aligned to the bottom, ends
        // at most 72 pixels above the edge.
        QRect box(w / 16, hgt / 2, w - w / 8, hgt / 2 - hgt / 10);
        if (kind == QLatin1String("poster"))
            box = QRect(w / 12, hgt / 5, w - w / 6, hgt / 3);
        else if (card)
            box = QRect(w / 16, hgt / 8, w - w / 8, hgt * 3 / 8);
        p.drawText(box,
                   (card ? Qt::AlignHCenter | Qt::AlignVCenter : Qt::AlignLeft | Qt::AlignBottom) | Qt::TextWordWrap,
                   caption);
        // The mark only on backdrops: a card's badges run along its top
        // edge and would cover it.
        if (!card) {
            // Works on a copy, so the mark's size and letter spacing do not alter the title's
            // font.
            QFont small = font;
            small.setPixelSize(qMax(10, w / 28));
            small.setLetterSpacing(QFont::AbsoluteSpacing, 3);
            p.setFont(small);
            p.setPen(QColor(255, 255, 255, 180));
            p.drawText(QRect(w / 12, hgt / 24, w, hgt / 8), Qt::AlignLeft | Qt::AlignTop, QStringLiteral("KIVO"));
        }
    }
    // Painting ends before the image is encoded, so nothing is still drawing on it.
    p.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 85);
    return bytes;
}

QByteArray trackSubtitleText(const QString &language, bool forHls) {
    const bool french = language == QLatin1String("fr");
    QByteArray out = "WEBVTT\n";
    // HLS: the cues' times against the segments' (which start at 1.4 s).
    if (forHls)
        out += "X-TIMESTAMP-MAP=MPEGTS:126000,LOCAL:00:00:00.000\n";
    // WebVTT needs an empty line between the header and the first cue, with or without the
    // timestamp map.
    out += "\n";
    for (int i = 0; i < 10; ++i) {
        out += QStringLiteral("00:00:%1.000 --> 00:00:%2.800\n")
                   .arg(i * 2, 2, 10, QLatin1Char('0'))
                   .arg(i * 2 + 1, 2, 10, QLatin1Char('0'))
                   .toUtf8();
        out += (french ? QStringLiteral("Sous-titre forcé %1") : QStringLiteral("English subtitle %1"))
                   .arg(i + 1)
                   .toUtf8();
        out += "\n\n";
    }
    return out;
}

namespace {

// Replaces the file if it exists. The folder must be there already, as it is not created here, and
// a short write counts as a failure.
bool writeFile(const QString &path, const QByteArray &bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

} // namespace

// Completes the two-language set after its ffmpeg stages are over; it is called from that set's
// finish step. root is the set's work folder, holding "tracks" and "tracksdash", so the files are
// added before the folders reach the cache. Any file it cannot write or read makes it return
// false, and completeSet() then fails the set.
bool writeTrackFiles(const QString &root) {
    const QDir hls(QDir(root).filePath(QStringLiteral("tracks")));
    // The renditions are cut: their source is not served.
    QFile::remove(hls.filePath(QStringLiteral("source.mp4")));
    const QDir dash(QDir(root).filePath(QStringLiteral("tracksdash")));
    // The playlists named here must match the rendition names in plannedSets() (video, audio_en,
    // audio_fr) and the subtitle files written below.
    const QByteArray master = "#EXTM3U\n#EXT-X-VERSION:4\n#EXT-X-INDEPENDENT-SEGMENTS\n"
                              "#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"aud\",LANGUAGE=\"en\",NAME=\"English\","
                              "DEFAULT=YES,AUTOSELECT=YES,CHANNELS=\"2\",URI=\"audio_en.m3u8\"\n"
                              "#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"aud\",LANGUAGE=\"fr\",NAME=\"Français\","
                              "DEFAULT=NO,AUTOSELECT=YES,CHANNELS=\"2\",URI=\"audio_fr.m3u8\"\n"
                              "#EXT-X-MEDIA:TYPE=SUBTITLES,GROUP-ID=\"subs\",LANGUAGE=\"en\",NAME=\"English\","
                              "DEFAULT=NO,AUTOSELECT=YES,FORCED=NO,URI=\"sub_en.m3u8\"\n"
                              "#EXT-X-MEDIA:TYPE=SUBTITLES,GROUP-ID=\"subs\",LANGUAGE=\"fr\",NAME=\"Français\","
                              "DEFAULT=NO,AUTOSELECT=YES,FORCED=YES,URI=\"sub_fr.m3u8\"\n"
                              "#EXT-X-STREAM-INF:BANDWIDTH=800000,RESOLUTION=640x360,CODECS=\"avc1.64001e,mp4a.40.2\","
                              "AUDIO=\"aud\",SUBTITLES=\"subs\"\nvideo.m3u8\n";
    if (!writeFile(hls.filePath(QStringLiteral("master.m3u8")), master))
        return false;
    for (const char *language : {"en", "fr"}) {
        const QString code = QLatin1String(language);
        // The subtitles are a single segment as long as the whole clip, so a change of the clip's
        // 20 s has to be made here too.
        const QByteArray playlist = "#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:20\n"
                                    "#EXT-X-PLAYLIST-TYPE:VOD\n#EXT-X-MEDIA-SEQUENCE:0\n#EXTINF:20.000,\nsub_" +
                                    code.toLatin1() + ".vtt\n#EXT-X-ENDLIST\n";
        if (!writeFile(hls.filePath(QStringLiteral("sub_%1.m3u8").arg(code)), playlist) ||
            !writeFile(hls.filePath(QStringLiteral("sub_%1.vtt").arg(code)), trackSubtitleText(code, true)) ||
            !writeFile(dash.filePath(QStringLiteral("sub_%1.vtt").arg(code)), trackSubtitleText(code, false)))
            return false;
    }
    // DASH: names for the audio sets, and the subtitles as WebVTT sets.
    QFile file(dash.filePath(QStringLiteral("manifest.mpd")));
    if (!file.open(QIODevice::ReadOnly))
        return false;
    QString manifest = QString::fromUtf8(file.readAll());
    // Closed here because the same path is opened again for writing at the end.
    file.close();
    // Adds a Label right after the opening tag of each adaptation set in the given language. The
    // \1 puts the matched tag back, while %1 is filled by arg(). If no set matches, the manifest
    // stays as it is and no error is raised.
    const auto label = [&manifest](const QString &language, const QString &name) {
        const QRegularExpression set(QStringLiteral("(<AdaptationSet[^>]*lang=\"%1\"[^>]*>)").arg(language));
        manifest.replace(set, QStringLiteral("\\1\n\t\t\t<Label>%1</Label>").arg(name));
    };
    // These are the three-letter codes given to ffmpeg as stream metadata, unlike the two-letter
    // ones of the subtitle sets added below.
    label(QStringLiteral("eng"), QStringLiteral("English"));
    label(QStringLiteral("fra"), QStringLiteral("Français"));
    // The ids 3 and 4 continue from 0 to 2, which plannedSets() gives to the video and the two
    // audio sets; an id must not occur twice within a period.
    const QString subtitles = QStringLiteral(
        "\t\t<AdaptationSet id=\"3\" contentType=\"text\" mimeType=\"text/vtt\" lang=\"en\">\n"
        "\t\t\t<Role schemeIdUri=\"urn:mpeg:dash:role:2011\" value=\"subtitle\"/>\n"
        "\t\t\t<Label>English</Label>\n"
        "\t\t\t<Representation id=\"sub_en\" bandwidth=\"256\"><BaseURL>sub_en.vtt</BaseURL></Representation>\n"
        "\t\t</AdaptationSet>\n"
        "\t\t<AdaptationSet id=\"4\" contentType=\"text\" mimeType=\"text/vtt\" lang=\"fr\">\n"
        "\t\t\t<Role schemeIdUri=\"urn:mpeg:dash:role:2011\" value=\"forced-subtitle\"/>\n"
        "\t\t\t<Label>Français</Label>\n"
        "\t\t\t<Representation id=\"sub_fr\" bandwidth=\"256\"><BaseURL>sub_fr.vtt</BaseURL></Representation>\n"
        "\t\t</AdaptationSet>\n");
    // The subtitle sets have to lie inside the period, so they go in just before its closing tag.
    // A manifest without one fails the set.
    const qsizetype end = manifest.lastIndexOf(QStringLiteral("</Period>"));
    if (end < 0)
        return false;
    manifest.insert(end, subtitles);
    return writeFile(dash.filePath(QStringLiteral("manifest.mpd")), manifest.toUtf8());
}

// Writes sixty cues of two seconds, one every three seconds, for the three-minute film: the first
// starts at 0 and the last runs from 177 to 179 s. A language other than "es" gets the English
// text; handle() lets only these two through.
QByteArray subtitleText(const QString &language) {
    const bool spanish = language == QLatin1String("es");
    QByteArray out = "WEBVTT\n\n";
    for (int i = 0; i < 60; ++i) {
        // Splits seconds into hours, minutes and seconds with two digits each: 62 gives
        // 00:01:02.000.
        const auto stamp = [](int seconds) {
            return QStringLiteral("%1:%2:%3.000")
                .arg(seconds / 3600, 2, 10, QLatin1Char('0'))
                .arg((seconds / 60) % 60, 2, 10, QLatin1Char('0'))
                .arg(seconds % 60, 2, 10, QLatin1Char('0'));
        };
        out += QStringLiteral("%1 --> %2\n").arg(stamp(i * 3), stamp(i * 3 + 2)).toUtf8();
        out += (spanish ? QStringLiteral("Subtítulo de prueba número %1") : QStringLiteral("Demo subtitle number %1"))
                   .arg(i + 1)
                   .toUtf8();
        out += "\n\n";
    }
    return out;
}

// Only stores settings and starts no process; start() does the work. The image cache is measured
// in bytes and holds 64 MiB. Without a configured number of workers, half the processor's threads
// are used, kept between 1 and 4: a single thread gives 1, six give 3 and sixteen give 4.
Media::Media(Options options, const Catalog &catalog, Faults &faults, QByteArray referer, QByteArray userAgent,
             std::function<qint64()> clock, QObject *parent)
    : QObject(parent), m_options(std::move(options)), m_catalog(catalog), m_faults(faults),
      m_referer(std::move(referer)), m_userAgent(std::move(userAgent)), m_clock(std::move(clock)),
      m_images(64 * 1024 * 1024) {
    // The version is part of the path, so a new one begins with an empty folder and old files are
    // never taken for current ones.
    m_root = QDir(m_options.directory).filePath(QLatin1String(kMediaVersion));
    // Video runs use two threads each.
    m_workers = m_options.workers > 0 ? m_options.workers : qBound(1, QThread::idealThreadCount() / 2, 4);
}

Media::~Media() {
    for (QProcess *process : std::as_const(m_running)) {
        // Disconnected first, because waiting would otherwise run the finished handler, which
        // changes m_running during this loop and may start new runs.
        process->disconnect(this);
        process->kill();
        process->waitForFinished(3000);
    }
    // The test is essential: a QDir with an empty path is the current directory, which would then
    // be deleted. The path is empty if start() was not called or found nothing to make.
    if (!m_building.isEmpty())
        QDir(m_building).removeRecursively();
}

// The sets in the order they are made: what the first screens play (the
// film, the audio title, the live loops) first. Paths are those of this run's work folder.
QList<Media::Set> Media::plannedSets() const {
    // Options that every run begins with: no banner, errors only, no reading from the terminal,
    // and overwriting without a question, so that no run can stop to wait for an answer.
    const QStringList common = {QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"), QStringLiteral("error"),
                                QStringLiteral("-nostdin"), QStringLiteral("-y")};
    // At 25 frames a second, a fixed key-frame interval of 50 with scene cuts off puts a key frame
    // exactly every two seconds. The segment lengths of 4 and 6 s used below are multiples of
    // that, so streams can be cut evenly even when they are copied.
    const QStringList video = {QStringLiteral("-c:v"),
                               QStringLiteral("libx264"),
                               QStringLiteral("-preset"),
                               QStringLiteral("veryfast"),
                               QStringLiteral("-pix_fmt"),
                               QStringLiteral("yuv420p"),
                               QStringLiteral("-g"),
                               QStringLiteral("50"),
                               QStringLiteral("-keyint_min"),
                               QStringLiteral("50"),
                               QStringLiteral("-sc_threshold"),
                               QStringLiteral("0"),
                               QStringLiteral("-b:v"),
                               QStringLiteral("600k"),
                               QStringLiteral("-threads"),
                               QStringLiteral("2")};
    const QStringList audio = {QStringLiteral("-c:a"), QStringLiteral("aac"), QStringLiteral("-b:a"),
                               QStringLiteral("96k"),  QStringLiteral("-ac"), QStringLiteral("2")};
    // The output part of an HLS run, which has to come last in the arguments. The three-digit
    // segment names are the ones live() builds to find a file.
    auto hls = [](const QString &dir, int seconds) {
        return QStringList{QStringLiteral("-f"),
                           QStringLiteral("hls"),
                           QStringLiteral("-hls_time"),
                           QString::number(seconds),
                           QStringLiteral("-hls_playlist_type"),
                           QStringLiteral("vod"),
                           QStringLiteral("-hls_segment_filename"),
                           dir + QStringLiteral("/seg%03d.ts"),
                           dir + QStringLiteral("/index.m3u8")};
    };
    // Repackages an input as DASH without encoding it again. The caller's options stand between
    // the input and the output, so they apply to the output.
    const auto dash = [&](const QString &input, const QStringList &options, const QString &manifest) {
        return common + QStringList{QStringLiteral("-i"), input} + options +
               QStringList{QStringLiteral("-c"),
                           QStringLiteral("copy"),
                           QStringLiteral("-f"),
                           QStringLiteral("dash"),
                           QStringLiteral("-seg_duration"),
                           QStringLiteral("4"),
                           QStringLiteral("-use_template"),
                           QStringLiteral("1"),
                           QStringLiteral("-use_timeline"),
                           QStringLiteral("1"),
                           manifest};
    };
    // Every path has the form building folder, set, folder. startRuns() creates exactly these and
    // completeSet() moves them out, so the three must agree.
    const auto work = [this](const QString &set, const QString &folder) {
        return m_building + QLatin1Char('/') + set + QLatin1Char('/') + folder;
    };
    QList<Set> sets;

    // Three minutes of picture and tone, and its HLS form. The picture is
    // encoded in three parts side by side (each a whole number of key-frame
    // intervals), joined with the tone without re-encoding.
    constexpr int kFilmSeconds = 180;
    // A part must hold a whole number of key-frame intervals, so check that before changing it.
    constexpr int kFilmParts = 3;
    const QString vod = work(QStringLiteral("vod"), QStringLiteral("vod"));
    {
        Set set;
        set.name = QStringLiteral("vod");
        set.folders = {QStringLiteral("vod")};
        QList<QStringList> parts;
        // 180 s at 25 frames a second in 3 parts gives 1500 frames each, which is 30 key-frame
        // intervals of 50.
        constexpr int frames = kFilmSeconds * 25 / kFilmParts;
        QByteArray list;
        // Part 1 takes frames 1500 to 2999 of the same test picture, and setpts moves its
        // timestamps back to 0. The parts then continue one another when joined in the order of
        // the list.
        for (int k = 0; k < kFilmParts; ++k) {
            const QString part = vod + QStringLiteral("/part%1.mp4").arg(k);
            parts.append(common +
                         QStringList{QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                                     QStringLiteral("testsrc2=size=640x360:rate=25,trim=start_frame=%1:end_frame=%2,"
                                                    "setpts=PTS-STARTPTS")
                                         .arg(k * frames)
                                         .arg((k + 1) * frames),
                                     QStringLiteral("-an")} +
                         video + QStringList{part});
            // Bare file names: ffmpeg's concat input looks them up next to the list itself, which
            // lies in the same folder as the parts.
            list += "file '" + QFileInfo(part).fileName().toUtf8() + "'\n";
        }
        parts.append(common +
                     QStringList{QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                                 QStringLiteral("sine=frequency=440:beep_factor=4:sample_rate=48000"),
                                 QStringLiteral("-t"), QString::number(kFilmSeconds)} +
                     audio + QStringList{vod + QStringLiteral("/tone.m4a")});
        // The runs of one stage do not depend on each other and may go side by side. A later stage
        // starts only once all of them have succeeded, so the join finds every part and the tone.
        set.stages.append(parts);
        // Copies the joined picture and the tone into one file. The faststart flag moves the index
        // to the front, so a player can begin before it has the whole file.
        set.stages.append(
            {common + QStringList{QStringLiteral("-f"), QStringLiteral("concat"), QStringLiteral("-i"),
                                  vod + QStringLiteral("/parts.txt"), QStringLiteral("-i"),
                                  vod + QStringLiteral("/tone.m4a"), QStringLiteral("-map"), QStringLiteral("0:v"),
                                  QStringLiteral("-map"), QStringLiteral("1:a"), QStringLiteral("-c"),
                                  QStringLiteral("copy"), QStringLiteral("-movflags"), QStringLiteral("+faststart"),
                                  vod + QStringLiteral("/movie.mp4")}});
        set.stages.append({common +
                           QStringList{QStringLiteral("-i"), vod + QStringLiteral("/movie.mp4"), QStringLiteral("-c"),
                                       QStringLiteral("copy")} +
                           hls(vod, 6)});
        // Runs before the first stage, once the work folder exists; the join reads this list in
        // the second stage.
        set.prepare = [vod, list](const QString &) { return writeFile(vod + QStringLiteral("/parts.txt"), list); };
        // The parts are not served.
        set.finish = [vod](const QString &) {
            const QDir dir(vod);
            // The pattern "part*" also covers parts.txt. The film, its playlist and its segments
            // stay.
            for (const QString &name : dir.entryList({QStringLiteral("part*"), QStringLiteral("tone.m4a")}))
                QFile::remove(dir.filePath(name));
            return true;
        };
        sets.append(set);
    }

    // The audio-only title (the first of the movie library).
    {
        // Sound with no picture, cut into 6 s segments. The source is endless, so the -t of 120 s
        // is what ends the run.
        Set set;
        set.name = QStringLiteral("audio");
        set.folders = {QStringLiteral("audio")};
        set.stages.append({common +
                           QStringList{QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                                       QStringLiteral("sine=frequency=330:beep_factor=2:sample_rate=48000"),
                                       QStringLiteral("-t"), QStringLiteral("120")} +
                           audio + hls(work(set.name, set.name), 6)});
        sets.append(set);
    }

    // Two live loops.
    const char *const pictures[kLiveLoops] = {"testsrc=size=640x360:rate=25", "testsrc2=size=640x360:rate=25"};
    const char *const tones[kLiveLoops] = {"sine=frequency=523:sample_rate=48000",
                                           "sine=frequency=659:sample_rate=48000"};
    // The names live0 and live1 are used again by loadLoops(), live() and updateProgress(). 48 s
    // cut every 4 s gives twelve segments a loop.
    for (int k = 0; k < kLiveLoops; ++k) {
        const QString name = QStringLiteral("live%1").arg(k);
        Set set;
        set.name = name;
        set.folders = {name};
        set.stages.append(
            {common +
             QStringList{QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                         QLatin1String(pictures[k]), QStringLiteral("-f"), QStringLiteral("lavfi"),
                         QStringLiteral("-i"), QLatin1String(tones[k]), QStringLiteral("-t"), QStringLiteral("48")} +
             video + audio + hls(work(name, name), 4)});
        sets.append(set);
    }

    // One minute of the film as DASH, and that stream encrypted for the
    // ClearKey title by the service's own encryptor (ffmpeg writes no
    // encrypted fragments).
    {
        Set set;
        set.name = QStringLiteral("dash");
        set.folders = {QStringLiteral("dash")};
        // Needs name folders in m_made, not sets. The run below reads the film from the cache and
        // not from a work folder, so it must wait until the film has been moved there.
        set.needs = {QStringLiteral("vod")};
        set.stages.append(
            {dash(QDir(m_root).filePath(QStringLiteral("vod/movie.mp4")),
                  {QStringLiteral("-t"), QStringLiteral("60"), QStringLiteral("-map"), QStringLiteral("0")},
                  work(set.name, QStringLiteral("dash")) + QStringLiteral("/manifest.mpd"))});
        sets.append(set);
    }
    {
        // This set has no ffmpeg stage: startRuns() goes straight to completeSet(), where the
        // finish step makes the files. The encryption therefore runs within that call, and nothing
        // else is handled until it returns.
        Set set;
        set.name = QStringLiteral("cenc");
        set.folders = {QStringLiteral("cenc")};
        set.needs = {QStringLiteral("dash")};
        const QString from = QDir(m_root).filePath(QStringLiteral("dash"));
        const QString to = work(set.name, QStringLiteral("cenc"));
        set.finish = [from, to](const QString &) {
            QString error;
            if (encryptDashFolder(from, to, demoClearKeys(), &error))
                return true;
            logLine(QStringLiteral("cannot encrypt the DASH stream: %1").arg(error));
            return false;
        };
        sets.append(set);
    }

    // Twenty seconds with two audio languages, as a source file and then as
    // HLS renditions (video, and each language on its own; the master
    // playlist and the subtitles are written once ffmpeg is done) and as
    // DASH with one adaptation set a language.
    {
        // The only set with two folders. It counts as cached only if both are present; if one is
        // missing, the whole set is made again.
        Set set;
        set.name = QStringLiteral("tracks");
        set.folders = {QStringLiteral("tracksdash"), QStringLiteral("tracks")};
        const QString t = work(set.name, QStringLiteral("tracks"));
        // The order of the -map options fixes the stream numbers: 0 is the picture, 1 the English
        // tone and 2 the French one. The metadata and the later stages rely on that order.
        set.stages.append(
            {common +
             QStringList{QStringLiteral("-f"),   QStringLiteral("lavfi"),
                         QStringLiteral("-i"),   QStringLiteral("smptehdbars=size=640x360:rate=25"),
                         QStringLiteral("-f"),   QStringLiteral("lavfi"),
                         QStringLiteral("-i"),   QStringLiteral("sine=frequency=392:beep_factor=2:sample_rate=48000"),
                         QStringLiteral("-f"),   QStringLiteral("lavfi"),
                         QStringLiteral("-i"),   QStringLiteral("sine=frequency=587:beep_factor=6:sample_rate=48000"),
                         QStringLiteral("-t"),   QStringLiteral("20"),
                         QStringLiteral("-map"), QStringLiteral("0:v"),
                         QStringLiteral("-map"), QStringLiteral("1:a"),
                         QStringLiteral("-map"), QStringLiteral("2:a")} +
             video + audio +
             QStringList{QStringLiteral("-metadata:s:a:0"), QStringLiteral("language=eng"),
                         QStringLiteral("-metadata:s:a:0"), QStringLiteral("title=English"),
                         QStringLiteral("-metadata:s:a:1"), QStringLiteral("language=fra"),
                         QStringLiteral("-metadata:s:a:1"), QStringLiteral("title=Français"),
                         t + QStringLiteral("/source.mp4")}});
        // Cuts one stream of the source into its own playlist, with segments named after it, so
        // the three renditions can share a folder.
        const auto rendition = [&](const QString &map, const QString &name) {
            return common + QStringList{QStringLiteral("-i"),
                                        t + QStringLiteral("/source.mp4"),
                                        QStringLiteral("-map"),
                                        map,
                                        QStringLiteral("-c"),
                                        QStringLiteral("copy"),
                                        QStringLiteral("-f"),
                                        QStringLiteral("hls"),
                                        QStringLiteral("-hls_time"),
                                        QStringLiteral("4"),
                                        QStringLiteral("-hls_playlist_type"),
                                        QStringLiteral("vod"),
                                        QStringLiteral("-hls_segment_filename"),
                                        t + QStringLiteral("/") + name + QStringLiteral("_%03d.ts"),
                                        t + QStringLiteral("/") + name + QStringLiteral(".m3u8")};
        };
        // All four runs only read source.mp4 and write files of different names, so they can share
        // a stage. The value of -adaptation_sets is a single argument despite its spaces, as
        // QProcess hands the list over without a shell.
        set.stages.append({rendition(QStringLiteral("0:v"), QStringLiteral("video")),
                           rendition(QStringLiteral("0:a:0"), QStringLiteral("audio_en")),
                           rendition(QStringLiteral("0:a:1"), QStringLiteral("audio_fr")),
                           dash(t + QStringLiteral("/source.mp4"),
                                {QStringLiteral("-map"), QStringLiteral("0"), QStringLiteral("-adaptation_sets"),
                                 QStringLiteral("id=0,streams=v id=1,streams=1 id=2,streams=2")},
                                work(set.name, QStringLiteral("tracksdash")) + QStringLiteral("/manifest.mpd"))});
        set.finish = [](const QString &dir) { return writeTrackFiles(dir); };
        sets.append(set);
    }

    return sets;
}

// Call it once, before streams are asked for. Everything already cached can be served as soon as
// it returns, and what is missing is made in the background. If nothing is missing, m_ready is set
// here without readyChanged being emitted, so a caller has to look at the state as well.
void Media::start() {
    m_startedMs = QDateTime::currentMSecsSinceEpoch();
    // The process id keeps instances that share a cache folder out of each other's work. It must
    // be set before plannedSets(), which builds it into the paths.
    m_building =
        QDir(m_options.directory).filePath(QStringLiteral("building-%1").arg(QCoreApplication::applicationPid()));
    m_sets = plannedSets();
    for (Set &set : m_sets) {
        // A folder's presence is proof enough that it is complete, as completeSet() moves a folder
        // into the cache only when its files are finished.
        if (std::all_of(set.folders.cbegin(), set.folders.cend(),
                        [this](const QString &folder) { return QFileInfo(QDir(m_root).filePath(folder)).isDir(); })) {
            set.state = Set::State::Done;
            for (const QString &folder : std::as_const(set.folders))
                m_made.insert(folder);
        }
    }
    // Both calls read m_made, so they come after the cached folders have been entered there.
    loadLoops();
    updateProgress();
    if (m_progress.made == m_progress.sets) {
        // Cleared because no work folder is used in this run, which keeps the destructor from
        // deleting anything.
        m_building.clear();
        m_ready = true;
        logLine(QStringLiteral("media ready in %1").arg(m_root));
        return;
    }
    // With generation off, missing sets are marked as failed rather than waiting, so unavailable()
    // does not tell clients to try again.
    if (!m_options.generate) {
        for (Set &set : m_sets) {
            if (set.state != Set::State::Done) {
                set.state = Set::State::Failed;
                for (const QString &folder : std::as_const(set.folders))
                    m_failed.insert(folder);
            }
        }
        m_building.clear();
        logLine(QStringLiteral("media generation is off; media not yet made answer 503"));
        return;
    }
    // Leftovers of runs that were killed while making media.
    const QDir cache(m_options.directory);
    for (const QFileInfo &old :
         cache.entryInfoList({QStringLiteral("building-*")}, QDir::Dirs | QDir::NoDotAndDotDot)) {
        // A folder changed within the last hour may belong to another instance that is still
        // working, so it is left alone.
        if (old.lastModified().secsTo(QDateTime::currentDateTime()) > 3600)
            QDir(old.absoluteFilePath()).removeRecursively();
    }
    // Process ids are reused, so an earlier run may have left a folder of the same name, whatever
    // its age.
    QDir(m_building).removeRecursively();
    // The cache folder must exist before the first set is moved into it.
    QDir().mkpath(m_root);
    logLine(QStringLiteral("making %1 of %2 media sets with ffmpeg in %3, %4 at a time (first start only)")
                .arg(m_progress.sets - m_progress.made)
                .arg(m_progress.sets)
                .arg(m_options.directory)
                .arg(m_workers));
    logLine(QStringLiteral("Preparing demo media: %1 of %2 titles can play")
                .arg(m_progress.playable)
                .arg(m_progress.titles));
    startRuns();
}

// Starts runs while the pool has room: of the first set that can go on, in
// the planned order.
void Media::startRuns() {
    // Example with four workers: the film's first stage has four runs and fills the pool. Its
    // second stage has one, which leaves three places for the audio title and the live loops. Sets
    // that cannot go on are passed over, so a waiting one does not hold up those after it.
    for (int i = 0; i < m_sets.size() && m_running.size() < m_workers; ++i) {
        Set &set = m_sets[i];
        if (set.state == Set::State::Waiting) {
            // A failure spreads along the needs. Because a set comes after those it needs, one
            // pass is enough: a failed film fails the DASH set, and then the encrypted one.
            if (std::any_of(set.needs.cbegin(), set.needs.cend(),
                            [this](const QString &folder) { return m_failed.contains(folder); })) {
                failSet(i, QStringLiteral("a set it needs could not be made"));
                continue;
            }
            if (!std::all_of(set.needs.cbegin(), set.needs.cend(),
                             [this](const QString &folder) { return m_made.contains(folder); }))
                continue;
            const QString work = QDir(m_building).filePath(set.name);
            // The folders must exist before prepare, which writes into them, and before ffmpeg,
            // which is given paths inside them.
            bool ok = QDir().mkpath(work);
            for (const QString &folder : std::as_const(set.folders))
                ok = ok && QDir().mkpath(QDir(work).filePath(folder));
            if (!ok || (set.prepare && !set.prepare(work))) {
                failSet(i, QStringLiteral("cannot write its work folder"));
                continue;
            }
            set.state = Set::State::Making;
            // A set without stages is finished at once; going on would read a first stage that
            // does not exist.
            if (set.stages.isEmpty()) {
                completeSet(i);
                continue;
            }
        }
        if (set.state != Set::State::Making)
            continue;
        const QList<QStringList> &runs = set.stages.at(set.stage);
        // A run that cannot start fails its set at once (from inside start()).
        while (set.state == Set::State::Making && set.started < runs.size() && m_running.size() < m_workers) {
            auto *process = new QProcess(this);
            // ffmpeg's error messages go to the service's own error output. Its standard output is
            // discarded, so nobody has to read it.
            process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
            process->setStandardOutputFile(QProcess::nullDevice());
            connect(process, &QProcess::finished, this, [this, process, i](int code, QProcess::ExitStatus status) {
                // The process leaves the list before runFinished() is called, so that startRuns()
                // sees the free place. It is deleted later because this code runs inside one of
                // its own signals.
                m_running.removeOne(process);
                process->deleteLater();
                // Runs stopped by failSet() also end with an error; the state test keeps them from
                // being logged as failures of their own.
                if ((status != QProcess::NormalExit || code != 0) && m_sets.at(i).state == Set::State::Making)
                    logLine(QStringLiteral("ffmpeg failed (exit code %1)").arg(code));
                runFinished(i, status == QProcess::NormalExit && code == 0);
            });
            connect(process, &QProcess::errorOccurred, this, [this, process, i](QProcess::ProcessError error) {
                // Only a failed start is handled here, because finished is not emitted for it. A
                // crash emits both signals, and handling it twice would lower the count of running
                // processes twice.
                if (error != QProcess::FailedToStart)
                    return;
                m_running.removeOne(process);
                process->deleteLater();
                if (m_sets.at(i).state == Set::State::Making)
                    logLine(QStringLiteral("cannot run %1").arg(m_options.ffmpeg));
                runFinished(i, false);
            });
            // failSet() reads this number to find the other runs of the same set.
            process->setProperty("set", i);
            // All the bookkeeping comes before start(), since a failed start may be reported from
            // within that call. Were the process added to the list afterwards, it would already
            // have been taken off and would hold its place for good.
            m_running.append(process);
            ++set.started;
            ++set.running;
            process->start(m_options.ffmpeg, runs.at(set.started - 1));
        }
    }
}

// Called exactly once for each run that was started, whether it succeeded, failed or was killed.
// It updates the set and then refills the pool.
void Media::runFinished(int index, bool ok) {
    Set &set = m_sets[index];
    --set.running;
    if (set.state != Set::State::Making) {
        startRuns(); // failed already: its other runs were stopped
        return;
    }
    // One failed run is enough to fail the whole set; its remaining runs are then stopped.
    if (!ok) {
        failSet(index, QStringLiteral("ffmpeg did not make it"));
    } else if (set.running == 0 && set.started == set.stages.at(set.stage).size()) {
        ++set.stage;
        set.started = 0;
        if (set.stage == set.stages.size())
            completeSet(index);
    }
    // Comes last, so that it sees the next stage or the sets that were waiting for this one.
    startRuns();
}

// Moves a finished set's folders into the cache, each whole.
void Media::completeSet(int index) {
    Set &set = m_sets[index];
    const QString work = QDir(m_building).filePath(set.name);
    // The finish step works on the work folder, before the move, so a folder that appears in the
    // cache needs no further change.
    if (set.finish && !set.finish(work)) {
        failSet(index, QStringLiteral("cannot write its files"));
        return;
    }
    for (const QString &folder : std::as_const(set.folders)) {
        const QString target = QDir(m_root).filePath(folder);
        // Another instance may have finished it first; its media are as good.
        if (!QFileInfo(target).isDir() && !QDir().rename(QDir(work).filePath(folder), target)) {
            // If the second of two folders cannot be moved, the first stays in m_made and goes on
            // being served; failSet() leaves such folders out of m_failed.
            failSet(index, QStringLiteral("cannot move %1 into %2").arg(folder, m_root));
            return;
        }
        m_made.insert(folder);
    }
    QDir(work).removeRecursively();
    // Set before updateProgress(), which counts the sets in this state.
    set.state = Set::State::Done;
    // The new loop's segment lengths are needed before its channels can be played.
    if (set.folders.contains(QStringLiteral("live0")) || set.folders.contains(QStringLiteral("live1")))
        loadLoops();
    updateProgress();
    logLine(QStringLiteral("Preparing demo media: %1 of %2 titles can play")
                .arg(m_progress.playable)
                .arg(m_progress.titles));
    // Reached beyond this point only when every set is done. If one has failed, the service keeps
    // serving the others but never reports itself ready.
    if (m_progress.made < m_progress.sets)
        return;
    // For older versions of the service that look for the whole folder.
    writeFile(QDir(m_root).filePath(QStringLiteral("READY")), kMediaVersion);
    QDir(m_building).removeRecursively();
    m_ready = true;
    logLine(QStringLiteral("all media made in %1 s").arg(secondsSince(m_startedMs), 0, 'f', 1));
    logLine(QStringLiteral("media ready in %1").arg(m_root));
    emit readyChanged();
}

// Settles a set for the rest of this run; there is no second try. It does not refill the pool
// itself, as runFinished() and startRuns() carry on after it.
void Media::failSet(int index, const QString &why) {
    Set &set = m_sets[index];
    // The state changes before the other runs are killed, so that when their ends arrive,
    // runFinished() only counts them down.
    set.state = Set::State::Failed;
    for (const QString &folder : std::as_const(set.folders)) {
        if (!m_made.contains(folder))
            m_failed.insert(folder);
    }
    for (QProcess *process : std::as_const(m_running)) {
        if (process->property("set").toInt() == index)
            process->kill();
    }
    QDir(QDir(m_building).filePath(set.name)).removeRecursively();
    logLine(QStringLiteral("cannot make the %1 media (%2); their titles stay unavailable").arg(set.name, why));
    updateProgress();
}

// Counts everything afresh from m_sets and m_made, so it can be called at any point. A title is
// playable only if all its sources are, and a series only if all its episodes are as well.
void Media::updateProgress() {
    Progress progress;
    progress.sets = int(m_sets.size());
    progress.made = int(
        std::count_if(m_sets.cbegin(), m_sets.cend(), [](const Set &set) { return set.state == Set::State::Done; }));
    // The folder of an asset is its URL's.
    const auto playable = [this](const QList<SourceDef> &sources) {
        // An empty list counts as playable, so a series with no sources of its own is judged by
        // its episodes alone.
        return std::all_of(sources.cbegin(), sources.cend(), [this](const SourceDef &source) {
            // Takes the last part but one of the path: a URL ending in "vod/index.m3u8" gives
            // "vod". The guard comes earlier in the path, so which one is asked for does not
            // matter here.
            return m_made.contains(m_catalog.mediaUrl(source.asset, Guard::Open).section(QLatin1Char('/'), -2, -2));
        });
    };
    for (const TitleDef &title : m_catalog.titles()) {
        bool ok = playable(title.sources);
        for (const SeasonDef &season : title.seasons) {
            for (const EpisodeDef &episode : season.episodes)
                ok = ok && playable(episode.sources);
        }
        ++progress.titles;
        progress.playable += ok ? 1 : 0;
    }
    for (const LiveEventDef &event : m_catalog.liveEvents()) {
        bool ok = true;
        // An event without links still has one feed. With two loops, neighbouring feeds play
        // different ones, so an event with two feeds is playable only when both loops are made.
        for (int feed = 0; feed < qMax<qsizetype>(1, event.links.size()); ++feed)
            ok = ok && m_made.contains(QStringLiteral("live%1").arg(liveLoopOf(event.key, feed)));
        ++progress.titles;
        progress.playable += ok ? 1 : 0;
    }
    // Without a change there is no signal, so listeners are not woken for nothing.
    if (progress == m_progress)
        return;
    m_progress = progress;
    // Logged once, and only while sets are still to be made; a start from a full cache does not
    // log it.
    if (progress.playable > 0 && !m_announcedPlayable && progress.made < progress.sets) {
        m_announcedPlayable = true;
        logLine(QStringLiteral("the first titles can play, %1 s after start; the rest are being made")
                    .arg(secondsSince(m_startedMs), 0, 'f', 1));
    }
    emit progressChanged();
}

// Keeps one entry for each loop, in order, so that a loop's number is its index. A loop that is
// not made or cannot be read gets an empty list, which live() answers with a 503.
void Media::loadLoops() {
    m_loops.clear();
    for (int k = 0; k < kLiveLoops; ++k) {
        QFile file(QDir(m_root).filePath(QStringLiteral("live%1/index.m3u8").arg(k)));
        m_loops.append(m_made.contains(QStringLiteral("live%1").arg(k)) && file.open(QIODevice::ReadOnly)
                           ? playlistDurations(file.readAll())
                           : QList<double>());
    }
}

// 503 for a stream whose media are not made: being made (try again), or not
// to be made in this run.
Reply Media::unavailable(const QString &folder) const {
    // A failed folder stays failed for this run, so the reply carries no Retry-After; otherwise
    // the client is asked to come back in five seconds.
    if (m_failed.contains(folder))
        return Reply::message(503, QStringLiteral("This title is not available right now."));
    Reply reply = Reply::message(503, QStringLiteral("This title is being prepared. Please try again in a moment."));
    reply.addHeader({"Retry-After", "5"});
    return reply;
}

bool Media::handles(const QString &path) const {
    return path.startsWith(QStringLiteral("/media/")) || path.startsWith(QStringLiteral("/images/"));
}

// Expects a path that handles() has accepted. The method and the guard are checked before the kind
// of stream is looked at, so those rules hold for subtitles, live channels and files alike. Images
// have no guard.
Reply Media::handle(const Request &request) {
    if (request.method != "GET" && request.method != "HEAD")
        return Reply::message(405, QStringLiteral("Method not allowed."));
    if (request.path.startsWith(QStringLiteral("/images/")))
        return image(request.path);

    // /media/GUARD/REST
    const QString tail = request.path.mid(7);
    const QString guard = tail.section(QLatin1Char('/'), 0, 0);
    const QString rest = tail.section(QLatin1Char('/'), 1);
    const bool needsReferer = guard == QLatin1String("ref") || guard == QLatin1String("both");
    const bool needsAgent = guard == QLatin1String("ua") || guard == QLatin1String("both");
    // An unknown guard is refused here; otherwise it would pass as one that asks for no header.
    if (!needsReferer && !needsAgent && guard != QLatin1String("open"))
        return Reply::message(404, QStringLiteral("Not found."));
    // The header must equal the expected value exactly, and "both" has to pass this test and the
    // next.
    if (needsReferer && request.header("referer") != m_referer)
        return Reply::message(403, QStringLiteral("This stream needs its Referer header."));
    if (needsAgent && request.header("user-agent") != m_userAgent)
        return Reply::message(403, QStringLiteral("This stream needs its User-Agent header."));

    if (rest.startsWith(QStringLiteral("subtitles/"))) {
        const QString language = rest.mid(10).section(QLatin1Char('.'), 0, 0);
        // The name is built again from the language and compared, so extra parts such as
        // "subtitles/en.x.vtt" do not slip through.
        if (rest != QStringLiteral("subtitles/%1.vtt").arg(language) ||
            (language != QLatin1String("en") && language != QLatin1String("es")))
            return Reply::message(404, QStringLiteral("Not found."));
        // The text is generated on the spot, so subtitles work even before any media set is made.
        return Reply::bytes(200, contentTypeFor(rest), subtitleText(language));
    }
    if (rest.startsWith(QStringLiteral("live/")))
        return live(request, rest.mid(5));
    return mediaFile(request, rest);
}

// Images are drawn when first asked for and then kept in m_images. The catalog decides which ones
// exist, so only known kinds and names are drawn.
Reply Media::image(const QString &path) {
    static const QRegularExpression pattern(QStringLiteral("^/images/([a-z]+)/([a-z0-9-]+)\\.jpg$"));
    const auto match = pattern.match(path);
    if (!match.hasMatch())
        return Reply::message(404, QStringLiteral("Not found."));
    const auto caption = m_catalog.imageCaption(match.captured(1), match.captured(2));
    if (!caption)
        return Reply::message(404, QStringLiteral("Not found."));
    const QString key = match.captured(1) + QLatin1Char('/') + match.captured(2);
    if (!m_images.contains(key)) {
        auto *bytes = new QByteArray(renderImage(match.captured(1), *caption));
        // The cache takes ownership and deletes at once anything that costs more than its limit.
        // Capping the cost at that limit lets even a larger image be kept.
        m_images.insert(key, bytes, int(qMin<qsizetype>(bytes->size(), 64 * 1024 * 1024)));
    }
    // Looked up again because the cache owns the bytes now. If they are not there, the picture is
    // drawn once more for this reply.
    const QByteArray *bytes = m_images.object(key);
    Reply reply = Reply::bytes(200, "image/jpeg", bytes ? *bytes : renderImage(match.captured(1), *caption));
    return reply;
}

// Serves a file of a finished set, whole or in part. A folder that is not made gives a 503, and a
// name that does not exist in a made folder gives a 404.
Reply Media::mediaFile(const Request &request, const QString &rest) {
    static const QRegularExpression pattern(
        QStringLiteral("^(vod|audio|dash|cenc|tracks|tracksdash)/[A-Za-z0-9_-]+(\\.[A-Za-z0-9]+)+$"));
    if (!pattern.match(rest).hasMatch())
        return Reply::message(404, QStringLiteral("Not found."));
    const QString folder = rest.section(QLatin1Char('/'), 0, 0);
    if (!m_made.contains(folder))
        return unavailable(folder);
    QFile file(QDir(m_root).filePath(rest));
    if (!file.open(QIODevice::ReadOnly))
        return Reply::message(404, QStringLiteral("Not found."));
    const qint64 size = file.size();
    bool bad = false;
    const auto range = byteRange(request.header("range"), size, &bad);
    // The reply names the file's size, from which the client can work out a valid range.
    if (bad) {
        Reply reply = Reply::message(416, QStringLiteral("Range not satisfiable."));
        reply.addHeader({"Content-Range", "bytes */" + QByteArray::number(size)});
        return reply;
    }
    Reply reply;
    reply.contentType = contentTypeFor(rest);
    reply.addHeader({"Accept-Ranges", "bytes"});
    if (range) {
        file.seek(range->first);
        reply.status = 206;
        // Both ends are inclusive, hence the + 1: the range 0 to 99 reads 100 bytes. Only this
        // slice is read into memory.
        reply.body = file.read(range->second - range->first + 1);
        reply.addHeader({"Content-Range", "bytes " + QByteArray::number(range->first) + '-' +
                                              QByteArray::number(range->second) + '/' + QByteArray::number(size)});
    } else {
        // For HEAD the file is not read: a body of zero bytes with the same length stands in, so
        // the reply still has the right size.
        reply.body = request.method == "HEAD" ? QByteArray(int(size), '\0') : file.readAll();
    }
    return reply;
}

// Answers for a channel's playlist or one of its segments. Everything follows from m_clock, the
// channel's key and the loop's lengths, so no channel has a running state to keep.
Reply Media::live(const Request &request, const QString &rest) {
    Q_UNUSED(request);
    // CHANNEL/FEED/index.m3u8 or CHANNEL/FEED/seg-N.ts
    static const QRegularExpression pattern(
        QStringLiteral("^([a-z0-9-]+)/([0-9])/(index\\.m3u8|seg-([0-9]{1,12})\\.ts)$"));
    const auto match = pattern.match(rest);
    if (!match.hasMatch())
        return Reply::message(404, QStringLiteral("Not found."));
    const LiveEventDef *event = m_catalog.liveByKey(match.captured(1));
    const int feed = match.captured(2).toInt();
    if (!event || feed >= qMax<qsizetype>(1, event->links.size()))
        return Reply::message(404, QStringLiteral("Not found."));
    const qint64 now = m_clock();
    const auto fault = m_faults.liveFaultAt(event->key, now);
    // A break takes the playlist and the segments off the air together. Any other fault only stops
    // the playlist from moving on, further down.
    if (fault && fault->mode == LiveFault::Mode::Break)
        return Reply::message(503, QStringLiteral("This channel is off the air. It will be back shortly."));
    const int loopIndex = liveLoopOf(event->key, feed);
    if (!m_made.contains(QStringLiteral("live%1").arg(loopIndex)))
        return unavailable(QStringLiteral("live%1").arg(loopIndex));
    const QList<double> &loop = m_loops.value(loopIndex);
    // This has to come before the code below, which takes remainders by the loop's total length
    // and by its number of segments.
    if (loop.isEmpty())
        return Reply::message(503, QStringLiteral("This channel is off the air. It will be back shortly."));

    // The fourth group matches only for a segment, so when it is empty the playlist was asked for.
    if (match.captured(4).isEmpty()) {
        double total = 0;
        for (double d : loop)
            total += d;
        // Shifts each channel by its own amount, so channels that share a loop are not all at the
        // same point. A 48 s loop gives a shift of 0 to 47999 ms. It depends on the key alone, so
        // all feeds of a channel get the same shift.
        const qint64 offsetMs = qint64(hashOf(event->key) % quint32(total * 1000));
        const qint64 at = fault ? fault->fromMs : now; // a stalled channel stops advancing
        const double elapsed = double(at - kLiveEpochMs + offsetMs) / 1000.0;
        return Reply::bytes(200, contentTypeFor(QStringLiteral("index.m3u8")),
                            livePlaylist(loop, elapsed, kLiveWindow));
    }
    const qint64 seq = match.captured(4).toLongLong();
    // Maps the running number back to the recording: with twelve segments, seg-27 is file
    // seg003.ts. The number is not compared with the current window, so a player that lags behind
    // still gets the segment it asks for.
    QFile file(QDir(m_root).filePath(
        QStringLiteral("live%1/seg%2.ts").arg(loopIndex).arg(seq % loop.size(), 3, 10, QLatin1Char('0'))));
    if (!file.open(QIODevice::ReadOnly))
        return Reply::message(404, QStringLiteral("Not found."));
    return Reply::bytes(200, contentTypeFor(QStringLiteral("x.ts")), file.readAll());
}

} // namespace kivo::demo
