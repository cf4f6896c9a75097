#include "playback/GstEngine.h"

#include "core/LiveGuard.h"
#include "core/Log.h"
#include "playback/ClearKeyDecryptor.h"
#include "playback/EngineThreads.h"
#include "playback/GstHeaderPolicy.h"
#include "playback/GstSubtitles.h"
#include "playback/GstTracks.h"
#include "playback/Log.h"
#include "playback/ManifestTracks.h"
#include "playback/PlayerRules.h"
#include "playback/SerialWorker.h"

#include <QCoreApplication>
#include <QCoro/QCoroFuture>
#include <QCoro/QCoroSignal>
#include <QElapsedTimer>
#include <QFuture>
#include <QPromise>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRunnable>
#include <QSet>
#include <QUrl>

#include <gst/gst.h>
#include <gst/video/video.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <mutex>

namespace kivo::playback {
namespace {

struct ProbeState {
    std::weak_ptr<GstEngine::UiLink> link;
    std::shared_ptr<std::atomic<bool>> shown;
};

template<typename Fn>
void postToUi(const std::weak_ptr<GstEngine::UiLink> &weak, Fn fn) {
    QCoreApplication *app = QCoreApplication::instance();
    if (!app)
        return;
    QMetaObject::invokeMethod(
        app,
        [weak, fn = std::move(fn)]() mutable {
            if (auto link = weak.lock())
                fn(*link->engine);
        },
        Qt::QueuedConnection);
}

// A sync handler that answers GST_BUS_DROP owns the message (the bus does
// not unref it): it travels to the UI thread and is unreffed there. A leaked
// message keeps its source alive, and so the whole pipeline.
GstBusSyncReply onBusMessage(GstBus *, GstMessage *message, gpointer data) {
    const auto &weak = *static_cast<std::weak_ptr<GstEngine::UiLink> *>(data);
    QCoreApplication *app = QCoreApplication::instance();
    if (!app) {
        gst_message_unref(message);
        return GST_BUS_DROP;
    }
    QMetaObject::invokeMethod(
        app,
        [weak, message] {
            if (auto link = weak.lock())
                link->engine->handleMessageFromBus(message);
            gst_message_unref(message);
        },
        Qt::QueuedConnection);
    return GST_BUS_DROP;
}

GstPadProbeReturn onSinkBuffer(GstPad *, GstPadProbeInfo *, gpointer data) {
    auto *state = static_cast<ProbeState *>(data);
    if (!state->shown->load())
        return GST_PAD_PROBE_OK;
    postToUi(state->link, [](GstEngine &engine) { engine.noteVideoFrame(); });
    return GST_PAD_PROBE_REMOVE;
}

// How far before the end a seek to the end lands: the adaptive demuxers
// refuse a seek to the end itself, and a frame is still there.
constexpr qint64 kBeforeEndMs = 100;

// An accurate flushing seek to `targetMs`, or just before the end for a seek
// to (or past) it.
void seekPipeline(GstElement *pipeline, qint64 targetMs, qint64 durationMs) {
    if (durationMs > 0 && targetMs >= durationMs)
        targetMs = std::max<qint64>(0, durationMs - kBeforeEndMs);
    if (!gst_element_seek_simple(pipeline, GST_FORMAT_TIME, GstSeekFlags(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE),
                                 targetMs * GST_MSECOND))
        qCWarning(lcGst) << "The pipeline refused a seek to" << targetMs << "ms";
}

// The first state change. A live pipeline does not preroll in PAUSED (it
// answers NO_PREROLL): it goes on to PLAYING.
void startPipeline(GstElement *pipeline, GstState state) {
    if (gst_element_set_state(pipeline, state) == GST_STATE_CHANGE_NO_PREROLL && state == GST_STATE_PAUSED)
        gst_element_set_state(pipeline, GST_STATE_PLAYING);
}

// Marks the point where the window's render thread has run the jobs queued
// before it (the video item wraps the window's GL context in one of them):
// from there the pipeline may start, which it does on the engine's worker,
// unless the engine was released meanwhile. Nothing waits on the render
// thread: the window goes on drawing and the UI thread goes on turning.
class StateJob : public QRunnable {
public:
    StateJob(std::shared_ptr<SerialWorker> worker, GstElement *pipeline, GstState state,
             std::shared_ptr<GstEngine::StartJobState> job)
        : m_worker(std::move(worker)), m_pipeline(GST_ELEMENT(gst_object_ref(pipeline))), m_state(state),
          m_job(std::move(job)) {}
    ~StateJob() override {
        if (m_pipeline)
            gst_object_unref(m_pipeline);
    }
    void run() override {
        m_worker->post([pipeline = std::exchange(m_pipeline, nullptr), state = m_state, job = m_job] {
            {
                std::lock_guard lock(job->mutex);
                if (!job->cancelled)
                    startPipeline(pipeline, state);
            }
            gst_object_unref(pipeline);
        });
    }

private:
    std::shared_ptr<SerialWorker> m_worker;
    GstElement *m_pipeline;
    GstState m_state;
    std::shared_ptr<GstEngine::StartJobState> m_job;
};

// While the window has not rendered, the video item has no GL context, so
// the pipeline starts with a placeholder sink behind an output-selector: it
// demuxes, decodes and prerolls without the picture. Once the window renders
// (after the item wrapped the window's context), this render job has the
// engine's worker add the GL sink and switch the selector to it; the
// placeholder, which gets no more data, stops taking part in prerolls.
class AttachSinkJob : public QRunnable {
public:
    struct Parts {
        GstElement *bin;
        GstElement *selector;
        GstElement *placeholder;
        GstElement *sink;
    };
    AttachSinkJob(std::shared_ptr<SerialWorker> worker, Parts parts, std::shared_ptr<GstEngine::StartJobState> job,
                  std::weak_ptr<GstEngine::UiLink> link)
        : m_worker(std::move(worker)), m_parts(ref(parts)), m_job(std::move(job)), m_link(std::move(link)) {}
    ~AttachSinkJob() override {
        if (m_parts)
            unref(*m_parts);
    }
    void run() override {
        m_worker->post([parts = *std::exchange(m_parts, std::nullopt), job = m_job, link = m_link] {
            bool attached = false;
            {
                std::lock_guard lock(job->mutex);
                if (!job->cancelled)
                    attached = attach(parts);
            }
            unref(parts);
            if (attached)
                postToUi(link, [](GstEngine &engine) { engine.refreshPicture(); });
        });
    }

private:
    static Parts ref(Parts parts) {
        for (GstElement *e : {parts.bin, parts.selector, parts.placeholder, parts.sink})
            gst_object_ref(e);
        return parts;
    }
    static void unref(Parts parts) {
        for (GstElement *e : {parts.sink, parts.placeholder, parts.selector, parts.bin})
            gst_object_unref(e);
    }
    static bool attach(Parts parts) {
        gst_bin_add(GST_BIN(parts.bin), parts.sink);
        GstPad *source = gst_element_request_pad_simple(parts.selector, "src_%u");
        GstPad *input = gst_element_get_static_pad(parts.sink, "sink");
        const bool linked = source && input && gst_pad_link(source, input) == GST_PAD_LINK_OK;
        if (linked) {
            gst_element_sync_state_with_parent(parts.sink);
            g_object_set(parts.selector, "active-pad", source, nullptr);
            g_object_set(parts.placeholder, "async", FALSE, nullptr);
        } else {
            qCWarning(lcGst) << "The built-in engine could not attach its video sink";
        }
        if (input)
            gst_object_unref(input);
        if (source)
            gst_object_unref(source);
        return linked;
    }

