#pragma once

// The live player's logic: one feed of a live event full-window, its
// information bar and keys, and reconnection after failures: up to five
// retries after 1, 2, 4, 8 and 10 s with a numbered notice, then a final
// message (or, on the mpv-based engine, the built-in engine first). A stream
// that plays steadily for a minute after a recovery has its retries back; a
// stream that gave way to the built-in engine stays on it. A live stream
// that ends is a failure like any other. Live playback never touches the
// resume entry.
//
// LivePlayerRoute is the page's side: it keeps the event fresh through the
// single-event lookup, watches the engine preference and hands the player
// new arguments, which restart it only when the stream really changed.

#include "catalog/CatalogProviders.h"
#include "core/LiveGuard.h"
#include "core/Scope.h"
#include "playback/EngineHost.h"
#include "playback/LiveRequest.h"
#include "playback/LiveRules.h"
#include "playback/OnDemandPlayer.h"
#include "playback/PlayerClock.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>

namespace kivo::playback {

struct LivePlayerState {
    bool busy = true;
    QString message;
    bool controlsVisible = true;
    bool isPlaying = false;
    bool fullscreen = false;
    int retryCount = 0;
    bool operator==(const LivePlayerState &) const = default;
};

class LivePlayer : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("A live player belongs to its route")
    Q_PROPERTY(QQuickItem *surface READ surface WRITE setSurface NOTIFY surfaceChanged)
    Q_PROPERTY(QString title READ title NOTIFY eventChanged)
    Q_PROPERTY(QString leagueTitle READ leagueTitle NOTIFY eventChanged)
    Q_PROPERTY(QString timeLine READ timeLine NOTIFY eventChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY stateChanged)
    Q_PROPERTY(QString message READ message NOTIFY stateChanged)
    // The retry notice under the progress indicator.
    Q_PROPERTY(bool retrying READ retrying NOTIFY stateChanged)
    // A final message with "Go Back".
    Q_PROPERTY(bool failed READ failed NOTIFY stateChanged)
    // The picture (and, with the controls, the information bar).
    Q_PROPERTY(bool pictureShown READ pictureShown NOTIFY stateChanged)
    Q_PROPERTY(bool infoBarShown READ infoBarShown NOTIFY stateChanged)
    Q_PROPERTY(bool hasVideoView READ hasVideoView NOTIFY stateChanged)
    Q_PROPERTY(bool playing READ playing NOTIFY stateChanged)
    Q_PROPERTY(bool fullscreen READ fullscreen NOTIFY stateChanged)
    Q_PROPERTY(int retryCount READ retryCount NOTIFY stateChanged)
    Q_PROPERTY(bool usingMpvEngine READ usingMpvEngine NOTIFY stateChanged)
    Q_PROPERTY(qreal aspectRatio READ aspectRatio NOTIFY aspectRatioChanged)
    // The stream's audio and subtitle tracks and the viewer's choice.
    Q_PROPERTY(kivo::playback::TrackChooser *tracks READ tracks CONSTANT)

public:
    static constexpr int kAutoHideMs = 4000;

    LivePlayer(PlayerServices services, QObject *parent = nullptr);
    // Closes (see close()).
    ~LivePlayer() override;

    QQuickItem *surface() const { return m_surface; }
    void setSurface(QQuickItem *surface);

    // The first arguments start the player; later ones restart it only when
    // liveRestartNeeded says so (otherwise only the description follows).
    void setArguments(LivePlayerArguments arguments);
    const LivePlayerArguments &arguments() const { return m_arguments; }

    std::shared_ptr<const LivePlayerState> state() const { return m_state; }
    EngineHost *engineHost() const { return m_host; }
    TrackChooser *tracks() const { return m_tracks; }

    QString title() const;
    QString leagueTitle() const;
    QString timeLine() const;
    bool busy() const { return m_state->busy; }
    QString message() const { return m_state->message; }
    bool retrying() const { return m_state->busy && !m_state->message.isEmpty(); }
    bool failed() const { return !m_state->busy && !m_state->message.isEmpty(); }
    bool pictureShown() const { return !m_state->busy && m_state->message.isEmpty(); }
    bool infoBarShown() const { return pictureShown() && m_state->controlsVisible; }
    bool hasVideoView() const { return m_host->hasEngine(); }
    bool playing() const { return m_state->isPlaying; }
    bool fullscreen() const { return m_state->fullscreen; }
    int retryCount() const { return m_state->retryCount; }
    bool usingMpvEngine() const { return m_host->usingMpvEngine(); }
    qreal aspectRatio() const { return m_host->aspectRatio(); }
    // Whether a retry is waiting for its delay.
    bool retryPending() const { return m_retry->isActive(); }

