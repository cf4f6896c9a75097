/*
 * Runs one playback engine at a time, passes its signals on, and moves playback from the mpv-based
 * engine to the built-in one when the former fails. startEngine chooses and opens an engine;
 * attach connects its signals, which count only while isCurrent holds. Alarms watch for a missing
 * picture, long buffering and a position that stands still, and lead to a fallback or to
 * streamStalled. Starts are coroutines, so each holds a guard on m_starts and tests it after
 * waiting; releaseEngines advances that counter, which makes older starts give up.
 */
#include "playback/EngineHost.h"
#include "core/Log.h"

#include "core/AsyncValue.h"
#include "core/LiveGuard.h"
#include "playback/EngineModule.h"
#include "playback/Log.h"

#include <QCoreApplication>
#include <QDebug>

namespace kivo::playback {

using playback::PlayerPreference;

QString playbackErrorMessage() {
    return QCoreApplication::translate("Player", "Playback error. Please try again later.");
}

// A source with DRM goes to the built-in engine whatever the preference says.
PlayerPreference chooseEngine(PlayerPreference preference, const PlaybackSource &source) {
    if (preference == PlayerPreference::MpvEngine && !source.drm)
        return PlayerPreference::MpvEngine;
    return PlayerPreference::BuiltInEngine;
}

EngineHost::EngineFactory realEngineFactory() {
    return [](PlayerPreference kind) -> std::unique_ptr<PlaybackEngine> { return engineModule(kind).create(); };
}

EngineHost::EngineHost(std::shared_ptr<platform::WakeLock> wakeLock, QObject *parent)
    : EngineHost(realEngineFactory(), std::move(wakeLock), parent) {}

EngineHost::EngineHost(EngineFactory factory, std::shared_ptr<platform::WakeLock> wakeLock, QObject *parent)
    : QObject(parent), m_factory(std::move(factory)), m_clock(systemPlayerClock()), m_watchdog(m_clock->alarm()),
      m_progress(m_clock->alarm()), m_wakeLock(std::move(wakeLock)) {
    m_failMpvAtFirstPosition = !qEnvironmentVariableIsEmpty(kFailMpvAtFirstPositionVariable);
    if (m_failMpvAtFirstPosition)
        qCWarning(lcPlayback) << "Test switch" << kFailMpvAtFirstPositionVariable
                              << "is set: the mpv-based engine fails at its first position";
}

// The alarms come from the clock, so both are stopped and made anew from the new one. A check that
// was pending is not carried over.
void EngineHost::setClock(std::shared_ptr<PlayerClock> clock) {
    if (!clock)
        return;
    m_watchdog->stop();
    m_progress->stop();
    m_clock = std::move(clock);
    m_watchdog = m_clock->alarm();
    m_progress = m_clock->alarm();
}

// The picture check and the buffering check share this one alarm. The QPointer covers an alarm
// that goes off after the host is gone.
void EngineHost::armWatchdog(int ms, void (EngineHost::*check)()) {
    const QPointer<EngineHost> self(this);
    m_watchdog->start(ms, [self, check] {
        if (self)
            (self.data()->*check)();
    });
}

void EngineHost::stopWatchdog() { m_watchdog->stop(); }

// Runs on each position and playing report, so the alarm goes off only when kLiveWatchdogMs pass
// without one. A paused stream stands still rightly, so the alarm is stopped for it.
void EngineHost::armProgressWatchdog() {
    // Only once the engine reports positions at all (the picture watchdog
    // covers a stream that never starts).
    if (m_watch != Watch::Live || !m_engine || !m_engine->isPlaying() || m_engine->position() <= 0) {
        m_progress->stop();
        return;
    }
    const QPointer<EngineHost> self(this);
    m_progress->start(kLiveWatchdogMs, [self] {
        if (self)
            self->onProgressWatchdog();
    });
}

void EngineHost::onProgressWatchdog() {
    if (!m_engine || !m_engine->isPlaying())
        return;
    qCInfo(lcPlayback) << "The live stream stands still";
    Q_EMIT streamStalled();
}

EngineHost::~EngineHost() { releaseEngines(); }

void EngineHost::setSurface(QQuickItem *surface) {
    if (m_surface == surface)
        return;
    m_surface = surface;
    Q_EMIT surfaceChanged();
}

void EngineHost::setFit(PictureFit fit) {
    m_fit = fit;
    if (m_engine)
        m_engine->setFit(fit);
}

// Only the mpv-based engine is asked for its picture size: 1920 by 800 gives 2.4. The built-in
// engine, or a size not known yet, gives 16:9.
qreal EngineHost::aspectRatio() const {
    constexpr qreal wide = 16.0 / 9.0;
    if (m_inUse != PlayerPreference::MpvEngine || !m_engine)
        return wide;
    const QSize size = m_engine->videoSize();
    if (size.width() > 0 && size.height() > 0)
        return qreal(size.width()) / size.height();
    return wide;
}

void EngineHost::play() {
    if (m_engine)
        m_engine->play();
}

void EngineHost::pause() {
    if (m_engine)
        m_engine->pause();
}

void EngineHost::seek(qint64 positionMs) {
    if (m_engine)
        m_engine->seek(positionMs);
}

// Throwing on a null engine lets startEngine treat it like a failed open and go on to the built-in
// engine.
std::unique_ptr<PlaybackEngine> EngineHost::createEngine(PlayerPreference kind) {
    auto engine = m_factory(kind);
    if (!engine)
        throw EngineStartError("No engine could be created");
    return engine;
}

// Signals of an engine that was replaced are ignored. The kind is compared too, so setInUse has to
// come before attach, or the new engine's first signals would be dropped.
bool EngineHost::isCurrent(PlaybackEngine::Id id) const {
    return m_engine && m_engine->id() == id && m_engine->kind() == m_inUse;
}

// Connects before open() is called, so no early signal is missed. Callers drop the previous engine
// first: assigning over it would delete it at once, not from the event loop as dropEngine does.
void EngineHost::attach(std::unique_ptr<PlaybackEngine> engine) {
    PlaybackEngine *e = engine.get();
    m_engine = std::move(engine);
    using E = PlaybackEngine;
    connect(e, &E::playingChanged, this, [this](E::Id id, bool v) {
        if (!isCurrent(id))
            return;
        updateWakeLock();
        armProgressWatchdog();
        Q_EMIT playingChanged(v);
    });
    connect(e, &E::positionChanged, this, [this](E::Id id, qint64 v) {
        if (!isCurrent(id))
            return;
        // Comes before the position is recorded, so the fallback goes on from the start position.
        // The return matters: by then this engine has been dropped.
        if (m_failMpvAtFirstPosition && m_watch == Watch::OnDemand && m_inUse == PlayerPreference::MpvEngine &&
            !m_reportedPositionMs) {
            qCInfo(lcPlayback) << "mpv-based engine failed by the test switch, switching to the built-in engine";
            fallBackToBuiltIn();
            return;
        }
        m_reportedPositionMs = v;
        armProgressWatchdog();
        Q_EMIT positionChanged(v);
    });
    connect(e, &E::durationChanged, this, [this](E::Id id, qint64 v) {
        if (isCurrent(id))
            Q_EMIT durationChanged(v);
    });
    connect(e, &E::completedChanged, this, [this](E::Id id, bool v) {
        if (isCurrent(id))
            Q_EMIT completedChanged(v);
    });
    connect(e, &E::bufferingChanged, this, [this](E::Id id, bool v) {
        if (!isCurrent(id))
            return;
        // Each buffering report restarts the live watchdog's 15 seconds.
        if (v && m_watch == Watch::Live) {
            // A report that buffering has ended does not stop the alarm; onBufferingWatchdog asks
            // the engine again and does nothing if it is no longer buffering.
            m_watchedEngine = id;
            armWatchdog(kLiveWatchdogMs, &EngineHost::onBufferingWatchdog);
        }
        Q_EMIT bufferingChanged(v);
    });
    connect(e, &E::firstFrameRendered, this, [this](E::Id id) {
        if (isCurrent(id))
            Q_EMIT firstFrameRendered();
    });
    connect(e, &E::tracksChanged, this, [this](E::Id id) {
        if (isCurrent(id))
            Q_EMIT tracksChanged();
    });
    connect(e, &E::videoSizeChanged, this, [this](E::Id id, QSize size) {
        if (!isCurrent(id))
            return;
        // A known width means there is a picture, so the picture check is no longer needed.
        // m_watchedEngine is 0 until an engine is being watched.
        if (size.width() > 0 && id == m_watchedEngine)
            stopWatchdog();
        Q_EMIT videoSizeChanged(size);
        Q_EMIT aspectRatioChanged();
    });
    connect(e, &E::errorOccurred, this, [this](E::Id id, const QString &message) {
        if (!isCurrent(id))
            return;
        // Only on-demand playback on the mpv-based engine falls back by itself; in the other cases
        // the error goes to the listeners.
        if (m_watch == Watch::OnDemand && m_inUse == PlayerPreference::MpvEngine) {
            qCInfo(lcPlayback).noquote() << "mpv-based engine failed, switching to the built-in engine:"
                                         << core::loggable(message);
            fallBackToBuiltIn();
            return;
        }
        Q_EMIT errorOccurred(message);
    });
    updateWakeLock();
    Q_EMIT engineChanged();
    Q_EMIT aspectRatioChanged();
}

void EngineHost::updateWakeLock() { m_wakeLock.want(m_engine && !m_engine->isReleased() && m_engine->isPlaying()); }

// Clears all state tied to the engine, including the reported position, so a caller that needs the
// position must read it first. Without an engine it only stops the alarms and resets these fields.
void EngineHost::dropEngine() {
    stopWatchdog();
    m_progress->stop();
    m_watchedEngine = 0;
    m_reportedPositionMs.reset();
    if (!m_engine)
        return;
    PlaybackEngine *engine = m_engine.release();
    // Disconnecting before release() keeps signals sent during the release from coming back into
    // the host.
    disconnect(engine, nullptr, this, nullptr);
    engine->release();
    // Possibly inside one of its own signals: delete it from the event loop.
    engine->deleteLater();
    updateWakeLock();
    Q_EMIT engineChanged();
    Q_EMIT aspectRatioChanged();
}

// The counter advances before the engine goes: a start waiting in open() may resume because of the
// release, and must then find itself superseded.
void EngineHost::releaseEngines() {
    m_starts.advance();
    dropEngine();
}

void EngineHost::setInUse(PlayerPreference kind) {
    if (m_inUse == kind)
        return;
    m_inUse = kind;
    Q_EMIT engineChanged();
    Q_EMIT aspectRatioChanged();
}

void EngineHost::setFallbackInProgress(bool on) {
    if (m_fallbackInProgress == on)
        return;
    m_fallbackInProgress = on;
    Q_EMIT fallbackInProgressChanged();
}

// The source is taken by value because the coroutine can outlive the caller's object.
QCoro::Task<> EngineHost::startEngine(PlaybackSource source, PlayerPreference preference,
                                      std::optional<qint64> startPositionMs) {
    releaseEngines();
    setFallbackInProgress(false);
    // Taken after releaseEngines, which advances the counter; taken earlier, this start would
    // count as superseded at once.
    const core::LiveGuard current(this, m_starts);
    m_source = source;
    // Zero or a negative position means no start position, so a later fallback does not treat it
    // as one.
    m_startPositionMs = startPositionMs && *startPositionMs > 0 ? startPositionMs : std::nullopt;
    const PlayerPreference chosen = chooseEngine(preference, source);
    qCInfo(lcPlayback).noquote() << "player engine:" << playerPreferenceId(chosen);
    setInUse(chosen);

    if (chosen == PlayerPreference::MpvEngine) {
        try {
            attach(createEngine(PlayerPreference::MpvEngine));
            PlaybackEngine *engine = m_engine.get();
            co_await engine->open(EngineMedia::fromSource(source, m_fit, startPositionMs), m_surface);
            if (!current)
                co_return;
            if (m_watch != Watch::None) {
                m_watchedEngine = engine->id();
                // The size may already have arrived while open() was running; the alarm is then
                // not needed, and no later signal might stop it.
                if (engine->videoSize().width() <= 0)
                    armWatchdog(m_watch == Watch::Live ? kLiveWatchdogMs : m_pictureWatchdogMs,
                                &EngineHost::onPictureWatchdog);
            }
            co_return;
        } catch (const std::exception &error) {
            if (!current)
                co_return;
            qCInfo(lcPlayback).noquote() << "mpv-based engine could not start, using the built-in engine:"
                                         << core::loggable(QString::fromUtf8(error.what()));
        }
        // dropEngine and not releaseEngines, which would advance the counter and make this start's
        // own guard fail. This stands after the handler because co_await is not allowed inside
        // one.
        dropEngine();
        qCInfo(lcPlayback).noquote() << "player engine:" << playerPreferenceId(PlayerPreference::BuiltInEngine);
        setInUse(PlayerPreference::BuiltInEngine);
    }
    co_await startBuiltIn(std::move(source), startPositionMs, current);
}

QCoro::Task<> EngineHost::startBuiltIn(PlaybackSource source, std::optional<qint64> startPositionMs,
                                       core::LiveGuard<EngineHost> current) {
    // Outside the try block: if no engine can be made, nothing is attached yet and the exception
    // goes straight to the caller.
    attach(createEngine(PlayerPreference::BuiltInEngine));
    PlaybackEngine *engine = m_engine.get();
    try {
        co_await engine->open(EngineMedia::fromSource(source, m_fit, startPositionMs), m_surface);
    } catch (...) {
        // A later start or a release took over: nobody wants this start, so
        // its failure (usually the release itself) is no error.
        if (!current) {
            qCDebug(lcPlayback) << "A superseded start of the built-in engine ended";
            co_return;
        }
        dropEngine();
        throw;
    }
}

// The engine may have changed since the alarm was set, so its identity is checked again. One
// dimension of at least 1 is enough to count as a picture. A live stream is only reported as
// stalled and keeps its engine; on-demand playback changes engines.
void EngineHost::onPictureWatchdog() {
    if (!m_engine || m_inUse != PlayerPreference::MpvEngine || m_engine->id() != m_watchedEngine)
        return;
    const QSize size = m_engine->videoSize();
    if (size.width() >= 1 || size.height() >= 1)
        return;
    if (m_watch == Watch::Live) {
        qCInfo(lcPlayback) << "The live stream shows no picture";
        Q_EMIT streamStalled();
        return;
    }
    qCInfo(lcPlayback) << "mpv-based engine shows no picture, switching to the built-in engine";
    fallBackToBuiltIn();
}

void EngineHost::onBufferingWatchdog() {
    if (!m_engine || m_engine->id() != m_watchedEngine || !m_engine->isBuffering())
        return;
    qCInfo(lcPlayback) << "The live stream is still buffering";
    Q_EMIT streamStalled();
}

// An engine error and the picture alarm can both ask for a fallback; the flag lets only the first
// through. Callers do not wait for the task: the outcome arrives as fallbackFinished.
QCoro::Task<> EngineHost::fallBackToBuiltIn() {
    if (m_fallbackInProgress || !m_source)
        co_return;
    const core::LiveGuard alive(this);
    // Where the mpv-based engine got to: the built-in engine goes on from there
    // (from the start position when it reported no position yet). A live
    // stream has no place to keep: it goes on at the live edge.
    std::optional<qint64> resumeAt;
    if (!m_source->isLive)
        resumeAt = m_reportedPositionMs && *m_reportedPositionMs > 0 ? m_reportedPositionMs : m_startPositionMs;
    m_startPositionMs = resumeAt;
    qCInfo(lcPlayback, "player engine: builtin (fallback at %lld ms)", static_cast<long long>(resumeAt.value_or(0)));
    setFallbackInProgress(true);
    Q_EMIT fallbackStarted();
    // A listener of fallbackStarted may have destroyed the host, so no member may be touched
    // before this test.
    if (!alive)
        co_return;
    releaseEngines();
    const core::LiveGuard current(this, m_starts);
    setInUse(PlayerPreference::BuiltInEngine);
    QString failure;
    try {
        // The source is passed as a copy, so a later start that replaces m_source does not disturb
        // this one.
        co_await startBuiltIn(*m_source, resumeAt, current);
    } catch (const std::exception &error) {
        qCWarning(lcPlayback).noquote() << "The built-in engine could not start after a fallback:"
                                        << core::loggable(QString::fromUtf8(error.what()));
        failure = playbackErrorMessage();
    } catch (...) {
        qCWarning(lcPlayback) << "Engine start failed:" << core::loggable(std::current_exception());
        failure = playbackErrorMessage();
    }
    // A start or release meanwhile took over; it also cleared the flag.
    if (!current)
        co_return;
    // The flag is cleared before the signal, so listeners see the finished state. An empty text
    // means that the built-in engine started.
    setFallbackInProgress(false);
    Q_EMIT fallbackFinished(failure);
}

} // namespace kivo::playback
