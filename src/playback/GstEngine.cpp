#include "playback/GstEngine.h"

#include "core/LiveGuard.h"

#include <QCoreApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRunnable>

#include <QUrl>

#include <gst/gst.h>
#include <gst/video/video.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <map>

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

bool isHttpSource(GstElement *element) {
    if (!GST_IS_URI_HANDLER(element) || gst_uri_handler_get_uri_type(GST_URI_HANDLER(element)) != GST_URI_SRC)
        return false;
    const gchar *const *protocols = gst_uri_handler_get_protocols(GST_URI_HANDLER(element));
    for (; protocols && *protocols; ++protocols) {
        if (g_ascii_strcasecmp(*protocols, "http") == 0 || g_ascii_strcasecmp(*protocols, "https") == 0)
            return true;
    }
    return false;
}

// Puts the media headers on an HTTP source, over any extra headers it
// already carries. User-Agent goes to the source's own property when it has
// one, as sources add that header themselves.
void applyHeaders(GstElement *element, const HeaderMap &headers) {
    if (GST_IS_BIN(element)) {
        GstIterator *it = gst_bin_iterate_recurse(GST_BIN(element));
        GValue item = G_VALUE_INIT;
        while (gst_iterator_next(it, &item) == GST_ITERATOR_OK) {
            applyHeaders(GST_ELEMENT(g_value_get_object(&item)), headers);
            g_value_reset(&item);
        }
        g_value_unset(&item);
        gst_iterator_free(it);
        return;
    }
    if (!isHttpSource(element))
        return;
    GObjectClass *klass = G_OBJECT_GET_CLASS(element);
    if (!g_object_class_find_property(klass, "extra-headers"))
        return;
    GstStructure *extra = nullptr;
    g_object_get(element, "extra-headers", &extra, nullptr);
    if (!extra)
        extra = gst_structure_new_empty("extra-headers");
    const bool hasUserAgent = g_object_class_find_property(klass, "user-agent") != nullptr;
    for (auto it = headers.begin(); it != headers.end(); ++it) {
        const QByteArray name = it.key().toUtf8();
        const QByteArray value = it.value().toUtf8();
        if (hasUserAgent && it.key().compare(QLatin1String("user-agent"), Qt::CaseInsensitive) == 0) {
            g_object_set(element, "user-agent", value.constData(), nullptr);
            continue;
        }
        gst_structure_set(extra, name.constData(), G_TYPE_STRING, value.constData(), nullptr);
    }
    g_object_set(element, "extra-headers", extra, nullptr);
    gst_structure_free(extra);
}

void onDeepElementAdded(GstBin *, GstBin *, GstElement *element, gpointer data) {
    applyHeaders(element, *static_cast<const HeaderMap *>(data));
}

// HTTP sources that the adaptive demuxers create outside the pipeline (the
// playlist downloads of hlsdemux) are never announced by deep-element-added.
// A tracer hook sees them as they leave the NULL state; they get the headers
// of the engine whose media shares their origin, or of the only engine with
// headers.
struct HeaderRegistry {
    struct Entry {
        QString origin;
        HeaderMap headers;
    };
    std::mutex mutex;
    std::map<PlaybackEngine::Id, Entry> entries;

    std::optional<HeaderMap> find(const QString &origin) {
        std::lock_guard lock(mutex);
        for (const auto &[id, entry] : entries) {
            if (entry.origin == origin)
                return entry.headers;
        }
        if (entries.size() == 1)
            return entries.begin()->second.headers;
        return std::nullopt;
    }
};

HeaderRegistry &headerRegistry() {
    static HeaderRegistry registry;
    return registry;
}

QString originOf(const QString &url) {
    const QUrl u(url);
    return u.scheme().toLower() + QStringLiteral("://") + u.host().toLower() + QLatin1Char(':')
        + QString::number(u.port(u.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0 ? 443 : 80));
}

void onElementStateChangePre(GObject *, GstClockTime, GstElement *element, GstStateChange transition) {
    if (transition != GST_STATE_CHANGE_NULL_TO_READY || GST_OBJECT_PARENT(element) || !isHttpSource(element))
        return;
    gchar *uri = gst_uri_handler_get_uri(GST_URI_HANDLER(element));
    if (!uri)
        return;
    const QString origin = originOf(QString::fromUtf8(uri));
    g_free(uri);
    if (const auto headers = headerRegistry().find(origin))
        applyHeaders(element, *headers);
}

struct KivoHeaderTracer {
    GstTracer parent;
};
struct KivoHeaderTracerClass {
    GstTracerClass parentClass;
};

GType kivoHeaderTracerType() {
    static GType type = g_type_register_static_simple(
        GST_TYPE_TRACER, "KivoHeaderTracer", sizeof(KivoHeaderTracerClass), nullptr, sizeof(KivoHeaderTracer),
        nullptr, GTypeFlags(0));
    return type;
}