    // Starts the current arguments afresh (a retry keeps retryCount). A
    // failed opening shows its message; a failed retry goes on with the
    // next step of the ladder.
    QCoro::Task<> startAsync(bool retry = false);
    // A failure of the stream: a retry after its delay, or the final message.
    void onStreamError();

    Q_INVOKABLE void togglePlayPause();
    Q_INVOKABLE void play();
    Q_INVOKABLE void pause();
    Q_INVOKABLE void toggleFullscreen();
    Q_INVOKABLE void toggleControls();
    // A tap on the picture: one tap toggles the controls once no second
    // follows, a double tap plays or pauses.
    Q_INVOKABLE void tap();
    Q_INVOKABLE void revealControls();
    Q_INVOKABLE void scheduleAutoHide();
    // A key on the player's focus node: true when it was the player's.
    Q_INVOKABLE bool handleKey(int key);
    Q_INVOKABLE void leave();
    // Cancels the timers, leaves full screen and releases the engines; no
    // start or retry runs afterwards. Once; the destructor calls it too.
    Q_INVOKABLE void close();
    // Stops the stream (timers, engines) and waits: the next arguments start
    // it afresh. The route's view while the event cannot be loaded.
    void suspend();
    bool suspended() const { return m_suspended; }

Q_SIGNALS:
    void surfaceChanged();
    void eventChanged();
    void stateChanged();
    void aspectRatioChanged();
    void leaveRequested();
    void noticeRequested(QString text, int durationMs);
    void focusRequested();
    // The track key: the screen opens its track chooser.
    void trackChooserRequested();

private:
    void update(const std::function<void(LivePlayerState &)> &change);
    void onEngineTrouble();
    void onAutoHide();
    void onSteady();
    void armSteady();
    void applyFit();

    PlayerServices m_services;
    std::shared_ptr<PlayerClock> m_clock;
    EngineHost *m_host;
    TrackChooser *m_tracks;
    QPointer<QQuickItem> m_surface;
    LivePlayerArguments m_arguments;
    std::shared_ptr<const LivePlayerState> m_state;
    std::unique_ptr<Alarm> m_autoHide;
    std::unique_ptr<Alarm> m_retry;
    std::unique_ptr<Alarm> m_steady;
    TapSorter m_taps;
    // The stream that gave way to the built-in engine, which keeps it.
    QString m_fellBackUrl;
    core::Epoch m_starts;
    bool m_started = false;
    bool m_suspended = false;
    bool m_closed = false;
};

// The live player's page: the request, the single-event lookup and the
// preference, watched in the scope of its QML engine (or a test's).
class LivePlayerRoute : public QObject, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT
    Q_PROPERTY(kivo::playback::LiveRequest request READ request WRITE setRequest NOTIFY requestChanged)
    Q_PROPERTY(kivo::playback::LivePlayer *player READ player NOTIFY playerChanged)
    // The lookup failed: the page shows this instead of the player.
    Q_PROPERTY(QString errorMessage READ errorMessage NOTIFY viewChanged)

public:
    explicit LivePlayerRoute(QObject *parent = nullptr);
    // For tests: the scope to watch in and the player's services.
    LivePlayerRoute(core::Scope *scope, PlayerServices services, LiveRequest request, QObject *parent = nullptr);
    ~LivePlayerRoute() override;

    void classBegin() override {}
    void componentComplete() override;

    LiveRequest request() const { return m_request; }
    void setRequest(const LiveRequest &request);
    LivePlayer *player() const { return m_player; }
    QString errorMessage() const { return m_errorMessage; }

Q_SIGNALS:
    void requestChanged();
    void playerChanged();
    void viewChanged();

private:
    void setUp(core::Scope *scope, PlayerServices services);
    void rebuild();

    core::Scope *m_scope = nullptr;
    LiveRequest m_request;
    LivePlayer *m_player = nullptr;
    QString m_errorMessage;
    core::Subscription m_eventWatch;
    core::Subscription m_preferenceWatch;
};

} // namespace kivo::playback
