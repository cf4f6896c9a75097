#pragma once

// The built-in engine over GStreamer: playbin3 with glsinkbin around
// qml6glsink, drawing into the GstGLQt6VideoItem of the gstreamer1.0-qt6
// QML module. Its audio and subtitle tracks are the pipeline's stream
// collection, with the kinds the manifest gives (GstTracks.h); a choice is a
// select-streams event.
//
// Threads: bus messages and the first-frame probe arrive on streaming
// threads and only post to the UI thread. Whatever can wait on GStreamer
// runs on workers: bringing GStreamer up; the state changes, seeks and the
// teardown (in the order asked for, on the engine's own serial worker); and
// the readings of duration, position and picture size. The first state
// change waits for a render job of the window (the video item wraps the
// window's GL context in the one before) and is then posted to the worker;
// the video item goes once the pipeline is down.
//
// A live source goes straight to PLAYING: a live pipeline never prerolls. In
// a window not shown yet the pipeline starts on a placeholder sink behind an
// output-selector, and the GL sink is attached once the window renders. A
// start position is an accurate seek after preroll, once the duration is
// known (waited for up to kDurationWaitMs, then clamped to it), with the
// picture hidden until it lands. Bus messages are unreffed on the UI thread;
// the bus's sync handler owns each message it drops (a leaked message keeps
// its pipeline alive). A Widevine source fails the start: there is no
// Widevine module here.
//
// Which of the pipeline's HTTP sources get the stream's media headers is
// decided in GstHeaderPolicy.h; the serial worker is SerialWorker.h.

#include "core/LiveGuard.h"
#include "playback/GstSubtitles.h"
#include "playback/GstTracks.h"
#include "playback/PlaybackEngine.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

typedef struct _GstElement GstElement;
typedef struct _GstMessage GstMessage;
typedef struct _GstStreamCollection GstStreamCollection;

namespace kivo::playback {

class GstEngine final : public PlaybackEngine {
    Q_OBJECT
public:
    explicit GstEngine(QObject *parent = nullptr);
    ~GstEngine() override;

    playback::PlayerPreference kind() const override { return playback::PlayerPreference::BuiltInEngine; }
    QCoro::Task<> open(EngineMedia media, QQuickItem *surface) override;
    void play() override;
    void pause() override;
    void seek(qint64 positionMs) override;
    void setFit(PictureFit fit) override;
    void selectTrack(TrackKind kind, std::optional<QString> trackId) override;
    void release() override;

    QQuickItem *videoItem() const { return m_video; }

    // Buffering: the amount kept buffered, the most it may hold, and what
    // must be buffered before playback starts and before it resumes after a
    // stall. GStreamer keeps one target (the first); the maximum has no
    // counterpart and is documented only.
    static constexpr qint64 kMinBufferMs = 25000;
    static constexpr qint64 kMaxBufferMs = 6553600;
    static constexpr qint64 kBufferForPlaybackMs = 3000;
    static constexpr qint64 kBufferAfterRebufferMs = 6000;
    static constexpr int kPrerollTimeoutMs = 30000;
    // How long a start position waits for the duration it is clamped to.
    static constexpr int kDurationWaitMs = 5000;

    // Brings GStreamer up once per process, on a worker thread, and ranks
    // the demuxers; throws EngineStartError when a needed element is
    // missing.
    static QCoro::Task<> ensureRuntime();

    struct UiLink {
        GstEngine *engine;
    };
    struct StartJobState {
        std::mutex mutex;
        bool cancelled = false;
    };

    // Called on the UI thread by the engine's bus and pad hooks.
    void handleMessageFromBus(GstMessage *message);
    void noteVideoFrame();
    // The GL sink joined after a start in a hidden window.
    void refreshPicture();
    // The manifest an adaptive demuxer read.
    void takeManifest(const QByteArray &manifest);
    // The streams playing now.
    void takeSelection(const QStringList &selected);
    // A subtitle cue at its time (GstSubtitles.h).
    void showSubtitle(const QString &markup, qint64 durationMs);
    // What the subtitles show now (empty: nothing).
    QString subtitleShown() const;

private:
    void handleBuffering(int percent);
    // Reads duration, position and picture size off the UI thread (poll()
    // unless a reading is under way; refresh() to wait for one).
    void poll();
    QCoro::Task<> refresh();
    // The pipeline announced its streams, or which of them play: the
    // tracks are the collection's, selected by a select-streams event.
    void takeCollection(GstMessage *message);
    void takeSelection(GstMessage *message);
    void publishCollection();
    void sendSelection();
    void publishSelection();
    void layoutVideo();
    void applyState();
    // Runs `job` on the pipeline on the engine's worker, after the jobs
    // posted before it.
    void postToPipeline(std::function<void(GstElement *)> job);

    GstElement *m_pipeline = nullptr;
    std::shared_ptr<class SerialWorker> m_worker;
    GstElement *m_sink = nullptr; // owned by the pipeline
    std::shared_ptr<std::atomic<bool>> m_shown;
    std::shared_ptr<UiLink> m_link;
    std::shared_ptr<StartJobState> m_job;
    QPointer<QQuickItem> m_frame;
    QPointer<QQuickItem> m_video;
    QPointer<QQuickWindow> m_window;
    QPointer<OneShotPromise> m_gate;
    QTimer m_poll;
    bool m_reading = false;
    core::Epoch m_seeks;
    PictureFit m_fit = PictureFit::Contain;
    bool m_prerolled = false;
    bool m_wantPlaying = false;
    bool m_bufferingNow = false;
    bool m_hasPlayed = false;
    // The latest stream collection (a reference, dropped on release), every
    // stream's id and kind, the ids playing, and the manifest's renditions.
    GstStreamCollection *m_collection = nullptr;
    QList<gsttracks::Stream> m_streams;
    QList<MediaTrack> m_collectionTracks;
    QStringList m_selectedStreams;
    bool m_selectionKnown = false;
    // The selection asked for and not yet answered.
    std::optional<QStringList> m_wantedStreams;
    QList<MediaTrack> m_declaredTracks; // what the manifest says of the tracks
    GstElement *m_demuxer = nullptr;    // the collection's adaptive demuxer, a reference
    std::unique_ptr<gstsubtitles::SubtitleOverlay> m_subtitles;
    bool m_subtitlesOff = false;
    // Streams with media headers keep the demuxers that fetch through
    // source elements (GstHeaderPolicy.h) while they play.
    bool m_holdsDemuxers = false;
    qint64 m_bufferThresholdMs = kBufferForPlaybackMs;
};

} // namespace kivo::playback