GstBusSyncReply onBusMessage(GstBus *, GstMessage *message, gpointer data) {
    const auto &weak = *static_cast<std::weak_ptr<GstEngine::UiLink> *>(data);
    gst_message_ref(message);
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

// Sets the pipeline's state on the render thread unless the engine was
// released meanwhile.
class StateJob : public QRunnable {
public:
    StateJob(GstElement *pipeline, GstState state, std::shared_ptr<GstEngine::StartJobState> job)
        : m_pipeline(GST_ELEMENT(gst_object_ref(pipeline))), m_state(state), m_job(std::move(job)) {}
    ~StateJob() override { gst_object_unref(m_pipeline); }
    void run() override {
        std::lock_guard lock(m_job->mutex);
        if (!m_job->cancelled)
            gst_element_set_state(m_pipeline, m_state);
    }

private:
    GstElement *m_pipeline;
    GstState m_state;
    std::shared_ptr<GstEngine::StartJobState> m_job;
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

void GstEngine::ensureRuntime() {
    static std::once_flag once;
    static QString failure;
    std::call_once(once, [] {
        GError *error = nullptr;
        if (!gst_init_check(nullptr, nullptr, &error)) {
            failure = QStringLiteral("GStreamer could not be initialised: ")
                + QString::fromUtf8(error ? error->message : "unknown error");
            g_clear_error(&error);
            return;
        }
        GstRegistry *registry = gst_registry_get();
        for (const char *name : {"hlsdemux2", "dashdemux2", "mssdemux2"}) {
            if (GstPluginFeature *feature = gst_registry_lookup_feature(registry, name)) {
                gst_plugin_feature_set_rank(feature, GST_RANK_NONE);
                gst_object_unref(feature);
            }
        }
        // Lives for the rest of the process.
        auto *tracer = static_cast<GstTracer *>(g_object_new(kivoHeaderTracerType(), nullptr));
        gst_tracing_register_hook(tracer, "element-change-state-pre", G_CALLBACK(onElementStateChangePre));
        QStringList missing;
        for (const char *name : {"playbin", "glsinkbin", "qml6glsink"}) {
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
    if (!failure.isEmpty())
        throw EngineStartError(failure.toStdString());
}

QString GstEngine::drmDiagnostic(const EngineDrmSetting &drm) {
    if (drm.type == PlaybackDrmType::Widevine)
        return QStringLiteral("Built-in engine: this stream is protected with Widevine, and no Widevine module "
                              "exists for this platform; the stream cannot be played");
    return QStringLiteral("Built-in engine: this stream is protected with ClearKey, which the built-in engine "
                          "cannot decrypt yet; the stream cannot be played");
}

GstEngine::GstEngine(QObject *parent) : PlaybackEngine(parent) {
    m_poll.setInterval(200);
    connect(&m_poll, &QTimer::timeout, this, &GstEngine::poll);
}

GstEngine::~GstEngine() { release(); }

QCoro::Task<> GstEngine::open(EngineMedia media, QQuickItem *surface) {
    if (isReleased() || m_pipeline)
        throw EngineStartError("The built-in engine instance cannot be opened again");
    if (media.drm) {
        const QString diagnostic = drmDiagnostic(*media.drm);
        qWarning().noquote() << diagnostic;
        throw EngineStartError(diagnostic.toStdString());
    }
    if (!surface || !surface->window())
        throw EngineStartError("The built-in engine has no video surface in a window");
    QQmlEngine *qml = findQmlEngine(surface);
    if (!qml)
        throw EngineStartError("The built-in engine's video surface does not belong to a QML engine");
    ensureRuntime();
    m_fit = media.fit;

    // The sink comes first: creating it registers the video item's QML type.
    GstElement *sink = gst_element_factory_make("qml6glsink", nullptr);
    GstElement *glsinkbin = gst_element_factory_make("glsinkbin", nullptr);
    GstElement *playbin = gst_element_factory_make("playbin", nullptr);
    if (!sink || !glsinkbin || !playbin) {
        for (GstElement *e : {sink, glsinkbin, playbin})
            if (e)
                gst_object_unref(gst_object_ref_sink(e));
        throw EngineStartError("The built-in engine could not create its GStreamer elements");
    }
    m_pipeline = GST_ELEMENT(gst_object_ref_sink(playbin));

    QQmlComponent component(qml);
    component.setData("import QtQuick\nimport org.freedesktop.gstreamer.Qt6GLVideoItem 1.0\nGstGLQt6VideoItem {}\n",
                      QUrl());
    QObject *created = component.create();
    m_video = qobject_cast<QQuickItem *>(created);
    if (!m_video) {
        delete created;
        gst_object_unref(gst_object_ref_sink(sink));
        gst_object_unref(gst_object_ref_sink(glsinkbin));
        throw EngineStartError((QStringLiteral("The GStreamer video item could not be created: ") + component.errorString())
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
    const QByteArray uri = media.url.toUtf8();
    g_object_set(playbin, "uri", uri.constData(), "video-sink", glsinkbin, "buffer-duration",
                 gint64(kMinBufferMs) * GST_MSECOND, nullptr);

    m_link = std::make_shared<UiLink>(UiLink{this});
    m_shown = std::make_shared<std::atomic<bool>>(!seekFirst);
    if (media.headers && !media.headers->isEmpty()) {
        {
            auto &registry = headerRegistry();
            std::lock_guard lock(registry.mutex);
            registry.entries[id()] = HeaderRegistry::Entry{originOf(media.url), *media.headers};
        }
        g_signal_connect_data(playbin, "deep-element-added", G_CALLBACK(onDeepElementAdded),
                              new HeaderMap(*media.headers),
                              [](gpointer data, GClosure *) { delete static_cast<HeaderMap *>(data); },
                              GConnectFlags(0));
    }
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

    // The first state change runs on the render thread, after the video item
    // has picked up the window's GL context.
    const core::LiveGuard alive(this);
    auto gate = std::make_shared<StartGate>();
    m_gate = gate.get();
    m_job = std::make_shared<StartJobState>();
    QQuickWindow *window = surface->window();
    m_window = window;
    window->scheduleRenderJob(new StateJob(m_pipeline, GST_STATE_PAUSED, m_job), QQuickWindow::BeforeSynchronizingStage);
    window->update();
    co_await StartGate::wait(gate, kPrerollTimeoutMs, QStringLiteral("The built-in engine did not start in time"));
    if (!alive || isReleased())
        throw EngineStartError("The built-in engine was released while opening");
    m_prerolled = true;
    poll();

    if (media.startPositionMs && *media.startPositionMs > 0) {
        qint64 target = *media.startPositionMs;
        if (duration() > 0)
            target = std::clamp<qint64>(target, 0, duration());
        if (target > 0) {
            auto seekGate = std::make_shared<StartGate>();
            m_gate = seekGate.get();
            gst_element_seek_simple(m_pipeline, GST_FORMAT_TIME,
                                    GstSeekFlags(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE), target * GST_MSECOND);
            co_await StartGate::wait(seekGate, kPrerollTimeoutMs,
                                     QStringLiteral("The built-in engine could not reach the start position"));
            if (!alive || isReleased())
                throw EngineStartError("The built-in engine was released while opening");
            poll();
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
    case GST_MESSAGE_ERROR: {
        const QString text = errorText(message);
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
        poll();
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
    gst_element_set_state(m_pipeline, run ? GST_STATE_PLAYING : GST_STATE_PAUSED);
}

void GstEngine::noteVideoFrame() {
    if (m_video)
        noteFrameReady(m_video);
}

void GstEngine::poll() {
    if (!m_pipeline || isReleased())
        return;
    gint64 value = 0;
    if (gst_element_query_duration(m_pipeline, GST_FORMAT_TIME, &value) && value > 0)
        setDuration(value / GST_MSECOND);
    if (gst_element_query_position(m_pipeline, GST_FORMAT_TIME, &value) && value >= 0 && !isCompleted())
        setPosition(value / GST_MSECOND);
    if (m_sink) {
        if (GstPad *pad = gst_element_get_static_pad(m_sink, "sink")) {
            if (GstCaps *caps = gst_pad_get_current_caps(pad)) {
                GstVideoInfo info;
                if (gst_video_info_from_caps(&info, caps))
                    setVideoSize(QSize(GST_VIDEO_INFO_WIDTH(&info), GST_VIDEO_INFO_HEIGHT(&info)));
                gst_caps_unref(caps);
            }
            gst_object_unref(pad);
        }
    }
}

void GstEngine::layoutVideo() {
    if (!m_frame || !m_video)
        return;
    const QSizeF box = m_frame->size();
    const QSize video = videoSize();
    if (m_fit == PictureFit::Contain || video.isEmpty() || box.isEmpty()) {
        m_video->setPosition(QPointF(0, 0));
        m_video->setSize(box);
        return;
    }
    // Cover: scale the picture until it fills the box; the frame clips it.
    const qreal scale = std::max(box.width() / video.width(), box.height() / video.height());
    const QSizeF size(video.width() * scale, video.height() * scale);
    m_video->setSize(size);
    m_video->setPosition(QPointF((box.width() - size.width()) / 2, (box.height() - size.height()) / 2));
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
    gst_element_seek_simple(m_pipeline, GST_FORMAT_TIME, GstSeekFlags(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE),
                            target * GST_MSECOND);
    setPosition(target);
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
    {
        auto &registry = headerRegistry();
        std::lock_guard lock(registry.mutex);
        registry.entries.erase(id());
    }
    if (m_job) {
        std::lock_guard lock(m_job->mutex);
        m_job->cancelled = true;
    }
    if (m_pipeline) {
        gst_element_set_state(m_pipeline, GST_STATE_NULL);
        gst_object_unref(m_pipeline);
        m_pipeline = nullptr;
        m_sink = nullptr;
    }
    if (m_video) {
        // The video item queues a render job on `this` when it enters a
        // window; it may be deleted only once the window has run its jobs.
        m_video->setVisible(false);
        m_video->setParentItem(nullptr);
        if (m_window) {
            m_window->scheduleRenderJob(new DeleteLaterJob(m_video), QQuickWindow::BeforeSynchronizingStage);
            m_window->update();
        } else {
            m_video->deleteLater();
        }
        m_video = nullptr;
    }
    if (m_frame) {
        m_frame->setParentItem(nullptr);
        m_frame->deleteLater();
    }
}

} // namespace kivo::playback
