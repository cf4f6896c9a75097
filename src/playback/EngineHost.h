#pragma once

// The engines of one player: which engine plays a source, starting it (with
// a silent switch to the built-in engine when the mpv-based engine cannot
// start), the runtime fallback from the mpv-based engine to the built-in
// engine, releasing, and the aspect ratio of the video box. Both players own
// one host; it forwards the reports of the engine in use and drops the rest.
// It logs the engine it starts ("player engine: mpv|builtin", and "builtin
// (fallback at N ms)"), which the journeys read.

#include "core/LiveGuard.h"
#include "playback/EnginePreference.h"
#include "playback/PlaybackEngine.h"
#include "playback/PlaybackSource.h"
#include "playback/PlayerClock.h"
#include "playback/WakeLockKeeper.h"

#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>

namespace kivo::platform {
class WakeLock;
}

namespace kivo::playback {

// The mpv-based engine when it is preferred and the source is clear; the
// built-in engine otherwise.
playback::PlayerPreference chooseEngine(playback::PlayerPreference preference, const PlaybackSource &source);

// What a player shows when the built-in engine fails to start after a
// fallback (or for any failure that is not a service error).
QString playbackErrorMessage();

class EngineHost : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("An engine host belongs to a player")
    // The item the engine's video view fills; set by the player's view.
    Q_PROPERTY(QQuickItem *surface READ surface WRITE setSurface NOTIFY surfaceChanged)
    Q_PROPERTY(bool hasEngine READ hasEngine NOTIFY engineChanged)
    Q_PROPERTY(bool usingMpvEngine READ usingMpvEngine NOTIFY engineChanged)
    Q_PROPERTY(qreal aspectRatio READ aspectRatio NOTIFY aspectRatioChanged)
    Q_PROPERTY(bool fallbackInProgress READ fallbackInProgress NOTIFY fallbackInProgressChanged)

public:
    using EngineFactory = std::function<std::unique_ptr<PlaybackEngine>(playback::PlayerPreference kind)>;

    static constexpr int kPictureWatchdogMs = 5000;
    // The live watchdogs: no picture, or buffering, for this long.
    static constexpr int kLiveWatchdogMs = 15000;

    // A test switch for the end-to-end journeys: with this environment
    // variable set (to anything but empty), the mpv-based engine on the
    // on-demand player fails at its first position report, before the
    // player hears of it.
    static constexpr const char *kFailMpvAtFirstPositionVariable = "KIVO_TEST_FAIL_MPV_AT_FIRST_POSITION";

    // The real engines (realEngineFactory).
    explicit EngineHost(std::shared_ptr<platform::WakeLock> wakeLock, QObject *parent = nullptr);
    // The display stays awake through `wakeLock` while the engine in use
    // plays, whichever engine it is.
    explicit EngineHost(EngineFactory factory, std::shared_ptr<platform::WakeLock> wakeLock = {},
                        QObject *parent = nullptr);
    ~EngineHost() override;

    QQuickItem *surface() const { return m_surface; }
    void setSurface(QQuickItem *surface);

    // contain (default) or cover; applied to the running engine at once.
    void setFit(PictureFit fit);
    PictureFit fit() const { return m_fit; }

    // The on-demand player's runtime fallback: a picture watchdog after the
    // mpv-based engine opened, and a fallback on its first error (whose text
    // is then not forwarded). Off by default (the live player decides
    // itself, after its retries).
    void setRuntimeFallback(bool enabled) { m_watch = enabled ? Watch::OnDemand : Watch::None; }
    void setPictureWatchdogInterval(int ms) { m_pictureWatchdogMs = ms; }
    // The live player's watch: the picture watchdog after the mpv-based
    // engine opened, and a buffering watchdog on either engine (restarted by
    // each buffering report), one slot for both, kLiveWatchdogMs each. When
    // one finds the stream stuck it reports streamStalled() and the player
    // decides (retry first, fall back once its retries are spent). Besides,
    // a playing live stream whose position stands still for kLiveWatchdogMs
    // is stuck too (a stalled playlist freezes the picture without a
    // buffering report on some engines). Errors are forwarded. A fallback
    // starts the built-in engine at the live edge.
    void setLiveWatch(bool enabled) { m_watch = enabled ? Watch::Live : Watch::None; }
    bool liveWatch() const { return m_watch == Watch::Live; }
    // The timers' clock (the event loop's by default); set before starting.
    void setClock(std::shared_ptr<PlayerClock> clock);

