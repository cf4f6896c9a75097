/*
 * Runs one player page: it resolves a title to a stream, has the EngineHost play it, and turns
 * engine signals and viewer input into one immutable state object. State changes pass through
 * update(), which replaces that object and emits only the signals the change calls for. setUp()
 * must have run before start() does anything. A start is a coroutine tied to the m_starts counter,
 * so closing or starting again makes an older one stop at its next check. The place reached is
 * tracked apart from the shown position, and close() uses it to write the resume entry.
 */
#include "playback/OnDemandPlayer.h"

#include "core/AsyncValue.h"
#include "core/EngineScope.h"
#include "core/Log.h"
#include "net/ApiException.h"
#include "platform/WindowManager.h"
#include "playback/Log.h"
#include "playback/MprisSession.h"
#include "playback/PlaybackProviders.h"
#include "playback/PlayerRules.h"
#include "playback/PlayerWindow.h"

#include <QCoreApplication>
#include <QQmlEngine>

namespace kivo::playback {

QString fallbackNotice() {
    return QCoreApplication::translate("OnDemandPlayer", "Default player restored for this session.");
}

namespace {

// What the viewer reads when a start fails: the service's message, or the
// fixed text for anything else.
QString startFailureMessage(const std::exception_ptr &error) {
    // An exception_ptr gives no access to its type, so it is rethrown here and sorted by the
    // handlers.
    try {
        std::rethrow_exception(error);
    } catch (const net::ApiException &api) {
        return api.message();
    } catch (...) {
        return playbackErrorMessage();
    }
}

bool isServiceError(const std::exception_ptr &error) {
    try {
        std::rethrow_exception(error);
    } catch (const net::ApiException &) {
        return true;
    } catch (...) {
        return false;
    }
}

// A failure for the log: a service error by its status and message only (its
// body may hold a stream description).
QString failureForLog(const std::exception_ptr &error) {
    try {
        std::rethrow_exception(error);
    } catch (const net::ApiException &api) {
        return QStringLiteral("service error %1: %2")
            .arg(api.statusCode() ? QString::number(*api.statusCode()) : QStringLiteral("-"),
                 core::loggable(api.message()));
    } catch (...) {
        return core::loggable(error);
    }
}

} // namespace

OnDemandPlayer::OnDemandPlayer(QObject *parent)
    : QObject(parent), m_state(std::make_shared<const OnDemandPlayerState>()) {
    // The next-episode helper has to exist before useClock() runs, which hands it the clock. Its
    // hooks lead back into this player: play the next episode, leave, or pause.
    m_upNext = new UpNext(systemPlayerClock(),
                          UpNext::Hooks{[this](const PlayerRequest &next) { playNextEpisode(next); },
                                        [this] { leave(); }, [this] { pause(); }},
                          this);
    useClock(systemPlayerClock());
}

// Makes both timers and the tap sorter from the given clock. The constructor calls it with the
// system clock, so these members are set even if setUp() never runs; setUp() calls it again when
// the services bring their own clock.
void OnDemandPlayer::useClock(std::shared_ptr<PlayerClock> clock) {
    m_clock = std::move(clock);
    m_autoHide = m_clock->alarm();
    m_seekLabelTimer = m_clock->alarm();
    m_taps = std::make_unique<TapSorter>(
        m_clock, [this] { toggleControls(); }, [this] { togglePlayPause(); });
    m_upNext->setClock(m_clock);
}

// For creation from C++: setUp() runs here and sets m_ready, so componentComplete() would not look
// for services on a QML engine. The request is stored first, so it is in place when setUp() emits
// stateChanged.
OnDemandPlayer::OnDemandPlayer(PlayerServices services, PlayerRequest request, QObject *parent)
    : OnDemandPlayer(parent) {
    m_request = std::move(request);
    setUp(std::move(services));
}

// Harmless after an explicit close(), which returns at once the second time.
OnDemandPlayer::~OnDemandPlayer() { close(); }

void OnDemandPlayer::componentComplete() {
    // Still false when QML created the player; the services then come from the scope on its
    // engine. Without a scope the error is shown and m_ready stays false, so a later start() does
    // nothing.
    if (!m_ready) {
        core::Scope *scope = core::engineScope(qmlEngine(this));
        if (!scope) {
            qCWarning(lcPlayback) << "A player was created without a scope on its QML engine";
            update([](auto &s) {
                s.loading = false;
                s.errorMessage = playbackErrorMessage();
            });
            return;
        }
        setUp(scope->read(playerServicesProvider));
    }
    if (m_autoStart)
        start();
}

// Takes the services and builds the host, the track chooser and, if wanted, the session bus
// object. The clock is settled before the host receives it, and the host exists before the chooser
// that works on it.
void OnDemandPlayer::setUp(PlayerServices services) {
    m_services = std::move(services);
    m_ready = true;
    if (m_services.clock)
        useClock(m_services.clock);
    m_upNext->setLookup(m_services.seasonEpisodes);
    m_host = new EngineHost(m_services.engines, m_services.wakeLock, this);
    m_host->setClock(m_clock);
    m_host->setRuntimeFallback(true);
    // The surface may have been set before there was a host; setSurface() could only store it
    // then.
    m_host->setSurface(m_surface);
    m_tracks = new TrackChooser(m_host, this);
    Q_EMIT stateChanged();

    EngineHost *host = m_host;
    connect(host, &EngineHost::positionChanged, this, &OnDemandPlayer::onPosition);
    // The first frame drawn on screen (the journeys wait for it).
    connect(host, &EngineHost::firstFrameRendered, this, [] { qCInfo(lcPlayback, "player: picture"); });
    connect(host, &EngineHost::durationChanged, this,
            [this](qint64 ms) { update([ms](auto &s) { s.durationMs = ms; }); });
    // The engine's own report is what counts here. play() and pause() also set isPlaying ahead of
    // it, so the buttons answer at once. Playing again lifts the hold that a pause put on the
    // next-episode helper.
    connect(host, &EngineHost::playingChanged, this, [this](bool playing) {
        update([playing](auto &s) { s.isPlaying = playing; });
        if (playing)
            m_upNext->setHeld(false);
        if (playing && !m_playedOnce) {
            // The journeys and benchmarks wait for this line.
            m_playedOnce = true;
            qCInfo(lcPlayback, "player: playing");
        }
        if (playing)
            scheduleAutoHide();
    });
    // The flag is kept in m_completed because onPosition() passes it along with every later
    // position. Live titles have no resume entry to complete.
    connect(host, &EngineHost::completedChanged, this, [this](bool completed) {
        if (completed && m_services.resume && m_request.arguments.kind != catalog::MediaKind::Live)
            m_services.resume->onPlaybackCompleted(m_request.arguments.contentId);
        m_completed = completed;
        m_upNext->onProgress(m_state->positionMs, m_state->durationMs, completed);
    });
    connect(host, &EngineHost::errorOccurred, this, [this](const QString &message) {
        qCWarning(lcPlayback).noquote() << "Playback failed:" << core::loggable(message);
        // The failed engine goes: nothing can set it playing again behind
        // the message, keep the display awake or tell the session bus it
        // plays.
        m_autoHide->stop();
        // Read before the engines are released, so showFailure() can still ask for a notice about
        // this stream.
        const std::optional<PlaybackSource> source = m_host->source();
        m_host->releaseEngines();
        // The returned task is dropped on purpose: a QCoro task starts at once and runs on without
        // its handle. The message and source are taken by value, so they live in the coroutine
        // itself.
        showFailure(playbackErrorMessage(), source);
    });
    connect(host, &EngineHost::fallbackStarted, this, [this] {
        // The built-in engine starts where the mpv-based engine was (or was
        // to start); until it gets there, the place played so far stands.
        m_startTarget = m_host->startPositionMs();
        m_reachedStart = false;
        Q_EMIT noticeRequested(fallbackNotice(), kFallbackNoticeMs);
        update([](auto &s) {
            s.loading = true;
            s.controlsVisible = true;
        });
    });
    connect(host, &EngineHost::fallbackFinished, this, [this](const QString &failure) {
        // An empty text means the built-in engine took over successfully; anything else is the
        // message to show.
        if (!failure.isEmpty()) {
            showFailure(failure, m_host->source());
            return;
        }
        update([](auto &s) {
            s.loading = false;
            s.errorMessage.clear();
        });
        scheduleAutoHide();
    });
    connect(host, &EngineHost::engineChanged, this, [this] {
        // The fit depends on which engine is in use, so a new engine needs it worked out again.
        applyFit();
        Q_EMIT stateChanged(); // busy and overlayShown follow the engine
    });
    connect(host, &EngineHost::aspectRatioChanged, this, &OnDemandPlayer::aspectRatioChanged);

    if (m_services.mediaSession)
        m_mpris = std::make_unique<MprisSession>(this);
}

void OnDemandPlayer::setRequest(const PlayerRequest &request) {
    // An equal request emits nothing, which keeps a repeated QML binding from causing needless
    // updates.
    if (m_request == request)
        return;
    if (m_started)
        qCWarning(lcPlayback) << "A player's request changed after it started; it keeps playing the first";
    m_request = request;
    Q_EMIT requestChanged();
    Q_EMIT stateChanged(); // what shows while loading depends on the source
}

void OnDemandPlayer::setSurface(QQuickItem *surface) {
    if (m_surface == surface)
        return;
    m_surface = surface;
    if (m_host)
        m_host->setSurface(surface);
    Q_EMIT surfaceChanged();
}

// Applies a change to a copy and publishes the copy as the new state; an unchanged copy emits
// nothing. Positions change far more often than the rest, so they have their own signal: going
// from 5000 to 5250 ms alone emits positionChanged but not stateChanged.
void OnDemandPlayer::update(const std::function<void(OnDemandPlayerState &)> &change) {
    OnDemandPlayerState next = *m_state;
    change(next);
    if (next == *m_state)
        return;
    // Holds the old state alive for the comparisons below, after m_state has moved on.
    const auto previous = m_state;
    m_state = std::make_shared<const OnDemandPlayerState>(std::move(next));
    // The old state with the new positions filled in: if it still differs from the new one,
    // something other than a position changed.
    OnDemandPlayerState withoutPosition = *previous;
    withoutPosition.positionMs = m_state->positionMs;
    withoutPosition.dragPositionMs = m_state->dragPositionMs;
    if (!(withoutPosition == *m_state))
        Q_EMIT stateChanged();
    if (previous->positionMs != m_state->positionMs || previous->dragPositionMs != m_state->dragPositionMs)
        Q_EMIT positionChanged();
}

bool OnDemandPlayer::unlockingShown() const {
    return m_state->loading && showsUnlockingText(m_request.arguments.source);
}

// Also true with loading off when there is neither an engine nor an error, which covers the time
// before the first start.
bool OnDemandPlayer::busy() const {
    return m_state->loading || (m_state->errorMessage.isEmpty() && !(m_host && m_host->hasEngine()));
}

bool OnDemandPlayer::overlayShown() const {
    if (!m_state->controlsVisible || m_state->loading || !m_state->errorMessage.isEmpty() || !m_host ||
        !m_host->hasEngine())
        return false;
    // The built-in engine's overlay waits for a known duration; the mpv-based engine's shows
    // without one.
    return m_host->usingMpvEngine() || m_state->durationMs > 0;
}

QString OnDemandPlayer::positionText() const { return formatPlaybackTime(displayPositionMs()); }
QString OnDemandPlayer::durationText() const { return formatPlaybackTime(m_state->durationMs); }

// Until there is a host, 16:9 stands in for the picture's shape.
qreal OnDemandPlayer::aspectRatio() const { return m_host ? m_host->aspectRatio() : 16.0 / 9.0; }
bool OnDemandPlayer::usingMpvEngine() const { return m_host && m_host->usingMpvEngine(); }

// The shown position follows each report, but m_playedMs starts following only once the requested
// start has been reached. Otherwise the first reports of a title resumed far in could replace its
// resume entry with a place near the beginning.
void OnDemandPlayer::onPosition(qint64 ms) {
    if (!m_reachedStart && reachesStart(ms, m_startTarget, m_state->durationMs))
        m_reachedStart = true;
    if (m_reachedStart) {
        m_playedMs = ms;
        if (!m_positionLogged && ms > 0) {
            // The journeys read where playback really began.
            m_positionLogged = true;
            qCInfo(lcPlayback, "player: first position %lld ms", static_cast<long long>(ms));
        }
    }
    update([ms](auto &s) { s.positionMs = ms; });
    m_upNext->onProgress(ms, m_state->durationMs, m_completed);
}

void OnDemandPlayer::start() { startAsync(); }

// Resolves the stream, reads the player preference and starts the engine, in that order. A failure
// in any of the three ends in showFailure().
QCoro::Task<> OnDemandPlayer::startAsync() {
    if (!m_ready || m_closed)
        co_return;
    m_started = true;
    // Advanced before the guard below is made, so that guard belongs to this start and those of
    // earlier starts no longer hold.
    m_starts.advance();
    m_completed = false;
    m_upNext->begin(m_request);
    const core::LiveGuard current(this, m_starts);
    // Copies, because the members can change while the coroutine is suspended: playNextEpisode()
    // replaces m_request, for one.
    const PlayerServices services = m_services;
    const catalog::PlayerArguments title = m_request.arguments;
    const std::optional<qint64> startAt = effectiveStartPosition(m_request.startPositionMs);
    qCInfo(lcPlayback, "player: start at %lld ms", static_cast<long long>(startAt.value_or(0)));
    m_startTarget = startAt;
    m_reachedStart = false;
    EngineHost *host = m_host;
    m_tracks->setMemory(services.trackMemory, trackMemoryKey(title));
    update([](auto &s) {
        s.loading = true;
        s.errorMessage.clear();
    });
    // C++ allows no co_await inside a catch handler, so the exception is kept here and dealt with
    // after the try block.
    std::exception_ptr failure;
    std::optional<PlaybackSource> resolved;
    try {
        resolved = co_await services.resolve(title.source, title.isAdult, title.kind);
        if (!current)
            co_return;
        const PlayerPreference preference = co_await services.preference();
        if (!current)
            co_return;
        co_await host->startEngine(*resolved, preference, startAt);
    } catch (...) {
        failure = std::current_exception();
    }
    // Checked once more for both outcomes: a start that was overtaken may show neither its error
    // nor its success.
    if (!current)
        co_return;
    if (failure) {
        qCWarning(lcPlayback).noquote() << "Playback could not start:" << failureForLog(failure);
        // A service error says why itself; the engines' failures do not.
        co_await showFailure(startFailureMessage(failure),
                             isServiceError(failure) ? std::nullopt : std::move(resolved));
        co_return;
    }
    Q_EMIT focusRequested();
    scheduleAutoHide();
    update([](auto &s) { s.loading = false; });
}

// Shows the message, or the stream notice in its place if the service has one for this source. It
// does not advance m_starts, so a new start or close() during the wait drops the failure instead
// of showing it over the next title.
QCoro::Task<> OnDemandPlayer::showFailure(QString message, std::optional<PlaybackSource> source) {
    const core::LiveGuard current(this, m_starts);
    if (source && m_services.streamNotice) {
        const std::optional<QString> notice = co_await m_services.streamNotice(*source);
        if (!current)
            co_return;
        if (notice)
            message = *notice;
    }
    update([&message](auto &s) {
        s.loading = false;
        s.errorMessage = message;
        s.isPlaying = false;
    });
}

// Asks the engine, not the state, whether it is playing. Pausing keeps the controls up by stopping
// the hide timer, and holds the next-episode helper until playback resumes.
void OnDemandPlayer::togglePlayPause() {
    PlaybackEngine *engine = m_host ? m_host->engine() : nullptr;
    if (!engine)
        return;
    if (engine->isPlaying()) {
        m_host->pause();
        m_upNext->setHeld(true);
        update([](auto &s) {
            s.isPlaying = false;
            s.controlsVisible = true;
        });
        m_autoHide->stop();
    } else {
        m_host->play();
        scheduleAutoHide();
        update([](auto &s) { s.isPlaying = true; });
    }
}

// Unlike togglePlayPause(), safe to repeat: while already playing it only restarts the hide timer.
void OnDemandPlayer::play() {
    PlaybackEngine *engine = m_host ? m_host->engine() : nullptr;
    if (!engine)
        return;
    if (!engine->isPlaying()) {
        m_host->play();
        update([](auto &s) { s.isPlaying = true; });
    }
    scheduleAutoHide();
}

void OnDemandPlayer::pause() {
    PlaybackEngine *engine = m_host ? m_host->engine() : nullptr;
    if (!engine)
        return;
    if (engine->isPlaying()) {
        m_host->pause();
        m_upNext->setHeld(true);
        update([](auto &s) { s.isPlaying = false; });
    }
    // The controls stay until something schedules their hiding again.
    m_autoHide->stop();
    update([](auto &s) { s.controlsVisible = true; });
}

// Does nothing until the duration is known, since the target is bounded by it. Seeking while
// paused also resumes playback, hence isPlaying is set to true in either case.
void OnDemandPlayer::seekTo(double positionMs) {
    PlaybackEngine *engine = m_host ? m_host->engine() : nullptr;
    if (!engine || m_state->durationMs <= 0)
        return;
    const qint64 target = clampToDuration(qint64(positionMs), m_state->durationMs);
    m_host->seek(target);
    const bool wasPaused = !engine->isPlaying();
    if (wasPaused)
        m_host->play();
    // A seek made before the start position was reached does not yet count as played, so it cannot
    // change the resume entry by itself.
    if (m_reachedStart)
        m_playedMs = target;
    update([target](auto &s) {
        s.positionMs = target;
        s.isPlaying = true;
    });
    if (m_mpris)
        m_mpris->seeked(target);
}

void OnDemandPlayer::seekBy(double deltaMs) {
    if (!m_host || !m_host->engine())
        return;
    // Read before seekTo(), which sets the state's position to the target; read afterwards, the
    // change on the label would come out as 0.
    const qint64 current = m_state->positionMs;
    const auto target = relativeSeekTarget(current, m_state->durationMs, qint64(deltaMs));
    if (!target)
        return;
    seekTo(double(*target));
    // Shows the distance really moved rather than the one asked for: from 4000 ms to a target of 0
    // the label gets -4000, even if the step was longer.
    showSeekLabel(*target - current, *target);
    update([](auto &s) { s.controlsVisible = true; });
    scheduleAutoHide();
}

void OnDemandPlayer::showSeekLabel(qint64 changeMs, qint64 targetMs) {
    // Stopped first, so the timer of an earlier seek cannot clear the new label too soon.
    m_seekLabelTimer->stop();
    const QString label = seekLabelText(changeMs, targetMs);
    update([&label](auto &s) { s.seekLabel = label; });
    if (label.isEmpty())
        return;
    const QPointer<OnDemandPlayer> self(this);
    m_seekLabelTimer->start(kSeekLabelMs, [self] {
        if (self)
            self->update([](auto &s) { s.seekLabel.clear(); });
    });
}

// The state changes first because applyFit() reads fullscreen from it.
void OnDemandPlayer::toggleFullscreen() {
    const bool on = !m_state->fullscreen;
    update([on](auto &s) {
        s.fullscreen = on;
        s.controlsVisible = true;
    });
    if (m_services.window)
        setFullScreenQuietly(m_services.window, on);
    applyFit();
    scheduleAutoHide();
}

void OnDemandPlayer::applyFit() {
    if (m_host)
        m_host->setFit(pictureFit(m_host->engineInUse(), m_state->fullscreen));
}

void OnDemandPlayer::toggleControls() {
    const bool shown = !m_state->controlsVisible;
    update([shown](auto &s) { s.controlsVisible = shown; });
    if (shown) {
        scheduleAutoHide();
    } else {
        m_autoHide->stop();
        // With the controls gone, focus has to go back to the page so that keys keep arriving.
        Q_EMIT focusRequested();
    }
}

void OnDemandPlayer::tap() {
    m_upNext->noteViewer();
    // The sorter decides which callback from useClock() a tap leads to: toggling the controls or
    // toggling playback.
    if (!m_closed)
        m_taps->tap();
}

void OnDemandPlayer::revealControls() {
    update([](auto &s) { s.controlsVisible = true; });
    scheduleAutoHide();
}

// Restarts the countdown, so each call gives the controls a full kAutoHideMs from now. Without an
// engine nothing is scheduled and the controls stay as they are.
void OnDemandPlayer::scheduleAutoHide() {
    m_autoHide->stop();
    if (!m_host || !m_host->engine() || m_closed)
        return;
    const QPointer<OnDemandPlayer> self(this);
    m_autoHide->start(kAutoHideMs, [self] {
        if (self)
            self->onAutoHide();
    });
}

void OnDemandPlayer::onAutoHide() {
    // Judged when the timer fires, as playback or dragging may have changed since it was set. A
    // refusal schedules nothing new; the controls then stay until another call to
    // scheduleAutoHide().
    PlaybackEngine *engine = m_host ? m_host->engine() : nullptr;
    // Paused, the controls stay; a drag in progress keeps them too.
    if (!engine || !engine->isPlaying() || m_state->dragging)
        return;
    update([](auto &s) { s.controlsVisible = false; });
    Q_EMIT focusRequested();
}

// The drag starts from the current position, so the handle does not jump. Playback goes on and
// keeps updating positionMs meanwhile; the engine is not asked to seek until endDrag().
void OnDemandPlayer::beginDrag() {
    m_upNext->noteViewer();
    m_autoHide->stop();
    const qint64 at = m_state->positionMs;
    update([at](auto &s) {
        s.controlsVisible = true;
        s.dragging = true;
        s.dragPositionMs = at;
    });
}

void OnDemandPlayer::dragTo(double positionMs) {
    const qint64 at = clampToDuration(qint64(positionMs), m_state->durationMs);
    update([at](auto &s) {
        s.dragging = true;
        s.dragPositionMs = at;
    });
}

void OnDemandPlayer::endDrag(double positionMs) {
    // Cleared before the timer is set again, because onAutoHide() leaves the controls up while a
    // drag is on.
    update([](auto &s) { s.dragging = false; });
    seekTo(positionMs);
    scheduleAutoHide();
}

// Returns whether the key was used. It is false for keys without an action, and for the track key
// when there are no tracks to choose from. Each key counts as a sign of the viewer, used or not.
bool OnDemandPlayer::handleKey(int key) {
    m_upNext->noteViewer();
    switch (playerKeyAction(key)) {
    case PlayerKeyAction::None:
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
    case PlayerKeyAction::SeekBack:
        seekBy(double(-kSeekStepMs));
        break;
    case PlayerKeyAction::SeekForward:
        seekBy(double(kSeekStepMs));
        break;
    case PlayerKeyAction::ShowControls:
        revealControls();
        break;
    case PlayerKeyAction::Leave:
        leave();
        break;
    case PlayerKeyAction::ChooseTracks:
        if (!m_tracks || !m_tracks->available())
            return false;
        Q_EMIT trackChooserRequested();
        break;
    }
    return true;
}

// Only asks to leave. Playback is not stopped here; that happens in close(), at the latest from
// the destructor.
void OnDemandPlayer::leave() { Q_EMIT leaveRequested(); }

void OnDemandPlayer::playNextEpisode(const PlayerRequest &next) {
    if (m_closed)
        return;
    // The episode is over for the viewer: its resume entry goes (another
    // title's stays); the next one's is written when it closes.
    if (m_services.resume)
        m_services.resume->onPlaybackCompleted(m_request.arguments.contentId);
    // Replaced only after the call above, which needs the finished episode's content id.
    m_request = next;
    // Left in place, the old episode's position would be saved under the new title if the viewer
    // closed before it began to play.
    m_playedMs.reset();
    m_playedOnce = false;
    m_positionLogged = false;
    m_autoHide->stop();
    m_seekLabelTimer->stop();
    // Everything goes back to its defaults except fullscreen, because the window itself stays as
    // it is between episodes.
    update([](auto &s) {
        const bool fullscreen = s.fullscreen;
        s = OnDemandPlayerState();
        s.fullscreen = fullscreen;
    });
    Q_EMIT requestChanged();
    start();
}

// Ends the player for good: once m_closed is set, start(), tap(), scheduleAutoHide() and
// playNextEpisode() do nothing.
void OnDemandPlayer::close() {
    if (m_closed)
        return;
    m_closed = true;
    // Makes a start or failure message still waiting on an answer give up when it resumes.
    m_starts.advance();
    // The resume entry: saved or cleared after the page has gone, without
    // waiting; failures are logged there. A player that never played from
    // its start (the stream did not resolve, or the viewer left before the
    // start position was reached) leaves it as it was; so does live.
    const bool live = m_request.arguments.kind == catalog::MediaKind::Live;
    if (m_started && m_services.resume && !live) {
        // Empty if the start position was never reached, which is different from having played to
        // 0 ms.
        if (m_playedMs)
            m_services.resume->onPlayerClosed(m_request.arguments, double(*m_playedMs), double(m_state->durationMs));
        else
            qCInfo(lcPlayback) << "player: closed before playback began; the resume entry stays";
    }
    m_upNext->stop();
    m_autoHide->stop();
    m_seekLabelTimer->stop();
    m_taps->cancel();
    // The window is shared with the rest of the app, so full screen is undone only if this
    // player's state has it on.
    if (m_state->fullscreen && m_services.window)
        setFullScreenQuietly(m_services.window, false);
    m_mpris.reset();
    if (m_host) {
        // Nothing of the released engines reaches a page that is going.
        disconnect(m_host, nullptr, this, nullptr);
        m_host->releaseEngines();
    }
}

} // namespace kivo::playback
