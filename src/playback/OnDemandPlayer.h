#pragma once

// The on-demand player's logic: one movie, adult title or episode, from the
// source's resolution to the picture, its controls and keys, seeking, the
// fallback notice, and the resume entry written when it closes. The screen
// (OnDemandPlayerScreen.qml) only lays out what this publishes and forwards
// keys, taps and drags.
//
// Created from QML, it finds its services in the scope of its QML engine
// (playerServicesProvider); tests give it services directly. An engine error
// releases the failed engine, so nothing plays behind the message. Notices
// reach the app's snack bar through AppSnackBar (ui/UiProviders.h).

#include "catalog/state/ContinueWatchingController.h"
#include "core/LiveGuard.h"
#include "playback/EngineHost.h"
#include "playback/PlayerClock.h"
#include "playback/PlayerRequest.h"
#include "playback/TrackChooser.h"
#include "playback/UpNext.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>

namespace kivo::platform {
class WakeLock;
class WindowManager;
} // namespace kivo::platform

namespace kivo::playback {

class MprisSession;

// What a player needs from the rest of the app.
struct PlayerServices {
    using Resolve =
        std::function<QCoro::Task<PlaybackSource>(catalog::VideoSource source, bool isAdult, catalog::MediaKind kind)>;
    using Preference = std::function<QCoro::Task<PlayerPreference>()>;

    // The source's resolution (StreamResolver::resolveSource).
    Resolve resolve;
    // The viewer's engine preference, read at each start.
    Preference preference;
    // Where the resume entry is kept.
    std::shared_ptr<catalog::ContinueWatchingController> resume;
    // Full screen on and off.
    std::shared_ptr<platform::WindowManager> window;
    EngineHost::EngineFactory engines;
    // Held while the engine plays.
    std::shared_ptr<platform::WakeLock> wakeLock;
    // Publish the player on the session bus (MPRIS) while it is open.
    bool mediaSession = true;
    // The players' timers (the event loop's when absent).
    std::shared_ptr<PlayerClock> clock;
    // A season's episodes, for Up next (none: only embedded ones count).
    SeasonEpisodes seasonEpisodes;
    // Where the audio and subtitle choices are remembered (none: nowhere).
    std::shared_ptr<TrackMemory> trackMemory;
    // After a start failed on a resolved source: what the stream's host says
    // of it (askStreamHost), shown in place of the fixed text (none: not asked).
    using Notice = std::function<QCoro::Task<std::optional<QString>>(PlaybackSource source)>;
    Notice streamNotice;
};

// The notice of a runtime fallback from the mpv-based engine, and how long
// it shows.
QString fallbackNotice();
inline constexpr int kFallbackNoticeMs = 3000;

struct OnDemandPlayerState {
    bool loading = true;
    QString errorMessage;
    bool controlsVisible = true;
    bool isPlaying = false;
    qint64 positionMs = 0;
    qint64 durationMs = 0;
    bool fullscreen = false;
    QString seekLabel;
    // A drag of the progress slider: the displayed position follows it.
    bool dragging = false;
    qint64 dragPositionMs = 0;
    bool operator==(const OnDemandPlayerState &) const = default;
};

class OnDemandPlayer : public QObject, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT
    Q_PROPERTY(kivo::playback::PlayerRequest request READ request WRITE setRequest NOTIFY requestChanged)
    // The item the engine's picture fills.
    Q_PROPERTY(QQuickItem *surface READ surface WRITE setSurface NOTIFY surfaceChanged)
    // Start as soon as the QML object is complete (the default).
    Q_PROPERTY(bool autoStart MEMBER m_autoStart)

