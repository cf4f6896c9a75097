#pragma once

// The mpv-based engine: libmpv renders through its render API into an
// OpenGL framebuffer inside a Qt Quick item, at the item's pixel size and
// only when mpv has something new to show. On a software OpenGL
// implementation mpv renders into memory and the frame goes up as the
// framebuffer's texture (see drawsOnProcessor).
//
// In a window that is not shown yet the engine starts with mpv's null video
// output and switches to the render API once the window has rendered and the
// render context exists. The app going to the background pauses playback.
//
// A stream with request headers follows no redirect (FFmpeg would send the
// headers on to any host): it fails instead, and the players turn to the
// built-in engine, which keeps headers to their origin. The last frame stays
// at the end ("keep-open"); the demuxer cache is capped.
//
// Threads: the core is created, configured and initialised on a worker
// thread; from then on the UI thread only makes mpv's asynchronous calls
// (commands and property writes, whose answers come back as events). mpv's
// wakeup callback and the render context's update callback run on mpv's
// threads and only post to the UI thread; events are drained there. The render context lives on the render thread. The
// mpv handle is shared by the engine, its item and the item's renderer: the renderer frees the render context (on the
// render thread) before it lets go of the handle, and whichever side lets go last destroys the handle, off both the UI
// and the render thread.

#include "playback/PlaybackEngine.h"
#include "playback/WakeLockKeeper.h"

#include <QQuickFramebufferObject>
#include <QtQml/qqmlregistration.h>

#include <atomic>
#include <cstdint>
#include <memory>

class QNetworkReply;
struct mpv_handle;
struct mpv_event;
struct mpv_node;

namespace kivo::platform {
class WakeLock;
}

namespace kivo::playback {

// An mpv core. Destroyed on a worker thread when the last holder lets go.
class MpvCore {
public:
    static std::shared_ptr<MpvCore> create();
    ~MpvCore();
    mpv_handle *handle() const { return m_handle; }

private:
    explicit MpvCore(mpv_handle *handle) : m_handle(handle) {}
    mpv_handle *m_handle;
};

// The video view of the mpv-based engine.
class MpvVideoItem : public QQuickFramebufferObject {
    Q_OBJECT
    QML_ANONYMOUS
public:
    explicit MpvVideoItem(std::shared_ptr<MpvCore> core, QQuickItem *parent = nullptr);
    ~MpvVideoItem() override;

    Renderer *createRenderer() const override;
    bool renderContextReady() const { return m_ready; }

    // Report from the renderer; runs on the UI thread.
    struct Link {
        MpvVideoItem *item;
    };

Q_SIGNALS:
    void renderContextCreated();
    void renderContextFailed(QString message);
    // The first video frame has been swapped onto the screen.
    void frameShown();

private:
    friend class MpvRenderer;
    std::shared_ptr<MpvCore> m_core;
    std::shared_ptr<Link> m_link;
    bool m_ready = false;
};

class MpvEngine final : public PlaybackEngine {
    Q_OBJECT
public:
    explicit MpvEngine(std::shared_ptr<platform::WakeLock> wakeLock, QObject *parent = nullptr);
    ~MpvEngine() override;

    playback::PlayerPreference kind() const override { return playback::PlayerPreference::MpvEngine; }
    QCoro::Task<> open(EngineMedia media, QQuickItem *surface) override;
    void play() override;
    void pause() override;
    void seek(qint64 positionMs) override;
    void setFit(PictureFit fit) override;
    void selectTrack(TrackKind kind, std::optional<QString> trackId) override;
    void release() override;

    MpvVideoItem *videoItem() const { return m_item; }

    // The loadfile command as a named-argument node: URL, "replace" and the
    // per-file options ("start=<seconds>" when a start position is given).
    // Named arguments keep it valid where later mpv versions add arguments.
    static QVariantMap loadCommand(const EngineMedia &media);
    // The http-header-fields list, one "Name: Value" entry per header.
    static QStringList headerFields(const HeaderMap &headers);
    // Whether an OpenGL renderer (its GL_RENDERER text) draws on the
    // processor (Mesa's llvmpipe or softpipe, SwiftShader). There mpv's
    // renderer runs its shader passes on the same cores as everything else;
    // the engine has mpv convert each frame into memory instead and uploads
    // it as the item's texture, at about half the processor time.
    static bool drawsOnProcessor(QByteArrayView glRenderer);

    // How long open() waits for the render context, and for mpv to take the
    // media.
    static constexpr int kRenderContextTimeoutMs = 10000;
    // The demuxer cache: ahead of the playing position, and kept behind it.
    static constexpr const char *kDemuxerMaxBytes = "48MiB";
    static constexpr const char *kDemuxerMaxBackBytes = "16MiB";
    // A manifest larger than this is no master playlist or MPD worth reading.
    static constexpr qint64 kManifestMaxBytes = 2 * 1024 * 1024;
    static constexpr int kManifestTimeoutMs = 8000;

private:
    struct EventLink {
        MpvEngine *engine;
        std::weak_ptr<EventLink> self;
        std::atomic<bool> pending{false};
    };
    // The reply id of the loadfile command.
    static constexpr uint64_t kLoadReply = 1;
    static void onWakeup(void *data);
    void drainEvents();
    void handleEvent(const mpv_event &event);
    void updatePlaying();
    void updateVideoSize();
    void updateTracks(const mpv_node &list);
    // Reads the tracks the stream's manifest declares (see ManifestTracks.h)
    // and adds them to mpv's list. Runs beside the opening; a failure only
    // leaves the list as mpv gives it.
    QCoro::Task<> readDeclaredTracks(EngineMedia media);
    void setProperty(const char *name, const QVariant &value);

    std::shared_ptr<MpvCore> m_core;
    std::shared_ptr<EventLink> m_events;
    QPointer<MpvVideoItem> m_item;
    QPointer<OneShotPromise> m_gate;
    WakeLockKeeper m_wakeLock;
    bool m_opening = false;
    bool m_fileStarted = false;
    bool m_paused = false;
    bool m_holdEnd = false; // see the render context's late start in open()
    bool m_live = false;
    QList<MediaTrack> m_engineTracks;   // as mpv lists them
    QList<MediaTrack> m_declaredTracks; // as the manifest declares them
    QPointer<QNetworkReply> m_manifest; // while the manifest is read
    QSize m_reportedSize;
    QSize m_displaySize;
    QStringList m_warnings;
};

} // namespace kivo::playback
