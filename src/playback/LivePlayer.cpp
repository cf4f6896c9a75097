/*
 * Plays one live stream, brings it back when it breaks, and ties the player to a page. New
 * arguments lead to startAsync, which starts an engine through the EngineHost; the host's signals
 * come back either as changes to the state or as trouble, which leads to delayed retries and, for
 * the mpv-based engine, to the built-in one at last. The state is a read-only snapshot that update
 * replaces as a whole. Advancing m_starts makes a start that is still being awaited give up, so
 * whatever ends or replaces a start has to do it. LivePlayerRoute watches the event and the
 * preferred player and feeds both into the player.
 */
#include "playback/LivePlayer.h"

#include "core/EngineScope.h"
#include "core/Log.h"
#include "playback/Log.h"
#include "playback/PlaybackProviders.h"
#include "playback/PlayerWindow.h"
#include "playback/StreamResolver.h"

#include <QQmlEngine>

namespace kivo::playback {

// Without a clock in the services the system's is used. The host, the three alarms and the taps
// share it, so all the timing here follows one clock.
LivePlayer::LivePlayer(PlayerServices services, QObject *parent)
    : QObject(parent), m_services(std::move(services)),
      m_clock(m_services.clock ? m_services.clock : systemPlayerClock()),
      m_host(new EngineHost(m_services.engines, m_services.wakeLock, this)),
      m_state(std::make_shared<const LivePlayerState>()), m_autoHide(m_clock->alarm()), m_retry(m_clock->alarm()),
      m_steady(m_clock->alarm()), m_taps(
                                      m_clock, [this] { toggleControls(); }, [this] { togglePlayPause(); }) {
    m_tracks = new TrackChooser(m_host, this);
    m_host->setClock(m_clock);
    m_host->setLiveWatch(true);
    applyFit();

    EngineHost *host = m_host;
    connect(host, &EngineHost::playingChanged, this, [this](bool playing) {
        update([playing](auto &s) { s.isPlaying = playing; });
        // Playing and the end of buffering may come in either order, so both arm the steady alarm.
        if (playing) {
            scheduleAutoHide();
            armSteady();
        }
    });
    connect(host, &EngineHost::completedChanged, this, [this](bool completed) {
        if (!completed)
            return;
        // A live stream has no end: the feed dropped.
        qCWarning(lcPlayback) << "The live stream ended";
        update([](auto &s) { s.isPlaying = false; });
        onEngineTrouble();
    });
    connect(host, &EngineHost::bufferingChanged, this, [this](bool buffering) {
        update([buffering](auto &s) { s.busy = buffering; });
        if (buffering)
            m_steady->stop();
        else
            armSteady();
    });
    connect(host, &EngineHost::errorOccurred, this, [this](const QString &message) {
        qCWarning(lcPlayback).noquote() << "The live stream failed:" << core::loggable(message);
        onEngineTrouble();
    });
    connect(host, &EngineHost::streamStalled, this, &LivePlayer::onEngineTrouble);
    connect(host, &EngineHost::fallbackStarted, this, [this] {
        // Remembered for startAsync, which keeps later starts of this URL on the built-in engine.
        if (m_host->source())
            m_fellBackUrl = m_host->source()->url;
        Q_EMIT noticeRequested(liveFallbackNotice(), kLiveFallbackNoticeMs);
        update([](auto &s) {
            s.busy = true;
            s.controlsVisible = true;
        });
    });
    // An empty failure means that the built-in engine took over; other text is shown as the
    // message.
    connect(host, &EngineHost::fallbackFinished, this, [this](const QString &failure) {
        update([&failure](auto &s) {
            s.busy = false;
            s.message = failure;
        });
        if (failure.isEmpty())
            scheduleAutoHide();
    });
    connect(host, &EngineHost::engineChanged, this, [this] {
        applyFit();
        // Sent directly, because update stays silent when the snapshot itself has not changed.
        Q_EMIT stateChanged(); // the video view and the engine in use
    });
    connect(host, &EngineHost::aspectRatioChanged, this, &LivePlayer::aspectRatioChanged);
    // The journeys and the recovery benchmark follow the picture by this line.
    connect(host, &EngineHost::firstFrameRendered, this, [] { qCInfo(lcPlayback) << "live: picture"; });
}

LivePlayer::~LivePlayer() { close(); }

void LivePlayer::setSurface(QQuickItem *surface) {
    if (m_surface == surface)
        return;
    m_surface = surface;
    m_host->setSurface(surface);
    Q_EMIT surfaceChanged();
}

QString LivePlayer::title() const { return m_arguments.event ? m_arguments.event->title : QString(); }
QString LivePlayer::leagueTitle() const {
    return m_arguments.event ? m_arguments.event->leagueTitle.value_or(QString()) : QString();
}
QString LivePlayer::timeLine() const {
    return liveTimeLine(m_arguments.event ? m_arguments.event->matchTime : std::nullopt);
}

// The change is made on a copy and announced only if it differs, so callers may set values that
// already hold. The new snapshot is in place before the signal, so slots read the new state, and a
// holder of the old one keeps it unchanged.
void LivePlayer::update(const std::function<void(LivePlayerState &)> &change) {
    LivePlayerState next = *m_state;
    change(next);
    if (next == *m_state)
        return;
    m_state = std::make_shared<const LivePlayerState>(std::move(next));
    Q_EMIT stateChanged();
}

void LivePlayer::setArguments(LivePlayerArguments arguments) {
    if (m_closed)
        return;
    // Both comparisons need the old arguments, so they come before the move. After suspend even
    // equal arguments start the stream again.
    const bool restart = !m_started || m_suspended || liveRestartNeeded(m_arguments, arguments);
    const bool described = !m_arguments.event || !arguments.event || !(*m_arguments.event == *arguments.event);
    m_arguments = std::move(arguments);
    if (described)
        Q_EMIT eventChanged();
    if (restart)
        startAsync(false);
}

// A fresh start sets the retry count to zero; a retry keeps it, so that the ladder goes on where
// it was. The player may be closed, suspended or started again while the engine starts, which is
// why the guard is checked right after the await.
QCoro::Task<> LivePlayer::startAsync(bool retry) {
    if (m_closed)
        co_return;
    m_started = true;
    m_suspended = false;
    // Advanced before the guard is taken: older starts become outdated, and this one counts as
    // current.
    m_starts.advance();
    const core::LiveGuard current(this, m_starts);
    // A fresh start drops a retry that was waiting.
    m_retry->stop();
    if (!retry)
        m_steady->stop();
    // Nothing is retried without a source; the player waits for other arguments.
    if (!m_arguments.source) {
        m_host->releaseEngines();
        update([](auto &s) {
            s.busy = false;
            s.message = liveUnavailableMessage();
            s.retryCount = 0;
        });
        qCInfo(lcPlayback) << "live: nothing to play";
        co_return;
    }
    update([retry](auto &s) {
        s.busy = true;
        s.message.clear();
        if (!retry)
            s.retryCount = 0;
    });
    PlaybackSource source = normalizeSource(*m_arguments.source);
    source.isLive = true;
    // Once this stream gave way to the built-in engine, it stays there.
    const PlayerPreference preference =
        source.url == m_fellBackUrl ? PlayerPreference::BuiltInEngine : m_arguments.preference;
    EngineHost *host = m_host;
    // The memory belongs to the event, so a retry keeps the one set by the fresh start.
    if (!retry && m_arguments.event)
        m_tracks->setMemory(m_services.trackMemory, liveTrackMemoryKey(m_arguments.event->id));
    qCInfo(lcPlayback, "live: starting%s", retry ? " (retry)" : "");
    bool failedToStart = false;
    try {
        co_await host->startEngine(std::move(source), preference);
    } catch (...) {
        qCWarning(lcPlayback) << "The live stream could not start:" << core::loggable(std::current_exception());
        // Just a flag, so that success and failure both pass the guard below before a member is
        // touched.
        failedToStart = true;
    }
    // Whoever overtook this start has already set the state, so it leaves without a word.
    if (!current)
        co_return;
    if (failedToStart && retry) {
        // The stream is still away: the next step of the ladder.
        onStreamError();
        co_return;
    }
    // A fresh start that fails shows its message and schedules no retry.
    if (failedToStart) {
        update([](auto &s) {
            s.busy = false;
            s.message = liveStartFailedMessage();
        });
        co_return;
    }
    Q_EMIT focusRequested();
    scheduleAutoHide();
    update([](auto &s) { s.busy = false; });
    qCInfo(lcPlayback) << "live: started on"
                       << (host->usingMpvEngine() ? "the mpv-based engine" : "the built-in engine");
}

// The common way in for a stream that ended, failed or stalled. With a limit of 3, counts 0 to 2
// would bring another retry and 3 the fallback. The count is not reset by the fallback, so if the
// built-in engine fails before it has played steadily, onStreamError gives up at once.
void LivePlayer::onEngineTrouble() {
    if (m_closed)
        return;
    // Its retries spent, the mpv-based engine gives way to the built-in one.
    if (m_host->usingMpvEngine() && m_state->retryCount > kLiveMaxRetries - 1) {
        m_steady->stop();
        m_host->fallBackToBuiltIn();
        return;
    }
    onStreamError();
}

void LivePlayer::onStreamError() {
    if (m_closed)
        return;
    m_steady->stop();
    // Retries made so far. The first failure finds 0, waits liveRetryDelayMs(0) and shows retry 1;
    // once the count has reached the limit, the engines are released and no further alarm is set.
    const int made = m_state->retryCount;
    if (made >= kLiveMaxRetries) {
        m_starts.advance();
        m_retry->stop();
        m_host->releaseEngines();
        update([](auto &s) {
            s.busy = false;
            s.message = liveGaveUpMessage();
        });
        qCInfo(lcPlayback) << "live: gave up after" << kLiveMaxRetries << "retries";
        return;
    }
    // The failed attempt is over: a start still under way ends quietly, and
    // further reports of its engine count no more failures.
    m_starts.advance();
    m_host->releaseEngines();
    const int delay = liveRetryDelayMs(made);
    update([made](auto &s) {
        s.retryCount = made + 1;
        s.busy = true;
        s.message = liveRetryNotice(made + 1);
    });
    qCInfo(lcPlayback, "live: retry %d/%d in %d ms", made + 1, kLiveMaxRetries, delay);
    const QPointer<LivePlayer> self(this);
    // The pointer turns null with the player, so an alarm that outlives it does nothing.
    m_retry->start(delay, [self] {
        if (self && !self->m_closed)
            self->startAsync(true);
    });
}

void LivePlayer::armSteady() {
    // Only a recovered stream has retries to give back.
    if (m_state->retryCount == 0 || m_closed)
        return;
    const QPointer<LivePlayer> self(this);
    m_steady->start(kLiveSteadyMs, [self] {
        if (self)
            self->onSteady();
    });
}

// A pause does not stop the alarm, so everything is checked again when it fires: a paused stream
// keeps its count, and playing on arms the alarm anew. From zero, the next trouble has the full
// ladder before it.
void LivePlayer::onSteady() {
    PlaybackEngine *engine = m_host->engine();
    if (!engine || !engine->isPlaying() || engine->isBuffering() || m_state->busy)
        return;
    qCInfo(lcPlayback) << "live: played steadily, the retries are back";
    update([](auto &s) { s.retryCount = 0; });
}

// The engine's own state decides, not the snapshot. The snapshot is changed at once without
// waiting for playingChanged, whose later report of the same value then changes nothing.
void LivePlayer::togglePlayPause() {
    PlaybackEngine *engine = m_host->engine();
    if (!engine)
        return;
    if (engine->isPlaying()) {
        // A pause shows the controls; paused, they do not hide.
        m_host->pause();
        update([](auto &s) {
            s.isPlaying = false;
            s.controlsVisible = true;
        });
    } else {
        m_host->play();
        update([](auto &s) { s.isPlaying = true; });
    }
    scheduleAutoHide();
}

void LivePlayer::play() {
    PlaybackEngine *engine = m_host->engine();
    if (!engine)
        return;
    if (!engine->isPlaying()) {
        m_host->play();
        update([](auto &s) { s.isPlaying = true; });
    }
    scheduleAutoHide();
}

// Unlike the toggle, a repeated call never resumes playback; it still brings up the controls.
void LivePlayer::pause() {
    PlaybackEngine *engine = m_host->engine();
    if (!engine)
        return;
    if (engine->isPlaying()) {
        m_host->pause();
        update([](auto &s) { s.isPlaying = false; });
    }
    update([](auto &s) { s.controlsVisible = true; });
}

void LivePlayer::toggleFullscreen() {
    const bool on = !m_state->fullscreen;
    update([on](auto &s) {
        s.fullscreen = on;
        s.controlsVisible = true;
    });
    if (m_services.window)
        setFullScreenQuietly(m_services.window, on);
    // The fit is worked out from the snapshot's fullscreen flag, so it has to follow the update.
    applyFit();
    scheduleAutoHide();
}

void LivePlayer::applyFit() { m_host->setFit(livePictureFit(m_state->fullscreen)); }

void LivePlayer::toggleControls() {
    const bool shown = !m_state->controlsVisible;
    update([shown](auto &s) { s.controlsVisible = shown; });
    if (shown)
        scheduleAutoHide();
}

void LivePlayer::tap() {
    if (!m_closed)
        m_taps.tap();
}

void LivePlayer::revealControls() {
    update([](auto &s) { s.controlsVisible = true; });
    scheduleAutoHide();
}

// Each call begins the wait again, so the controls stay for the full time after the last action.
// With no engine the alarm remains stopped and the controls stay as they are.
void LivePlayer::scheduleAutoHide() {
    m_autoHide->stop();
    if (!m_host->engine() || m_closed)
        return;
    const QPointer<LivePlayer> self(this);
    m_autoHide->start(kAutoHideMs, [self] {
        if (self)
            self->onAutoHide();
    });
}

void LivePlayer::onAutoHide() {
    PlaybackEngine *engine = m_host->engine();
    // Checked when the alarm fires, since a pause may have come during the wait; paused controls
    // stay up.
    if (m_closed || !engine || !engine->isPlaying())
        return;
    update([](auto &s) { s.controlsVisible = false; });
}

// The result tells whether the key was used. Seek keys are refused on a live stream, and so is the
// track key while there are no tracks to choose from.
bool LivePlayer::handleKey(int key) {
    switch (liveKeyAction(key)) {
    case PlayerKeyAction::None:
    case PlayerKeyAction::SeekBack:
    case PlayerKeyAction::SeekForward:
        return false;
    case PlayerKeyAction::TogglePlayPause:
        togglePlayPause();
        break;
    case PlayerKeyAction::Play:
        play();
        break;
    case PlayerKeyAction::Pause:
        pause();
        break;
    case PlayerKeyAction::ToggleFullscreen:
        toggleFullscreen();
        break;
    case PlayerKeyAction::ShowControls:
        revealControls();
        break;
    case PlayerKeyAction::Leave:
        leave();
        break;
    case PlayerKeyAction::ChooseTracks:
        if (!m_tracks->available())
            return false;
        Q_EMIT trackChooserRequested();
        break;
    }
    return true;
}

void LivePlayer::leave() { Q_EMIT leaveRequested(); }

// A stop that can be undone: the host stays connected, and m_suspended makes the next setArguments
// start afresh. The alarms are stopped too, or a waiting retry would start the stream again.
void LivePlayer::suspend() {
    if (m_closed || m_suspended)
        return;
    m_suspended = true;
    m_starts.advance();
    m_autoHide->stop();
    m_retry->stop();
    m_steady->stop();
    m_taps.cancel();
    m_host->releaseEngines();
    update([](auto &s) {
        s.busy = false;
        s.message.clear();
        s.isPlaying = false;
    });
    qCInfo(lcPlayback) << "live: stopped until the event is back";
}

void LivePlayer::close() {
    if (m_closed)
        return;
    // Set first, so that calls arriving during the rest of the shutdown turn back. Nothing clears
    // it, so a closed player cannot be started again; the destructor's call then returns at once.
    m_closed = true;
    m_starts.advance();
    m_autoHide->stop();
    m_retry->stop();
    m_steady->stop();
    m_taps.cancel();
    // The window leaves full screen only if this player's state says it is in it.
    if (m_state->fullscreen && m_services.window)
        setFullScreenQuietly(m_services.window, false);
    // Nothing of the released engines reaches a page that is going.
    disconnect(m_host, nullptr, this, nullptr);
    m_host->releaseEngines();
    qCInfo(lcPlayback) << "live: closed";
}

// --- The page -------------------------------------------------------------------

LivePlayerRoute::LivePlayerRoute(QObject *parent) : QObject(parent) {}

LivePlayerRoute::LivePlayerRoute(core::Scope *scope, PlayerServices services, LiveRequest request, QObject *parent)
    : QObject(parent), m_request(std::move(request)) {
    setUp(scope, std::move(services));
}

LivePlayerRoute::~LivePlayerRoute() {
    // The player goes first, so nothing it does reaches a half-gone route.
    delete m_player;
}

// By now QML has set the properties, so setUp finds the request in place. A route built with a
// scope already has its player and returns here.
void LivePlayerRoute::componentComplete() {
    if (m_player)
        return;
    core::Scope *scope = core::engineScope(qmlEngine(this));
    if (!scope) {
        qCWarning(lcPlayback) << "A live player was created without a scope on its QML engine";
        m_errorMessage = playbackErrorMessage();
        Q_EMIT viewChanged();
        return;
    }
    setUp(scope, scope->read(playerServicesProvider));
}

// Once there is a player, the watch is bound to the first event's id, so a later request is not
// taken over. The signal is sent either way.
void LivePlayerRoute::setRequest(const LiveRequest &request) {
    if (m_request == request)
        return;
    if (m_player)
        qCWarning(lcPlayback) << "A live player's request changed after it opened; it keeps the first";
    else
        m_request = request;
    Q_EMIT requestChanged();
}

void LivePlayerRoute::setUp(core::Scope *scope, PlayerServices services) {
    m_scope = scope;
    m_player = new LivePlayer(std::move(services), this);
    Q_EMIT playerChanged();
    const QString id = m_request.eventId();
    m_eventWatch = m_scope->watch(catalog::liveEventProvider(id), [this] { rebuild(); });
    m_preferenceWatch = m_scope->watch(playerPreferenceProvider, [this] { rebuild(); });
    // Handles the values that are there already; the page has heard of the player by then.
    rebuild();
}

// Both values are read again on each call, so it does not matter which watch brought it here.
void LivePlayerRoute::rebuild() {
    const auto lookup = m_scope->read(catalog::liveEventProvider(m_request.eventId()));
    const auto preferences = m_scope->read(playerPreferenceProvider);
    // Until the stored preference is read, the player waits.
    if (preferences->isLoading())
        return;
    LiveRouteView view = liveRouteView(lookup, m_request.event, m_request.feed, preferences->preference());
    // Comparing with the last message means that the same error, reported twice, stops the player
    // just once. When the error is gone the message becomes empty, the page is told, and the
    // arguments below restart the suspended player.
    if (view.errorMessage != m_errorMessage) {
        m_errorMessage = view.errorMessage;
        if (!m_errorMessage.isEmpty()) {
            qCWarning(lcPlayback).noquote() << "live: the event could not be loaded:" << core::loggable(m_errorMessage);
            // Stopped, not closed: a later lookup that succeeds starts it again.
            m_player->suspend();
        }
        Q_EMIT viewChanged();
    }
    // A view without a player leaves the arguments and the running stream as they are.
    if (view.player)
        m_player->setArguments(std::move(*view.player));
}

} // namespace kivo::playback