    Q_PROPERTY(QString title READ title NOTIFY requestChanged)
    Q_PROPERTY(bool loading READ loading NOTIFY stateChanged)
    Q_PROPERTY(QString errorMessage READ errorMessage NOTIFY stateChanged)
    Q_PROPERTY(bool unlockingShown READ unlockingShown NOTIFY stateChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY stateChanged)
    Q_PROPERTY(bool controlsVisible READ controlsVisible NOTIFY stateChanged)
    Q_PROPERTY(bool overlayShown READ overlayShown NOTIFY stateChanged)
    Q_PROPERTY(bool playing READ playing NOTIFY stateChanged)
    // Milliseconds, as QML numbers.
    // Position reports come many times a second: they notify positionChanged
    // only, so only what shows the position follows them.
    Q_PROPERTY(double positionMs READ positionMsValue NOTIFY positionChanged)
    Q_PROPERTY(double durationMs READ durationMsValue NOTIFY stateChanged)
    Q_PROPERTY(double displayPositionMs READ displayPositionMsValue NOTIFY positionChanged)
    Q_PROPERTY(QString positionText READ positionText NOTIFY positionChanged)
    Q_PROPERTY(QString durationText READ durationText NOTIFY stateChanged)
    Q_PROPERTY(bool fullscreen READ fullscreen NOTIFY stateChanged)
    Q_PROPERTY(QString seekLabel READ seekLabel NOTIFY stateChanged)
    Q_PROPERTY(qreal aspectRatio READ aspectRatio NOTIFY aspectRatioChanged)
    Q_PROPERTY(bool usingMpvEngine READ usingMpvEngine NOTIFY stateChanged)
    // The next episode's card and the still-watching question.
    Q_PROPERTY(kivo::playback::UpNext *upNext READ upNext CONSTANT)
    // The stream's audio and subtitle tracks and the viewer's choice.
    // (None until the player has its services.)
    Q_PROPERTY(kivo::playback::TrackChooser *tracks READ tracks NOTIFY stateChanged)

public:
    static constexpr int kAutoHideMs = 4000;
    static constexpr int kSeekLabelMs = 900;

    // For QML: services come from the engine's scope when complete.
    explicit OnDemandPlayer(QObject *parent = nullptr);
    // For tests and hosts that have their services at hand.
    OnDemandPlayer(PlayerServices services, PlayerRequest request, QObject *parent = nullptr);
    // Closes (see close()).
    ~OnDemandPlayer() override;

    void classBegin() override {}
    void componentComplete() override;

    PlayerRequest request() const { return m_request; }
    void setRequest(const PlayerRequest &request);
    QQuickItem *surface() const { return m_surface; }
    void setSurface(QQuickItem *surface);

    std::shared_ptr<const OnDemandPlayerState> state() const { return m_state; }
    EngineHost *engineHost() const { return m_host; }
    TrackChooser *tracks() const { return m_tracks; }

    QString title() const { return m_request.arguments.title; }
    bool loading() const { return m_state->loading; }
    QString errorMessage() const { return m_state->errorMessage; }
    bool unlockingShown() const;
    // A progress indicator instead of the picture: loading, or running with
    // no video view yet.
    bool busy() const;
    bool controlsVisible() const { return m_state->controlsVisible; }
    // The controls overlay: controls visible, not loading, no error, and the
    // engine ready (built-in: the duration is known; mpv-based: it exists).
    bool overlayShown() const;
    bool playing() const { return m_state->isPlaying; }
    qint64 positionMs() const { return m_state->positionMs; }
    qint64 durationMs() const { return m_state->durationMs; }
    qint64 displayPositionMs() const { return m_state->dragging ? m_state->dragPositionMs : m_state->positionMs; }
    QString positionText() const;
    QString durationText() const;
    bool fullscreen() const { return m_state->fullscreen; }
    QString seekLabel() const { return m_state->seekLabel; }
    qreal aspectRatio() const;
    bool usingMpvEngine() const;
    UpNext *upNext() const { return m_upNext; }

    // Resolves the source and starts an engine; failures become the error
    // message. Started by componentComplete (or by the test).
    QCoro::Task<> startAsync();
    // Shows a failure: the stream host's word on `source` when it has one,
    // else `message`.
    QCoro::Task<> showFailure(QString message, std::optional<PlaybackSource> source);
    Q_INVOKABLE void start();

