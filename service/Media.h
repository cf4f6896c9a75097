#pragma once

// Media of the demo service: video, audio and DASH files made with ffmpeg in
// a cache folder (in the background, on first start), live channels as HLS
// playlists whose window follows the clock, subtitles, and the catalogue's
// images (title text on a gradient).
//
// The media are made as a few sets (the film and its HLS form, each live
// loop, the tracks title, ...), what Home's first rows play first, by a
// bounded pool of ffmpeg processes. Each set is made in a work folder and
// moved into the cache whole, so a killed run never leaves a half-made set;
// sets already in the cache are not made again. A stream whose set is not
// made yet answers 503 with Retry-After and says the title is being prepared.
//
// One title has two audio languages and two subtitle languages (one of them
// forced), in HLS ("tracks/master.m3u8") and in DASH
// ("tracksdash/manifest.mpd").
//
// The DASH stream is kept a second time in "cenc/", encrypted with the
// ClearKey title's keys by the service's own encryptor (Cenc.h).
//
// Media URLs: /media/GUARD/ASSET/FILE, where GUARD is "open", "ref" (the
// Referer header must be the service's), "ua" (the User-Agent must be the
// demo player's) or "both". Live: /media/GUARD/live/CHANNEL/FEED/index.m3u8.
// Images: /images/KIND/KEY.jpg.

#include "Catalog.h"
#include "Faults.h"
#include "Http.h"

#include <QCache>
#include <QObject>
#include <QProcess>
#include <QSet>
#include <QStringList>

#include <functional>

namespace kivo::demo {

// A live playlist over a loop of segments: the `window` segments completed
// before `elapsedSeconds` (counted from the channel's start), named
// "seg-N.ts" with N the absolute sequence number, with a discontinuity
// wherever the loop starts again.
QByteArray livePlaylist(const QList<double> &loopDurations, double elapsedSeconds, int window);
// Segment durations (EXTINF) of a media playlist.
QList<double> playlistDurations(const QByteArray &playlist);
// JPEG of a caption on a gradient; the size depends on the kind.
QByteArray renderImage(const QString &kind, const QString &caption);
// WebVTT text of the demo subtitles in a language ("en", "es").
QByteArray subtitleText(const QString &language);
// The tracks title's subtitles ("en", or "fr", the forced one); for HLS with
// the segments' time mapping.
QByteArray trackSubtitleText(const QString &language, bool forHls);
// Writes what ffmpeg does not make of the tracks title under `root`: the HLS
// master playlist (two audio renditions, two subtitle renditions, French
// forced), the subtitle playlists and files, and the DASH manifest's names
// and subtitle sets. False when a file cannot be read or written.
bool writeTrackFiles(const QString &root);
// The byte range (first and last byte) of a "Range: bytes=a-b" header over a
// file of `size` bytes, or nullopt when there is none. `bad` is set for a
// range that cannot be served.
std::optional<QPair<qint64, qint64>> byteRange(const QByteArray &header, qint64 size, bool *bad);

class Media : public QObject {
    Q_OBJECT
public:
    struct Options {
        QString directory; // cache folder
        bool generate = true;
        QString ffmpeg = QStringLiteral("ffmpeg");
        int workers = 0; // ffmpeg processes at a time; 0: from the cores
    };

    // How far the making is: titles (and live channels) whose every stream
    // can play, and the sets made.
    struct Progress {
        int playable = 0;
        int titles = 0;
        int made = 0;
        int sets = 0;
        bool operator==(const Progress &) const = default;
    };

    Media(Options options, const Catalog &catalog, Faults &faults, QByteArray referer, QByteArray userAgent,
          std::function<qint64()> clock, QObject *parent = nullptr);
    ~Media() override;

    // Uses the media in the cache folder, or starts making it.
    void start();
    // Every set is made.
    bool ready() const { return m_ready; }
    Progress progress() const { return m_progress; }
    // Whether the folder of the cache ("vod", "live0", ...) can be served.
    bool made(const QString &folder) const { return m_made.contains(folder); }

    bool handles(const QString &path) const;
    Reply handle(const Request &request);

signals:
    void readyChanged();
    void progressChanged();

private:
    // Folders of the cache made together: stages of ffmpeg runs (the runs of
    // one stage side by side) in the set's work folder, reading the finished
    // folders it needs; then `finish` in process, and the folders move into
    // the cache.
    struct Set {
        QString name;
        QStringList folders;
        QStringList needs;
        QList<QList<QStringList>> stages;
        std::function<bool(const QString &work)> prepare; // before the first run
        std::function<bool(const QString &work)> finish;
        enum class State { Waiting, Making, Done, Failed };
        State state = State::Waiting;
        int stage = 0;   // the stage being run
        int started = 0; // runs of that stage started
        int running = 0; // ... and not yet finished
    };
    QList<Set> plannedSets() const;

    Reply image(const QString &path);
    Reply mediaFile(const Request &request, const QString &rest);
    Reply live(const Request &request, const QString &rest);
    Reply unavailable(const QString &folder) const;
    void startRuns();
    void runFinished(int set, bool ok);
    void completeSet(int set);
    void failSet(int set, const QString &why);
    void updateProgress();
    void loadLoops();

    Options m_options;
    const Catalog &m_catalog;
    Faults &m_faults;
    QByteArray m_referer;
    QByteArray m_userAgent;
    std::function<qint64()> m_clock;
    bool m_ready = false;
    QString m_root;     // the finished media folder
    QString m_building; // the work folder of this run
    QList<Set> m_sets;
    QSet<QString> m_made;   // finished folders
    QSet<QString> m_failed; // folders that cannot be made in this run
    QList<QProcess *> m_running;
    int m_workers = 1;
    Progress m_progress;
    qint64 m_startedMs = 0;
    bool m_announcedPlayable = false;
    QList<QList<double>> m_loops; // segment durations of each live loop
    QCache<QString, QByteArray> m_images;
};

} // namespace kivo::demo
