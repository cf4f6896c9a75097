/*
 * Keeps the playback state that engines report and turns each real change into a signal. The
 * setters ignore calls after release and values already held, and store the new value before
 * emitting, so a listener that reads back sees it. Signals carry the engine's id, which lets a
 * listener tell a replaced engine from the current one. A start can be awaited through a one-shot
 * gate that ends in success, failure or timeout, the last two as EngineStartError.
 */
#include "playback/PlaybackEngine.h"

#include <QCoro/QCoroSignal>
#include <QQuickItem>
#include <QQuickWindow>

#include <algorithm>
#include <atomic>

namespace kivo::playback {
namespace {
std::atomic<PlaybackEngine::Id> g_nextId{1};
}

EngineMedia EngineMedia::fromSource(const PlaybackSource &source, PictureFit fit,
                                    std::optional<qint64> startPositionMs) {
    EngineMedia media;
    media.url = source.url;
    if (!source.headers.isEmpty())
        media.headers = source.headers;
    // A start of zero, a negative one or none leaves the field at its default.
    if (startPositionMs && *startPositionMs > 0)
        media.startPositionMs = startPositionMs;
    media.isLive = source.isLive;
    media.fit = fit;
    media.drm = engineDrmSetting(source.drm);
    return media;
}

PlaybackEngine::PlaybackEngine(QObject *parent) : QObject(parent), m_id(g_nextId++) {}

PlaybackEngine::~PlaybackEngine() = default;

void PlaybackEngine::setPlaying(bool playing) {
    if (m_released || m_playing == playing)
        return;
    m_playing = playing;
    Q_EMIT playingChanged(m_id, playing);
}

void PlaybackEngine::setPosition(qint64 positionMs) {
    // Clamping comes before the comparison, so repeated overshoots emit once: with a duration of
    // 60000, reports of 60500 and 61000 both become 60000. While the duration is 0 (unknown), only
    // the lower bound applies.
    positionMs = std::max<qint64>(0, positionMs);
    if (m_duration > 0)
        positionMs = std::min(positionMs, m_duration);
    if (m_released || m_position == positionMs)
        return;
    m_position = positionMs;
    Q_EMIT positionChanged(m_id, positionMs);
}

void PlaybackEngine::setDuration(qint64 durationMs) {
    durationMs = std::max<qint64>(0, durationMs);
    if (m_released || m_duration == durationMs)
        return;
    m_duration = durationMs;
    Q_EMIT durationChanged(m_id, durationMs);
    // A shorter duration pulls the position back: at 50000, a new duration of 40000 moves it to
    // 40000. m_duration must already be set, since setPosition clamps against it.
    if (m_duration > 0 && m_position > m_duration)
        setPosition(m_duration);
}

void PlaybackEngine::setCompleted(bool completed) {
    if (m_released || m_completed == completed)
        return;
    m_completed = completed;
    Q_EMIT completedChanged(m_id, completed);
}

void PlaybackEngine::setBuffering(bool buffering) {
    if (m_released || m_buffering == buffering)
        return;
    m_buffering = buffering;
    Q_EMIT bufferingChanged(m_id, buffering);
}

void PlaybackEngine::setVideoSize(QSize size) {
    if (m_released || m_videoSize == size)
        return;
    m_videoSize = size;
    Q_EMIT videoSizeChanged(m_id, size);
}

void PlaybackEngine::setTracks(QList<MediaTrack> tracks) {
    if (m_released || m_tracks == tracks)
        return;
    m_tracks = std::move(tracks);
    Q_EMIT tracksChanged(m_id);
}

void PlaybackEngine::reportError(const QString &message) {
    if (m_released)
        return;
    Q_EMIT errorOccurred(m_id, message);
}

void PlaybackEngine::noteFrameReady(QQuickItem *view) {
    // A view without a window returns before m_frameAwaited is set, so a later call can still arm
    // the wait.
    if (m_released || m_frameRendered || m_frameAwaited || !view || !view->window())
        return;
    m_frameAwaited = true;
    // frameSwapped may come from the render thread; the queued connection runs the handler in this
    // object's thread.
    QQuickWindow *window = view->window();
    // The next swap of the window shows the frame.
    connect(
        window, &QQuickWindow::frameSwapped, this,
        [this] {
            // Checked again because release or noteFrameShown may come before the queued call.
            if (m_released || m_frameRendered)
                return;
            m_frameRendered = true;
            Q_EMIT firstFrameRendered(m_id);
        },
        Qt::ConnectionType(Qt::QueuedConnection | Qt::SingleShotConnection));
    // Without a requested update, an idle scene might not swap.
    window->update();
}

void PlaybackEngine::noteFrameShown() {
    if (m_released || m_frameRendered)
        return;
    m_frameRendered = true;
    Q_EMIT firstFrameRendered(m_id);
}

void OneShotPromise::succeed() {
    if (m_settled)
        return;
    m_settled = true;
    Q_EMIT settled();
}

void OneShotPromise::fail(const QString &message) {
    if (m_settled)
        return;
    m_settled = true;
    // Stored before the signal, which may resume the waiter at once.
    m_failure = message;
    Q_EMIT settled();
}

// The gate is taken by value so the coroutine keeps it alive while suspended.
QCoro::Task<> OneShotPromise::wait(std::shared_ptr<OneShotPromise> gate, int timeoutMs, QString timeoutMessage) {
    // A gate settled earlier will not signal again, so waiting on it would only time out.
    if (!gate->m_settled) {
        const auto result = co_await qCoro(gate.get(), &OneShotPromise::settled, std::chrono::milliseconds(timeoutMs));
        if (!result && !gate->m_settled)
            throw EngineStartError(timeoutMessage.toStdString());
    }
    if (gate->m_failure)
        throw EngineStartError(gate->m_failure->toStdString());
}

// Needs the parent set beforehand; without one it does nothing.
void fillParent(QQuickItem *item) {
    QQuickItem *parent = item->parentItem();
    if (!parent)
        return;
    auto resize = [item, parent] { item->setSize(parent->size()); };
    QObject::connect(parent, &QQuickItem::widthChanged, item, resize);
    QObject::connect(parent, &QQuickItem::heightChanged, item, resize);
    item->setPosition(QPointF(0, 0));
    resize();
}

} // namespace kivo::playback