    // Releases what is held, chooses, and starts. A failure of the mpv-based
    // engine switches silently to the built-in engine; a failure of the
    // built-in engine is raised. `startPositionMs` is applied on the engine
    // that starts first. Returns quietly when a later start or a release
    // supersedes this one while it runs.
    QCoro::Task<> startEngine(PlaybackSource source, playback::PlayerPreference preference,
                              std::optional<qint64> startPositionMs = std::nullopt);
    // Switches from the mpv-based engine to the built-in engine with the same
    // source, at the last position the mpv-based engine reported (so a viewer
    // who lost the picture keeps their place), or at the start position it was
    // given when it reported none. One at a time: a call while
    // one runs does nothing. Never throws; reports through
    // fallbackStarted/Finished.
    QCoro::Task<> fallBackToBuiltIn();
    // Releases and drops every engine object and timer; safe when nothing is
    // held.
    Q_INVOKABLE void releaseEngines();

    PlaybackEngine *engine() const { return m_engine.get(); }
    bool hasEngine() const { return m_engine != nullptr; }
    playback::PlayerPreference engineInUse() const { return m_inUse; }
    bool usingMpvEngine() const { return m_inUse == playback::PlayerPreference::MpvEngine; }
    bool fallbackInProgress() const { return m_fallbackInProgress; }
    const std::optional<PlaybackSource> &source() const { return m_source; }
    // Where the engine in use was asked to start (a fallback's position once
    // one began); none for the beginning or the live edge.
    std::optional<qint64> startPositionMs() const { return m_startPositionMs; }

    // 16:9 on the built-in engine; on the mpv-based engine the video's
    // width over its height when both are known, else 16:9.
    qreal aspectRatio() const;

    Q_INVOKABLE void play();
    Q_INVOKABLE void pause();
    Q_INVOKABLE void seek(qint64 positionMs);

Q_SIGNALS:
    void surfaceChanged();
    void engineChanged();
    void aspectRatioChanged();
    void fallbackInProgressChanged();
    // A runtime fallback begins: the player shows its notice, loading and
    // its controls.
    void fallbackStarted();
    // It ended; errorMessage is empty on success.
    void fallbackFinished(QString errorMessage);
    // Live watch: no picture, or still buffering, when the watchdog fired.
    void streamStalled();

    // Reports of the engine in use.
    void playingChanged(bool playing);
    void positionChanged(qint64 positionMs);
    void durationChanged(qint64 durationMs);
    void completedChanged(bool completed);
    void bufferingChanged(bool buffering);
    void videoSizeChanged(QSize size);
    void errorOccurred(QString message);
    void firstFrameRendered();
    // The engine in use reported its tracks (engine()->tracks()).
    void tracksChanged();

private:
    QCoro::Task<> startBuiltIn(PlaybackSource source, std::optional<qint64> startPositionMs,
                               core::LiveGuard<EngineHost> current);
    std::unique_ptr<PlaybackEngine> createEngine(playback::PlayerPreference kind);
    void attach(std::unique_ptr<PlaybackEngine> engine);
    void dropEngine();
    bool isCurrent(PlaybackEngine::Id id) const;
    enum class Watch { None, OnDemand, Live };
    void onPictureWatchdog();
    void onBufferingWatchdog();
    void onProgressWatchdog();
    void armProgressWatchdog();
    void armWatchdog(int ms, void (EngineHost::*check)());
    void stopWatchdog();
    void setInUse(playback::PlayerPreference kind);
    void setFallbackInProgress(bool on);
    void updateWakeLock();

    EngineFactory m_factory;
    std::unique_ptr<PlaybackEngine> m_engine;
    playback::PlayerPreference m_inUse = playback::PlayerPreference::BuiltInEngine;
    std::optional<PlaybackSource> m_source;
    std::optional<qint64> m_startPositionMs;
    // The last position forwarded from the engine in use.
    std::optional<qint64> m_reportedPositionMs;
    bool m_failMpvAtFirstPosition = false;
    QPointer<QQuickItem> m_surface;
    PictureFit m_fit = PictureFit::Contain;
    Watch m_watch = Watch::None;
    bool m_fallbackInProgress = false;
    core::Epoch m_starts; // advanced by every start and release
    std::shared_ptr<PlayerClock> m_clock;
    // One slot: the picture watchdog, or the live buffering watchdog.
    std::unique_ptr<Alarm> m_watchdog;
    // Live: the position moves while playing.
    std::unique_ptr<Alarm> m_progress;
    int m_pictureWatchdogMs = kPictureWatchdogMs;
    PlaybackEngine::Id m_watchedEngine = 0;
    WakeLockKeeper m_wakeLock;
};

// The real engines: the mpv-based engine (without a wake lock of its own: the
// host keeps the display awake) and the built-in engine, each from its module,
// loaded when a player first asks for it (playback/EngineModule.h).
EngineHost::EngineFactory realEngineFactory();

} // namespace kivo::playback