    Q_INVOKABLE void togglePlayPause();
    Q_INVOKABLE void play();
    Q_INVOKABLE void pause();
    // Milliseconds (whole ones count; QML hands numbers).
    Q_INVOKABLE void seekTo(double positionMs);
    Q_INVOKABLE void seekBy(double deltaMs);
    Q_INVOKABLE void toggleFullscreen();
    // A tap on the picture.
    Q_INVOKABLE void toggleControls();
    // A tap on the picture: one tap toggles the controls once no second
    // follows, a double tap plays or pauses.
    Q_INVOKABLE void tap();
    // Arrow Up and Down: the controls show (again) for the auto-hide time.
    Q_INVOKABLE void revealControls();
    Q_INVOKABLE void scheduleAutoHide();
    // The slider: a drag shows the controls, moves the displayed position,
    // and seeks when it ends.
    Q_INVOKABLE void beginDrag();
    Q_INVOKABLE void dragTo(double positionMs);
    Q_INVOKABLE void endDrag(double positionMs);
    // A key pressed on the player's focus node: true when it was the
    // player's (it is then consumed).
    Q_INVOKABLE bool handleKey(int key);
    // The screen's back: asks the page to go (leaveRequested).
    Q_INVOKABLE void leave();
    // The page is going (called when its pop begins): applies the
    // save-or-clear rule (without waiting) unless playback never reached its
    // start, stops the timers, leaves full screen, releases the engines and
    // leaves the session bus. Once; the destructor calls it too.
    Q_INVOKABLE void close();

Q_SIGNALS:
    void requestChanged();
    void surfaceChanged();
    // Any change of the state but the position (or the displayed position).
    void stateChanged();
    void positionChanged();
    void aspectRatioChanged();
    // The page should go (Routes.pop()).
    void leaveRequested();
    // A transient message for the app's snack bar.
    void noticeRequested(QString text, int durationMs);
    // The screen's focus node should take the focus if it lacks it.
    void focusRequested();
    // The track key: the screen opens its track chooser.
    void trackChooserRequested();

private:
    double positionMsValue() const { return double(positionMs()); }
    double durationMsValue() const { return double(durationMs()); }
    double displayPositionMsValue() const { return double(displayPositionMs()); }
    void setUp(PlayerServices services);
    void useClock(std::shared_ptr<PlayerClock> clock);
    void update(const std::function<void(OnDemandPlayerState &)> &change);
    void showSeekLabel(qint64 changeMs, qint64 targetMs);
    void onAutoHide();
    void applyFit();
    void onPosition(qint64 ms);
    // Up next: the finished episode's entry goes, the next one plays here.
    void playNextEpisode(const PlayerRequest &next);

    PlayerServices m_services;
    bool m_ready = false; // services are set
    bool m_playedOnce = false;
    bool m_positionLogged = false;
    // Where the engine in use was to start, whether a position at or past it
    // came, and the last position of this title that was really played:
    // what the resume entry keeps (none: nothing played, the entry stays).
    std::optional<qint64> m_startTarget;
    bool m_reachedStart = false;
    std::optional<qint64> m_playedMs;
    PlayerRequest m_request;
    QPointer<QQuickItem> m_surface;
    EngineHost *m_host = nullptr;
    TrackChooser *m_tracks = nullptr;
    std::unique_ptr<MprisSession> m_mpris;
    std::shared_ptr<const OnDemandPlayerState> m_state;
    std::shared_ptr<PlayerClock> m_clock;
    std::unique_ptr<Alarm> m_autoHide;
    std::unique_ptr<Alarm> m_seekLabelTimer;
    std::unique_ptr<TapSorter> m_taps;
    UpNext *m_upNext = nullptr;
    bool m_completed = false;
    core::Epoch m_starts;
    bool m_autoStart = true;
    bool m_started = false;
    bool m_closed = false;
};

} // namespace kivo::playback