    std::shared_ptr<SerialWorker> m_worker;
    std::optional<Parts> m_parts;
    std::shared_ptr<GstEngine::StartJobState> m_job;
    std::weak_ptr<GstEngine::UiLink> m_link;
};

// Deletes an item on the UI thread once the render thread ran the jobs queued
// before this one (or once the window drops its jobs).
class DeleteLaterJob : public QRunnable {
public:
    explicit DeleteLaterJob(QObject *object) : m_object(object) {}
    ~DeleteLaterJob() override { QMetaObject::invokeMethod(m_object, &QObject::deleteLater, Qt::QueuedConnection); }
    void run() override {}

private:
    QObject *m_object;
};

QQmlEngine *findQmlEngine(QQuickItem *item) {
    for (QQuickItem *i = item; i; i = i->parentItem()) {
        if (QQmlEngine *engine = qmlEngine(i))
            return engine;
    }
    return nullptr;
}

QString errorText(GstMessage *message) {
    GError *error = nullptr;
    gchar *debug = nullptr;
    gst_message_parse_error(message, &error, &debug);
    QString text = QString::fromUtf8(error ? error->message : "unknown error");
    if (debug)
        text += QStringLiteral(" (") + QString::fromUtf8(debug) + QLatin1Char(')');
    g_clear_error(&error);
    g_free(debug);
    return text;
}

} // namespace

namespace {

// Brings GStreamer up once per process (the first time scans the plug-in
// registry, which can take seconds); the failure, if any, every time.
QString initRuntime() {
    static std::once_flag once;
    static QString failure;
    std::call_once(once, [] {
        GError *error = nullptr;
        if (!gst_init_check(nullptr, nullptr, &error)) {
            failure = QStringLiteral("GStreamer could not be initialised: ") +
                      QString::fromUtf8(error ? error->message : "unknown error");
            g_clear_error(&error);
            return;
        }
        keepHeapReturnable();
        gstheaders::install();
        clearkey::registerDecryptor();
        QStringList missing;
        for (const char *name : {"playbin", "playbin3", "glsinkbin", "qml6glsink"}) {
            if (GstElementFactory *factory = gst_element_factory_find(name))
                gst_object_unref(factory);
            else
                missing << QString::fromLatin1(name);
        }
        if (!missing.isEmpty())
            failure = QStringLiteral("GStreamer elements missing: %1 (install gstreamer1.0-plugins-base, "
                                     "gstreamer1.0-gl and gstreamer1.0-qt6)")
                          .arg(missing.join(QStringLiteral(", ")));
    });
    return failure;
}

std::atomic<bool> g_runtimeReady{false};

} // namespace

QCoro::Task<> GstEngine::ensureRuntime() {
    if (!g_runtimeReady) {
        co_await runOnWorker([] {
            initRuntime();
            g_runtimeReady = true;
        });
    }
    if (const QString failure = initRuntime(); !failure.isEmpty())
        throw EngineStartError(failure.toStdString());
}

GstEngine::GstEngine(QObject *parent) : PlaybackEngine(parent), m_worker(std::make_shared<SerialWorker>()) {
    m_poll.setInterval(200);
    connect(&m_poll, &QTimer::timeout, this, &GstEngine::poll);
}

GstEngine::~GstEngine() { release(); }

QCoro::Task<> GstEngine::open(EngineMedia media, QQuickItem *surface) {
    if (isReleased() || m_pipeline)
        throw EngineStartError("The built-in engine instance cannot be opened again");
    // ClearKey streams are decrypted in the pipeline with the licence's
    // keys; anything else protected cannot start.
    std::shared_ptr<const clearkey::KeyTable> clearKeys;
    if (media.drm) {
        const clearkey::EngineKeys keys = clearkey::keysForEngine(*media.drm);
        if (!keys.keys) {
            qCWarning(lcGst).noquote() << keys.error;
            throw EngineStartError(keys.error.toStdString());
        }
        clearKeys = keys.keys;
    }
    if (!surface || !surface->window())
        throw EngineStartError("The built-in engine has no video surface in a window");
    QQmlEngine *qml = findQmlEngine(surface);
    if (!qml)
        throw EngineStartError("The built-in engine's video surface does not belong to a QML engine");
    const core::LiveGuard alive(this);
    const QPointer<QQuickItem> surfaceAlive(surface);
    co_await ensureRuntime();
    if (!alive || isReleased())
        throw EngineStartError("The built-in engine was released while opening");
    if (!surfaceAlive || !surface->window())
        throw EngineStartError("The built-in engine's video surface went away while opening");
    m_fit = media.fit;

    // The sink comes first: creating it registers the video item's QML type.
    GstElement *sink = gst_element_factory_make("qml6glsink", nullptr);
    GstElement *glsinkbin = gst_element_factory_make("glsinkbin", nullptr);
    // A stream with media headers plays on playbin's first generation, whose
    // demuxers fetch through source elements (GstHeaderPolicy.h); it lists
    // no stream collection, so its tracks stay unlisted.
    // So does any stream while such a stream plays: playbin3 cannot drive
    // those demuxers.
    const bool withHeaders = media.headers && !media.headers->isEmpty();
    const bool firstGeneration = withHeaders || gstheaders::demuxersHeld();
    GstElement *playbin = gst_element_factory_make(firstGeneration ? "playbin" : "playbin3", nullptr);
    if (!sink || !glsinkbin || !playbin) {
        for (GstElement *e : {sink, glsinkbin, playbin})
            if (e)
                gst_object_unref(gst_object_ref_sink(e));
        throw EngineStartError("The built-in engine could not create its GStreamer elements");
    }
    m_pipeline = GST_ELEMENT(gst_object_ref_sink(playbin));
    if (clearKeys)
        clearkey::attachKeys(playbin, clearKeys);

    QQmlComponent component(qml);
    component.setData("import QtQuick\nimport org.freedesktop.gstreamer.Qt6GLVideoItem 1.0\nGstGLQt6VideoItem {}\n",
                      QUrl());
    QObject *created = component.create();
    m_video = qobject_cast<QQuickItem *>(created);
    if (!m_video) {
        delete created;
        gst_object_unref(gst_object_ref_sink(sink));
        gst_object_unref(gst_object_ref_sink(glsinkbin));
        throw EngineStartError(
            (QStringLiteral("The GStreamer video item could not be created: ") + component.errorString())
                .toStdString());
    }
    QQmlEngine::setObjectOwnership(m_video, QQmlEngine::CppOwnership);
    m_frame = new QQuickItem();
    m_frame->setParentItem(surface);
    m_frame->setClip(true);
    fillParent(m_frame);
    m_video->setParentItem(m_frame);
    m_video->setAcceptedMouseButtons(Qt::NoButton);
    m_video->setAcceptHoverEvents(false);
    m_video->setAcceptTouchEvents(false);
    m_video->setProperty("forceAspectRatio", true);
    // With a start position the picture stays hidden until its seek lands.
    const bool seekFirst = media.startPositionMs && *media.startPositionMs > 0;
    m_video->setVisible(!seekFirst);
    connect(m_frame, &QQuickItem::widthChanged, this, &GstEngine::layoutVideo);
    connect(m_frame, &QQuickItem::heightChanged, this, &GstEngine::layoutVideo);
    connect(this, &PlaybackEngine::videoSizeChanged, this, &GstEngine::layoutVideo);
    layoutVideo();

    g_object_set(sink, "widget", static_cast<gpointer>(m_video.data()), nullptr);
    g_object_set(glsinkbin, "sink", sink, nullptr);
    QQuickWindow *window = surface->window();
    m_window = window;
    // A window that is not shown (hidden or minimised) runs no render job, so
    // its GL context cannot be had yet: start on a placeholder sink and
    // attach the GL sink when the window first renders.
    const bool exposed = window->isExposed();
    GstElement *videoSink = glsinkbin;
    GstElement *selector = nullptr;
    GstElement *placeholder = nullptr;
    if (!exposed) {
        videoSink = gst_bin_new("kivo-video");
        selector = gst_element_factory_make("output-selector", nullptr);
        placeholder = gst_element_factory_make("fakesink", nullptr);
        g_object_set(placeholder, "sync", TRUE, nullptr);
        gst_bin_add_many(GST_BIN(videoSink), selector, placeholder, nullptr);
        gst_element_link(selector, placeholder);
        GstPad *input = gst_element_get_static_pad(selector, "sink");
        gst_element_add_pad(videoSink, gst_ghost_pad_new("sink", input));
        gst_object_unref(input);
        gst_object_ref_sink(glsinkbin); // held by the attach job until it joins
    }
    const QByteArray uri = media.url.toUtf8();
    g_object_set(playbin, "uri", uri.constData(), "video-sink", videoSink, "buffer-duration",
                 gint64(kMinBufferMs) * GST_MSECOND, nullptr);

    m_link = std::make_shared<UiLink>(UiLink{this});
    // playbin3 hands the subtitles to the app, which draws them.
    if (!firstGeneration) {
        m_subtitles = std::make_unique<gstsubtitles::SubtitleOverlay>(m_frame);
        const std::weak_ptr<UiLink> weak = m_link;
        if (GstElement *textSink = gstsubtitles::makeTextSink([weak](const QString &markup, qint64 durationMs) {
                postToUi(weak, [markup, durationMs](GstEngine &engine) { engine.showSubtitle(markup, durationMs); });
            }))
            g_object_set(playbin, "text-sink", textSink, nullptr);
        layoutVideo();
    }
    m_shown = std::make_shared<std::atomic<bool>>(!seekFirst);
    gstheaders::markPipeline(playbin, id());
    if (media.headers && !media.headers->isEmpty()) {
        gstheaders::setHeaders(id(), media.url, *media.headers);
        gstheaders::holdDemuxers();
        m_holdsDemuxers = true;
    }
    gsttracks::watchManifests(playbin, [weak = std::weak_ptr<UiLink>(m_link)](const QByteArray &manifest) {
        postToUi(weak, [manifest](GstEngine &engine) { engine.takeManifest(manifest); });
    });
    GstBus *bus = gst_element_get_bus(playbin);
    gst_bus_set_sync_handler(bus, onBusMessage, new std::weak_ptr<UiLink>(m_link),
                             [](gpointer data) { delete static_cast<std::weak_ptr<UiLink> *>(data); });
    gst_object_unref(bus);
    if (GstPad *pad = gst_element_get_static_pad(sink, "sink")) {
        gst_pad_add_probe(pad, GST_PAD_PROBE_TYPE_BUFFER, onSinkBuffer, new ProbeState{m_link, m_shown},
                          [](gpointer data) { delete static_cast<ProbeState *>(data); });
        gst_object_unref(pad);
    }
    m_sink = sink;

    // In a shown window the first state change runs on the render thread,
    // after the video item has picked up the window's GL context; otherwise
    // on the worker, with the GL sink joining later. A live source goes
    // straight to PLAYING: it has no preroll to wait for.
    auto gate = std::make_shared<OneShotPromise>();
    m_gate = gate.get();
    m_job = std::make_shared<StartJobState>();
    const GstState firstState = media.isLive ? GST_STATE_PLAYING : GST_STATE_PAUSED;
    if (exposed) {
        window->scheduleRenderJob(new StateJob(m_worker, m_pipeline, firstState, m_job),
                                  QQuickWindow::BeforeSynchronizingStage);
    } else {
        window->scheduleRenderJob(new AttachSinkJob(m_worker,
                                                    AttachSinkJob::Parts{videoSink, selector, placeholder, glsinkbin},
                                                    m_job, m_link),
                                  QQuickWindow::BeforeSynchronizingStage);
        gst_object_unref(glsinkbin);
        postToPipeline([firstState](GstElement *pipeline) { startPipeline(pipeline, firstState); });
    }
    window->update();
    co_await OneShotPromise::wait(gate, kPrerollTimeoutMs, QStringLiteral("The built-in engine did not start in time"));
    if (!alive || isReleased())
        throw EngineStartError("The built-in engine was released while opening");
    m_prerolled = true;
    sendSelection();
    co_await refresh();
    if (!alive || isReleased())
        throw EngineStartError("The built-in engine was released while opening");

    if (media.startPositionMs && *media.startPositionMs > 0) {
        // The start position is clamped to the duration: some streams know
        // it only a moment after the preroll, so wait for it first.
        QElapsedTimer waited;
        waited.start();
        while (duration() <= 0 && waited.elapsed() < kDurationWaitMs) {
            co_await qCoro(this, &PlaybackEngine::durationChanged, std::chrono::milliseconds(100));
            if (!alive || isReleased())
                throw EngineStartError("The built-in engine was released while opening");
            co_await refresh();
            if (!alive || isReleased())
                throw EngineStartError("The built-in engine was released while opening");
        }
        if (duration() <= 0)
            qCWarning(lcGst) << "The duration stayed unknown: playback starts at the beginning";
        else if (const auto landing = startSeekTarget(*media.startPositionMs, duration())) {
            const qint64 target = *landing;
            auto seekGate = std::make_shared<OneShotPromise>();
            m_gate = seekGate.get();
            postToPipeline(
                [target, length = duration()](GstElement *pipeline) { seekPipeline(pipeline, target, length); });
            co_await OneShotPromise::wait(seekGate, kPrerollTimeoutMs,
                                          QStringLiteral("The built-in engine could not reach the start position"));
            if (!alive || isReleased())
                throw EngineStartError("The built-in engine was released while opening");
            co_await refresh();
            if (!alive || isReleased())
                throw EngineStartError("The built-in engine was released while opening");
        }
    }
    m_video->setVisible(true);
    m_shown->store(true);
    m_wantPlaying = true;
    applyState();
    setPlaying(true);
    m_poll.start();
}

void GstEngine::handleMessageFromBus(GstMessage *message) {
    if (isReleased() || !m_pipeline)
        return;
    switch (GST_MESSAGE_TYPE(message)) {
    case GST_MESSAGE_ASYNC_DONE:
        if (m_gate)
            m_gate->succeed();
        poll();
        break;
    case GST_MESSAGE_STATE_CHANGED:
        // A live pipeline reports no preroll: reaching PLAYING starts it.
        if (m_gate && GST_MESSAGE_SRC(message) == GST_OBJECT(m_pipeline)) {
            GstState state = GST_STATE_VOID_PENDING;
            GstState pending = GST_STATE_VOID_PENDING;
            gst_message_parse_state_changed(message, nullptr, &state, &pending);
            if (state == GST_STATE_PLAYING && pending == GST_STATE_VOID_PENDING)
                m_gate->succeed();
        }
        break;
    case GST_MESSAGE_WARNING: {
        GError *warning = nullptr;
        gst_message_parse_warning(message, &warning, nullptr);
        qCWarning(lcGst).noquote() << GST_OBJECT_NAME(GST_MESSAGE_SRC(message))
                                   << core::loggable(QString::fromUtf8(warning ? warning->message : "warning"));
        g_clear_error(&warning);
        break;
    }
    case GST_MESSAGE_ERROR: {
        const QString text = errorText(message);
        qCWarning(lcGst).noquote() << core::loggable(text);
        if (m_gate && !m_gate->isSettled()) {
            m_gate->fail(QStringLiteral("The built-in engine could not start: ") + text);
            break;
        }
        m_wantPlaying = false;
        setPlaying(false);
        reportError(text);
        break;
    }
    case GST_MESSAGE_EOS:
        if (duration() > 0)
            setPosition(duration());
        m_wantPlaying = false;
        setPlaying(false);
        setCompleted(true);
        break;
    case GST_MESSAGE_BUFFERING: {
        gint percent = 100;
        gst_message_parse_buffering(message, &percent);
        handleBuffering(percent);
        break;
    }
    case GST_MESSAGE_DURATION_CHANGED:
        poll();
        break;
    case GST_MESSAGE_STREAM_COLLECTION:
        takeCollection(message);
        break;
    case GST_MESSAGE_STREAMS_SELECTED:
        takeSelection(message);
        break;
    default:
        break;
    }
}

void GstEngine::handleBuffering(int percent) {
    // The buffer's fill level is reported against its target (kMinBufferMs).
    const qint64 bufferedMs = qint64(percent) * kMinBufferMs / 100;
    if (!m_bufferingNow) {
        if (percent >= 100)
            return;
        m_bufferingNow = true;
        m_bufferThresholdMs = m_hasPlayed ? kBufferAfterRebufferMs : kBufferForPlaybackMs;
        setBuffering(true);
        applyState();
        return;
    }
    if (percent >= 100 || bufferedMs >= m_bufferThresholdMs) {
        m_bufferingNow = false;
        setBuffering(false);
        applyState();
    }
}

void GstEngine::applyState() {
    if (!m_pipeline || !m_prerolled || isReleased())
        return;
    const bool run = m_wantPlaying && !m_bufferingNow;
    if (run)
        m_hasPlayed = true;
    const GstState state = run ? GST_STATE_PLAYING : GST_STATE_PAUSED;
    postToPipeline([state](GstElement *pipeline) { gst_element_set_state(pipeline, state); });
}

void GstEngine::postToPipeline(std::function<void(GstElement *)> job) {
    if (!m_pipeline)
        return;
    auto *pipeline = GST_ELEMENT(gst_object_ref(m_pipeline));
    m_worker->post([pipeline, job = std::move(job)] {
        job(pipeline);
        gst_object_unref(pipeline);
    });
}

void GstEngine::showSubtitle(const QString &markup, qint64 durationMs) {
    if (!isReleased() && m_subtitles && !m_subtitlesOff)
        m_subtitles->show(markup, durationMs);
}

QString GstEngine::subtitleShown() const { return m_subtitles ? m_subtitles->shownText() : QString(); }

void GstEngine::noteVideoFrame() {
    if (m_video)
        noteFrameReady(m_video);
}

namespace {

// What the pipeline says of its duration, position and picture size.
struct PipelineReading {
    std::optional<qint64> durationMs;
    std::optional<qint64> positionMs;
    QSize videoSize;
};

// Asks the pipeline; its queries can wait for the streaming threads, so this
// runs on a worker.
PipelineReading readPipeline(GstElement *pipeline, GstElement *sink) {
    PipelineReading reading;
    gint64 value = 0;
    if (gst_element_query_duration(pipeline, GST_FORMAT_TIME, &value) && value > 0)
        reading.durationMs = value / GST_MSECOND;
    if (gst_element_query_position(pipeline, GST_FORMAT_TIME, &value) && value >= 0)
        reading.positionMs = value / GST_MSECOND;
    if (GstPad *pad = sink ? gst_element_get_static_pad(sink, "sink") : nullptr) {
        if (GstCaps *caps = gst_pad_get_current_caps(pad)) {
            GstVideoInfo info;
            if (gst_video_info_from_caps(&info, caps))
                reading.videoSize = QSize(GST_VIDEO_INFO_WIDTH(&info), GST_VIDEO_INFO_HEIGHT(&info));
            gst_caps_unref(caps);
        }
        gst_object_unref(pad);
    }
    return reading;
}

} // namespace

void GstEngine::takeCollection(GstMessage *message) {
    GstStreamCollection *collection = nullptr;
    gst_message_parse_stream_collection(message, &collection);
    if (!collection)
        return;
    if (m_collection)
        gst_object_unref(m_collection);
    m_collection = collection;
    GstElement *source = GST_IS_ELEMENT(GST_MESSAGE_SRC(message)) ? GST_ELEMENT(GST_MESSAGE_SRC(message)) : nullptr;
    const gchar *klass = source ? gst_element_get_metadata(source, GST_ELEMENT_METADATA_KLASS) : nullptr;
    if (klass && strstr(klass, "Adaptive")) {
        if (m_demuxer)
            gst_object_unref(m_demuxer);
        m_demuxer = GST_ELEMENT(gst_object_ref(source));
    }
    publishCollection();
}

void GstEngine::takeManifest(const QByteArray &manifest) {
    m_declaredTracks = readManifestTracks(manifest, StreamsPer::Rendition);
    if (m_collection)
        publishCollection();
}

void GstEngine::publishCollection() {
    gsttracks::Collection read = gsttracks::readCollection(m_collection, m_declaredTracks);
    // A collection of nothing to choose from (a picture alone) leaves the
    // tracks as they are.
    if (read.tracks.isEmpty() && !m_collectionTracks.isEmpty())
        return;
    m_streams = std::move(read.streams);
    m_collectionTracks = std::move(read.tracks);
    // The tracks are published with what plays, once the pipeline said.
    if (m_selectionKnown)
        publishSelection();
}

void GstEngine::takeSelection(GstMessage *message) {
    QStringList selected;
    const guint size = gst_message_streams_selected_get_size(message);
    for (guint i = 0; i < size; ++i) {
        GstStream *stream = gst_message_streams_selected_get_stream(message, i);
        selected << QString::fromUtf8(gst_stream_get_stream_id(stream));
        gst_object_unref(stream);
    }
    takeSelection(selected);
}

void GstEngine::takeSelection(const QStringList &selected) {
    if (isReleased())
        return;
    m_selectedStreams = selected;
    m_selectionKnown = true;
    const bool textShown =
        std::any_of(m_streams.begin(), m_streams.end(), [&selected](const gsttracks::Stream &stream) {
            return (stream.type & GST_STREAM_TYPE_TEXT) && selected.contains(stream.id);
        });
    if (!textShown && m_subtitles)
        m_subtitles->clear();
    if (m_wantedStreams && QSet<QString>(m_wantedStreams->begin(), m_wantedStreams->end()) ==
                               QSet<QString>(selected.begin(), selected.end()))
        m_wantedStreams.reset();
    publishSelection();
}

void GstEngine::publishSelection() {
    QStringList shown = m_selectedStreams;
    if (m_subtitlesOff) {
        for (const gsttracks::Stream &stream : std::as_const(m_streams))
            if (stream.type & GST_STREAM_TYPE_TEXT)
                shown.removeAll(stream.id);
    }
    setTracks(gsttracks::markSelected(m_collectionTracks, shown));
}

void GstEngine::selectTrack(TrackKind kind, std::optional<QString> trackId) {
    if (!m_pipeline || isReleased() || m_streams.isEmpty() || (kind == TrackKind::Audio && !trackId))
        return;
    // Subtitles turned off keep their stream selected, undrawn: the pipeline
    // takes no text stream back once one is dropped. Choosing again swaps
    // the stream when it is another one.
    if (kind == TrackKind::Subtitle) {
        m_subtitlesOff = !trackId;
        if (m_subtitles && (m_subtitlesOff || !m_selectedStreams.contains(*trackId)))
            m_subtitles->clear();
        const QStringList &current = m_wantedStreams ? *m_wantedStreams : m_selectedStreams;
        if (!trackId || current.contains(*trackId)) {
            publishSelection();
            return;
        }
    }
    // A selection made before the preroll is lost: it waits for the preroll.
    // One made before the last was answered builds on the last.
    const QStringList &base = m_wantedStreams ? *m_wantedStreams : m_selectedStreams;
    m_wantedStreams = gsttracks::selectionWith(m_streams, base, kind, trackId);
    if (m_prerolled)
        sendSelection();
}

void GstEngine::sendSelection() {
    if (!m_wantedStreams)
        return;
    // The demuxer answers some selections (a subtitle turned off) with no
    // word: one the pipeline took is what plays, until it says otherwise.
    // The pipeline refuses to turn some streams back on once turned off (an
    // HLS rendition's subtitles): the adaptive demuxer takes those itself.
    GstElement *demuxer = m_demuxer ? GST_ELEMENT(gst_object_ref(m_demuxer)) : nullptr;
    postToPipeline([wanted = *m_wantedStreams, link = std::weak_ptr<UiLink>(m_link), demuxer](GstElement *pipeline) {
        QList<QByteArray> keep;
        for (const QString &id : wanted)
            keep << id.toUtf8();
        GList *ids = nullptr;
        for (const QByteArray &id : keep)
            ids = g_list_append(ids, const_cast<char *>(id.constData()));
        const bool taken = gst_element_send_event(pipeline, gst_event_new_select_streams(ids)) ||
                           (demuxer && gst_element_send_event(demuxer, gst_event_new_select_streams(ids)));
        g_list_free(ids);
        if (demuxer)
            gst_object_unref(demuxer);
        if (!taken) {
            qCWarning(lcGst) << "The pipeline refused the track selection";
            return;
        }
        postToUi(link, [wanted](GstEngine &engine) { engine.takeSelection(wanted); });
    });
}

void GstEngine::poll() {
    // One reading at a time: a reading held up by a busy pipeline is not
    // joined by a queue of others.
    if (m_reading || !m_pipeline || isReleased())
        return;
    refresh();
}

QCoro::Task<> GstEngine::refresh() {
    if (!m_pipeline || isReleased())
        co_return;
    const core::LiveGuard alive(this);
    // A seek asked for after the reading began makes its position stale.
    const core::LiveGuard sinceSeek(this, m_seeks);
    m_reading = true;
    auto *pipeline = GST_ELEMENT(gst_object_ref(m_pipeline));
    auto *sink = m_sink ? GST_ELEMENT(gst_object_ref(m_sink)) : nullptr;
    QFuture<PipelineReading> reading = runOnWorker([pipeline, sink] {
        const PipelineReading r = readPipeline(pipeline, sink);
        if (sink)
            gst_object_unref(sink);
        gst_object_unref(pipeline);
        return r;
    });
    const PipelineReading found = co_await reading;
    if (!alive)
        co_return;
    m_reading = false;
    if (isReleased())
        co_return;
    if (found.durationMs)
        setDuration(*found.durationMs);
    if (found.positionMs && sinceSeek && !isCompleted())
        setPosition(*found.positionMs);
    if (!found.videoSize.isEmpty())
        setVideoSize(found.videoSize);
}

void GstEngine::layoutVideo() {
    if (!m_frame || !m_video)
        return;
    const QSizeF box = m_frame->size();
    const QSize video = videoSize();
    if (m_fit == PictureFit::Contain || video.isEmpty() || box.isEmpty()) {
        m_video->setPosition(QPointF(0, 0));
        m_video->setSize(box);
        // The picture inside the box, letterboxed.
        QRectF picture(QPointF(0, 0), box);
        if (!video.isEmpty() && !box.isEmpty()) {
            const qreal scale = std::min(box.width() / video.width(), box.height() / video.height());
            const QSizeF size(video.width() * scale, video.height() * scale);
            picture = QRectF(QPointF((box.width() - size.width()) / 2, (box.height() - size.height()) / 2), size);
        }
        if (m_subtitles)
            m_subtitles->layout(picture);
        return;
    }
    // Cover: scale the picture until it fills the box; the frame clips it.
    const qreal scale = std::max(box.width() / video.width(), box.height() / video.height());
    const QSizeF size(video.width() * scale, video.height() * scale);
    m_video->setSize(size);
    m_video->setPosition(QPointF((box.width() - size.width()) / 2, (box.height() - size.height()) / 2));
    if (m_subtitles)
        m_subtitles->layout(QRectF(QPointF(0, 0), box));
}

void GstEngine::play() {
    if (!m_pipeline || isReleased())
        return;
    m_wantPlaying = true;
    applyState();
    setPlaying(true);
}

void GstEngine::pause() {
    if (!m_pipeline || isReleased())
        return;
    m_wantPlaying = false;
    applyState();
    setPlaying(false);
}

void GstEngine::seek(qint64 positionMs) {
    if (!m_pipeline || !m_prerolled || isReleased())
        return;
    qint64 target = std::max<qint64>(0, positionMs);
    if (duration() > 0)
        target = std::min(target, duration());
    setCompleted(false);
    m_seeks.advance();
    if (m_subtitles)
        m_subtitles->clear();
    postToPipeline([target, length = duration()](GstElement *pipeline) { seekPipeline(pipeline, target, length); });
    setPosition(target);
}

// The GL sink joined (the window showed after a hidden start). While
// playback flows it gets the next frame; paused or at the end nothing
// flows, so a flushing seek to where playback stands (at the end: just
// before it, where a frame still is) prerolls one, leaving the place and
// the end as they were.
void GstEngine::refreshPicture() {
    if (!m_pipeline || !m_prerolled || isReleased() || (m_wantPlaying && !isCompleted()))
        return;
    const qint64 target = isCompleted() && duration() > 0 ? duration() : position();
    postToPipeline([target, length = duration()](GstElement *pipeline) { seekPipeline(pipeline, target, length); });
}

void GstEngine::setFit(PictureFit fit) {
    m_fit = fit;
    layoutVideo();
}

void GstEngine::release() {
    if (isReleased())
        return;
    markReleased();
    m_poll.stop();
    if (m_gate)
        m_gate->fail(QStringLiteral("The built-in engine was released while opening"));
    m_link.reset();
    m_subtitles.reset();
    if (m_collection)
        gst_object_unref(std::exchange(m_collection, nullptr));
    if (m_demuxer)
        gst_object_unref(std::exchange(m_demuxer, nullptr));
    if (m_holdsDemuxers) {
        m_holdsDemuxers = false;
        gstheaders::releaseDemuxers();
    }
    gstheaders::forgetHeaders(id());
    if (m_video) {
        m_video->setVisible(false);
        m_video->setParentItem(nullptr);
    }
    if (m_frame) {
        m_frame->setParentItem(nullptr);
        m_frame->deleteLater();
    }
    // The video item queues a render job on itself when it enters a window;
    // it may be deleted only once the pipeline is down and the window has run
    // the jobs queued before.
    const QPointer<QQuickItem> video = m_video;
    const QPointer<QQuickWindow> window = m_window;
    const auto deleteVideo = [video, window] {
        if (!video)
            return;
        if (window) {
            window->scheduleRenderJob(new DeleteLaterJob(video), QQuickWindow::BeforeSynchronizingStage);
            window->update();
        } else {
            video->deleteLater();
        }
    };
    m_video = nullptr;
    if (!m_pipeline) {
        deleteVideo();
        return;
    }
    GstElement *pipeline = m_pipeline;
    m_pipeline = nullptr;
    m_sink = nullptr;
    // Tearing down waits for the streaming threads: off the UI thread, after
    // whatever was posted before.
    m_worker->post([pipeline, job = m_job, deleteVideo] {
        if (job) {
            std::lock_guard lock(job->mutex);
            job->cancelled = true;
        }
        gst_element_set_state(pipeline, GST_STATE_NULL);
        gst_object_unref(pipeline);
        returnFreedMemory();
        if (QCoreApplication *app = QCoreApplication::instance())
            QMetaObject::invokeMethod(app, deleteVideo, Qt::QueuedConnection);
    });
}

} // namespace kivo::playback
