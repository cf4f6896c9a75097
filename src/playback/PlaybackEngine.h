#pragma once

// The engine layer the players drive: one interface, two engines (the
// mpv-based engine and the built-in engine over the platform media stack).

#include "playback/EnginePreference.h"
#include "playback/PlaybackSource.h"
#include "playback/TrackChoice.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QSize>
#include <QString>

#include <memory>
#include <optional>
#include <stdexcept>

class QQuickItem;

namespace kivo::playback {

enum class PictureFit { Contain, Cover };

// What an engine is given at every start.
struct EngineMedia {
    QString url;
    // Handed over only when the source has at least one header.
    std::optional<HeaderMap> headers;
    // Where playback starts; absent or zero starts at the beginning.
    std::optional<qint64> startPositionMs;
    bool isLive = false;
    PictureFit fit = PictureFit::Contain;
    // Built-in engine only.
    std::optional<EngineDrmSetting> drm;

    static EngineMedia fromSource(const PlaybackSource &source, PictureFit fit,
                                  std::optional<qint64> startPositionMs = std::nullopt);
};

// The engine could not start; the message says why.
class EngineStartError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One engine instance plays one media once. Reports carry the instance's id,
// so a listener can drop reports of an instance it no longer holds. All
// reports are delivered on the UI thread and stop after release().
class PlaybackEngine : public QObject {
    Q_OBJECT
public:
    using Id = quint64;

    ~PlaybackEngine() override;

    Id id() const { return m_id; }
    virtual playback::PlayerPreference kind() const = 0;

    // Puts the engine's video view into `surface` (filling it) and opens the
    // media, playing as soon as it can. Completes once the engine has
    // started; throws EngineStartError when it cannot.
    virtual QCoro::Task<> open(EngineMedia media, QQuickItem *surface) = 0;
    virtual void play() = 0;
    virtual void pause() = 0;
    virtual void seek(qint64 positionMs) = 0;
    virtual void setFit(PictureFit fit) = 0;
    // Selects the audio or subtitle track with `trackId` (one of tracks());
    // none turns subtitles off. The change comes back as a tracks report.
    virtual void selectTrack(TrackKind kind, std::optional<QString> trackId) = 0;
    // Stops playback, removes the video view and ends all reports. Safe to
    // call more than once; the object may be deleted right after.
    virtual void release() = 0;

    // The last reported state.
    bool isPlaying() const { return m_playing; }
    qint64 position() const { return m_position; }
    qint64 duration() const { return m_duration; }
    bool isCompleted() const { return m_completed; }
    bool isBuffering() const { return m_buffering; }
    // The video's size: the stream's reported size, else the size of the
    // decoded picture; empty while unknown.
    QSize videoSize() const { return m_videoSize; }
    bool hasRenderedFrame() const { return m_frameRendered; }
    bool isReleased() const { return m_released; }
    // The stream's audio and subtitle tracks, the selected ones marked;
    // empty until the stream has told.
    const QList<MediaTrack> &tracks() const { return m_tracks; }

Q_SIGNALS:
    void playingChanged(kivo::playback::PlaybackEngine::Id engine, bool playing);
    void positionChanged(kivo::playback::PlaybackEngine::Id engine, qint64 positionMs);
    void durationChanged(kivo::playback::PlaybackEngine::Id engine, qint64 durationMs);
    void completedChanged(kivo::playback::PlaybackEngine::Id engine, bool completed);
    void bufferingChanged(kivo::playback::PlaybackEngine::Id engine, bool buffering);
    void videoSizeChanged(kivo::playback::PlaybackEngine::Id engine, QSize size);
    void errorOccurred(kivo::playback::PlaybackEngine::Id engine, QString message);
    // The first video frame has reached the screen.
    void firstFrameRendered(kivo::playback::PlaybackEngine::Id engine);
    void tracksChanged(kivo::playback::PlaybackEngine::Id engine);

protected:
    explicit PlaybackEngine(QObject *parent = nullptr);

    // State updates: each reports only a change, and nothing after release.
    void setPlaying(bool playing);
    void setPosition(qint64 positionMs); // clamped to the duration when known
    void setDuration(qint64 durationMs);
    void setCompleted(bool completed);
    void setBuffering(bool buffering);
    void setVideoSize(QSize size);
    void reportError(const QString &message);
    void setTracks(QList<MediaTrack> tracks);
    // A video frame is ready to be drawn into `view`; the first one is
    // reported once the window shows it.
    void noteFrameReady(QQuickItem *view);
    // The first video frame has been swapped onto the screen already (an
    // engine that sees the swap of the frame it drew).
    void noteFrameShown();
    void markReleased() { m_released = true; }

private:
    Id m_id;
    bool m_playing = false;
    qint64 m_position = 0;
    qint64 m_duration = 0;
    bool m_completed = false;
    bool m_buffering = false;
    QSize m_videoSize;
    QList<MediaTrack> m_tracks;
    bool m_frameRendered = false;
    bool m_frameAwaited = false;
    bool m_released = false;
};

// A promise settled once (success or a failure text) that an opening engine
// waits for, with a time-out.
class OneShotPromise : public QObject {
    Q_OBJECT
public:
    void succeed();
    void fail(const QString &message);
    bool isSettled() const { return m_settled; }

    // Waits until the promise settles; throws EngineStartError on a failure or
    // when `timeoutMs` pass first (with `timeoutMessage`).
    static QCoro::Task<> wait(std::shared_ptr<OneShotPromise> promise, int timeoutMs, QString timeoutMessage);

Q_SIGNALS:
    void settled();

private:
    bool m_settled = false;
    std::optional<QString> m_failure;
};

// Keeps an item the size of its parent item.
void fillParent(QQuickItem *item);

} // namespace kivo::playback
