#include "playback/GstEngine.h"

#include "core/LiveGuard.h"
#include "core/Log.h"
#include "playback/ClearKeyDecryptor.h"
#include "playback/EngineThreads.h"
#include "playback/Log.h"
#include "playback/PlayerRules.h"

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
#include <QThreadPool>

#include <QUrl>

#include <gst/base/gstbasesrc.h>
#include <gst/gst.h>
#include <gst/video/video.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <deque>
#include <map>

namespace kivo::playback {

// Runs jobs one after another on the worker pool, in the order posted.
class SerialWorker : public std::enable_shared_from_this<SerialWorker> {
public:
    void post(std::function<void()> job) {
        {
            std::lock_guard lock(m_mutex);
            m_jobs.push_back(std::move(job));
            if (m_running)
                return;
            m_running = true;
        }
        QThreadPool::globalInstance()->start([self = shared_from_this()] { self->drain(); });
    }

private:
    void drain() {
        for (;;) {
            std::function<void()> job;
            {
                std::lock_guard lock(m_mutex);
                if (m_jobs.empty()) {
                    m_running = false;
                    return;
                }
                job = std::move(m_jobs.front());
                m_jobs.pop_front();
            }
            job();
        }
    }

    std::mutex m_mutex;
    std::deque<std::function<void()>> m_jobs;
    bool m_running = false;
};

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

// The engine a pipeline belongs to, kept on the pipeline.
GQuark engineQuark() {
    static const GQuark quark = g_quark_from_static_string("kivo-engine");
    return quark;
}
// On the pad through which an adaptive demuxer's own downloader receives:
// a weak reference to that demuxer.
GQuark downloaderOwnerQuark() {
    static const GQuark quark = g_quark_from_static_string("kivo-downloader-owner");
    return quark;
}
// On an HTTP source: what the media headers changed on it.
GQuark appliedHeadersQuark() {
    static const GQuark quark = g_quark_from_static_string("kivo-applied-headers");
    return quark;
}

void setEngineOf(GstElement *pipeline, PlaybackEngine::Id id) {
    g_object_set_qdata(G_OBJECT(pipeline), engineQuark(), reinterpret_cast<gpointer>(quintptr(id)));
}

// The engine whose pipeline holds `object`, or 0.
PlaybackEngine::Id engineOf(GstObject *object) {
    gst_object_ref(object);
    while (object) {
        const auto id = PlaybackEngine::Id(quintptr(g_object_get_qdata(G_OBJECT(object), engineQuark())));
        if (id) {
            gst_object_unref(object);
            return id;
        }
        GstObject *parent = gst_object_get_parent(object);
        gst_object_unref(object);
        object = parent;
    }
    return 0;
}

// The engine of an HTTP source: through its parents, or, for a source that an
// adaptive demuxer's downloader runs outside any pipeline, through the
// demuxer that owns the downloader it feeds.
PlaybackEngine::Id engineOfSource(GstElement *source) {
    if (PlaybackEngine::Id id = engineOf(GST_OBJECT(source)))
        return id;
    PlaybackEngine::Id id = 0;
    if (GstPad *pad = gst_element_get_static_pad(source, "src")) {
        if (GstPad *peer = gst_pad_get_peer(pad)) {
            if (auto *owner = static_cast<GWeakRef *>(g_object_get_qdata(G_OBJECT(peer), downloaderOwnerQuark()))) {
                if (gpointer demuxer = g_weak_ref_get(owner)) {
                    id = engineOf(GST_OBJECT(demuxer));
                    gst_object_unref(demuxer);
                }
            }
            gst_object_unref(peer);
        }
        gst_object_unref(pad);
    }
    return id;
}

// Pairs each adaptive demuxer with its downloader as they are created: the
// demuxer makes the downloader (which makes its pad) in its own
// initialisation, on one thread, just before the demuxer itself is complete.
// Weak references: a pad seen here may be gone by the time it is looked at.
struct WeakPad {
    GWeakRef ref;
    WeakPad() { g_weak_ref_init(&ref, nullptr); }
    ~WeakPad() { g_weak_ref_clear(&ref); }
};
thread_local WeakPad t_lastPad;
thread_local WeakPad t_downloaderPad;

void onObjectCreated(GObject *, GstClockTime, GstObject *object) {
    if (GST_IS_PAD(object)) {
        g_weak_ref_set(&t_lastPad.ref, object);
        return;
    }
    const char *type = G_OBJECT_TYPE_NAME(object);
    if (type && strcmp(type, "GstUriDownloader") == 0) {
        gpointer pad = g_weak_ref_get(&t_lastPad.ref);
        g_weak_ref_set(&t_downloaderPad.ref, pad && !GST_OBJECT_PARENT(pad) ? pad : nullptr);
        if (pad)
            gst_object_unref(pad);
        return;
    }
    const GType adaptive = g_type_from_name("GstAdaptiveDemux");
    if (!adaptive || !g_type_is_a(G_OBJECT_TYPE(object), adaptive))
        return;
    gpointer pad = g_weak_ref_get(&t_downloaderPad.ref);
    if (!pad)
        return;
    g_weak_ref_set(&t_downloaderPad.ref, nullptr);
    auto *owner = g_new0(GWeakRef, 1);
    g_weak_ref_init(owner, object);
    g_object_set_qdata_full(G_OBJECT(pad), downloaderOwnerQuark(), owner, [](gpointer data) {
        g_weak_ref_clear(static_cast<GWeakRef *>(data));
        g_free(data);
    });
    gst_object_unref(pad);
}

// What the headers changed on a source, so that a later start can undo it.
struct AppliedHeaders {
    QList<QByteArray> names;             // added to extra-headers
    std::optional<QByteArray> userAgent; // the source's own value, when replaced
    bool automaticRedirect = false;      // the source's own setting, when turned off
};

bool hasProperty(GstElement *element, const char *name) {
    return g_object_class_find_property(G_OBJECT_GET_CLASS(element), name) != nullptr;
}

void removeHeaders(GstElement *element) {
    auto *applied = static_cast<AppliedHeaders *>(g_object_get_qdata(G_OBJECT(element), appliedHeadersQuark()));
    if (!applied)
        return;
    GstStructure *extra = nullptr;
    g_object_get(element, "extra-headers", &extra, nullptr);
    if (extra) {
        for (const QByteArray &name : applied->names)
            gst_structure_remove_field(extra, name.constData());
        g_object_set(element, "extra-headers", extra, nullptr);
        gst_structure_free(extra);
    }
    if (applied->userAgent)
        g_object_set(element, "user-agent", applied->userAgent->constData(), nullptr);
    if (applied->automaticRedirect)
        g_object_set(element, "automatic-redirect", TRUE, nullptr);
    g_object_set_qdata(G_OBJECT(element), appliedHeadersQuark(), nullptr);
}

// Puts the media headers on an HTTP source, over any extra headers it
// already carries. User-Agent goes to the source's own property when it has
// one, as sources add that header themselves. The source stops following
// redirects on its own: its HTTP library would send the same headers to
// wherever the answer points (the redirecting source below follows them
// itself; any other source fails on a redirect instead).
void applyHeaders(GstElement *element, const HeaderMap &headers) {
    if (!hasProperty(element, "extra-headers"))
        return;
    removeHeaders(element);
    auto applied = std::make_unique<AppliedHeaders>();
    GstStructure *extra = nullptr;
    g_object_get(element, "extra-headers", &extra, nullptr);
    if (!extra)
        extra = gst_structure_new_empty("extra-headers");
    const bool hasUserAgent = hasProperty(element, "user-agent");
    for (auto it = headers.begin(); it != headers.end(); ++it) {
        const QByteArray name = it.key().toUtf8();
        const QByteArray value = it.value().toUtf8();
        if (hasUserAgent && it.key().compare(QLatin1String("user-agent"), Qt::CaseInsensitive) == 0) {
            gchar *own = nullptr;
            g_object_get(element, "user-agent", &own, nullptr);
            applied->userAgent = QByteArray(own ? own : "");
            g_free(own);
            g_object_set(element, "user-agent", value.constData(), nullptr);
            continue;
        }
        gst_structure_set(extra, name.constData(), G_TYPE_STRING, value.constData(), nullptr);
        applied->names << name;
    }
    g_object_set(element, "extra-headers", extra, nullptr);
    gst_structure_free(extra);
    if (hasProperty(element, "automatic-redirect")) {
        gboolean automatic = FALSE;
        g_object_get(element, "automatic-redirect", &automatic, nullptr);
        applied->automaticRedirect = automatic;
        g_object_set(element, "automatic-redirect", FALSE, nullptr);
    }
    g_object_set_qdata_full(G_OBJECT(element), appliedHeadersQuark(), applied.release(),
                            [](gpointer data) { delete static_cast<AppliedHeaders *>(data); });
}

// The media headers of each engine with headers, and the origin (scheme,
// host and port) of the stream they were given with.
struct HeaderRegistry {
    struct Entry {
        QString origin;
        HeaderMap headers;
    };
    std::mutex mutex;
    std::map<PlaybackEngine::Id, Entry> entries;

    // The headers of `engine` when `origin` is the origin they are for.
    std::optional<HeaderMap> find(PlaybackEngine::Id engine, const QString &origin) {
        std::lock_guard lock(mutex);
        const auto it = entries.find(engine);
        if (it == entries.end() || it->second.origin != origin)
            return std::nullopt;
        return it->second.headers;
    }
};

HeaderRegistry &headerRegistry() {
    static HeaderRegistry registry;
    return registry;
}

QString originOf(const QString &url) {
    const QUrl u(url);
    return u.scheme().toLower() + QStringLiteral("://") + u.host().toLower() + QLatin1Char(':') +
           QString::number(u.port(u.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0 ? 443 : 80));
}

// Gives an HTTP source the headers of its own engine when it fetches from the
// origin they are for, and otherwise undoes whatever they changed on it.
void fitHeaders(GstElement *element) {
    std::optional<HeaderMap> headers;
    if (const PlaybackEngine::Id engine = engineOfSource(element)) {
        gchar *uri = gst_uri_handler_get_uri(GST_URI_HANDLER(element));
        if (uri)
            headers = headerRegistry().find(engine, originOf(QString::fromUtf8(uri)));
        g_free(uri);
    }
    if (headers)
        applyHeaders(element, *headers);
    else
        removeHeaders(element);
}

// Every HTTP source, in a pipeline or run by a demuxer's downloader, gets its
// headers fitted as it starts (again at each start of a reused source).
void onElementStateChangePre(GObject *, GstClockTime, GstElement *element, GstStateChange transition) {
    if (transition == GST_STATE_CHANGE_READY_TO_PAUSED && isHttpSource(element))
        fitHeaders(element);
}

// The HTTP source that every pipeline gets (ranked above the one it extends):
// GStreamer's own, which, while it carries media headers, follows redirects
// itself. Its answer to a redirect becomes a new request to the new location,
// with the headers fitted to that location's origin, so they never leave the
// origin they are for, and same-origin redirects keep them. The redirect's
// error never leaves the source; the downstream elements see one answer, as
// after a redirect followed by the HTTP library, "redirection-uri" included.
namespace redirects {

constexpr int kMaxHops = 10;

// Per source, made with it.
struct State {
    std::mutex mutex;
    std::optional<QByteArray> location; // where the last answer redirects to
    QByteArray redirectedFrom;          // the first location of a followed request
};

GstElementClass *g_parentElementClass = nullptr;
GstBaseSrcClass *g_parentSourceClass = nullptr;

GQuark stateQuark() {
    static const GQuark quark = g_quark_from_static_string("kivo-redirect-state");
    return quark;
}

State &stateOf(GstElement *element) {
    return *static_cast<State *>(g_object_get_qdata(G_OBJECT(element), stateQuark()));
}

bool followsItself(GstElement *element) {
    return g_object_get_qdata(G_OBJECT(element), appliedHeadersQuark()) != nullptr;
}

QByteArray locationOf(GstElement *element) {
    gchar *uri = gst_uri_handler_get_uri(GST_URI_HANDLER(element));
    QByteArray location(uri ? uri : "");
    g_free(uri);
    return location;
}

// The new location an answer's headers point to when it is a redirect.
std::optional<QByteArray> redirectTarget(GstElement *element, const GstStructure *answer) {
    guint status = 0;
    if (!gst_structure_get_uint(answer, "http-status-code", &status) || status < 300 || status > 399)
        return std::nullopt;
    GstStructure *headers = nullptr;
    if (!gst_structure_get(answer, "response-headers", GST_TYPE_STRUCTURE, &headers, nullptr) || !headers)
        return std::nullopt;
    std::optional<QByteArray> target;
    for (int i = 0, n = gst_structure_n_fields(headers); i < n && !target; ++i) {
        const gchar *name = gst_structure_nth_field_name(headers, i);
        if (g_ascii_strcasecmp(name, "location") != 0)
            continue;
        if (const gchar *value = gst_structure_get_string(headers, name)) {
            const QUrl resolved = QUrl::fromEncoded(locationOf(element)).resolved(QUrl::fromEncoded(value));
            if (resolved.isValid() &&
                (resolved.scheme() == QLatin1String("http") || resolved.scheme() == QLatin1String("https")))
                target = resolved.toEncoded();
        }
    }
    gst_structure_free(headers);
    return target;
}

// Any thread. Notes where a redirect answer points; drops the error the
// source then raises for it.
gboolean postMessage(GstElement *element, GstMessage *message) {
    State &state = stateOf(element);
    if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ELEMENT && gst_message_has_name(message, "http-headers")) {
        std::optional<QByteArray> target;
        if (followsItself(element))
            target = redirectTarget(element, gst_message_get_structure(message));
        std::lock_guard lock(state.mutex);
        state.location = std::move(target);
    } else if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR) {
        std::lock_guard lock(state.mutex);
        if (state.location) {
            gst_message_unref(message);
            return TRUE;
        }
    }
    return g_parentElementClass->post_message(element, message);
}

// The streaming thread. After a redirect answer, the source starts over at
// the new location, at the same byte range.
GstFlowReturn create(GstBaseSrc *source, guint64 offset, guint size, GstBuffer **buffer) {
    auto *element = GST_ELEMENT(source);
    State &state = stateOf(element);
    QByteArray first;
    for (int hops = 0;; ++hops) {
        const GstFlowReturn result = g_parentSourceClass->create(source, offset, size, buffer);
        std::optional<QByteArray> target;
        {
            std::lock_guard lock(state.mutex);
            target = std::exchange(state.location, std::nullopt);
            state.redirectedFrom.clear();
        }
        if (result != GST_FLOW_ERROR || !target)
            return result;
        if (hops == kMaxHops) {
            GST_ELEMENT_ERROR(element, RESOURCE, OPEN_READ, ("Too many redirects"), (nullptr));
            return GST_FLOW_ERROR;
        }
        if (first.isEmpty())
            first = locationOf(element);
        qCDebug(lcGst).noquote() << "HTTP redirect followed to" << core::loggable(QString::fromUtf8(*target));
        // Stopping drops the answered request, which would otherwise be sent
        // again as it was.
        g_parentSourceClass->stop(source);
        g_object_set(element, "location", target->constData(), nullptr);
        fitHeaders(element);
        if (!g_parentSourceClass->start(source)) {
            GST_ELEMENT_ERROR(element, RESOURCE, OPEN_READ, ("Could not follow a redirect"), (nullptr));
            return GST_FLOW_ERROR;
        }
        if (offset > 0 || source->segment.stop != guint64(-1)) {
            GstSegment range;
            gst_segment_copy_into(&source->segment, &range);
            range.start = offset;
            g_parentSourceClass->do_seek(source, &range);
        }
        std::lock_guard lock(state.mutex);
        state.redirectedFrom = first;
    }
}

// The answer's headers going downstream name the redirect as the HTTP
// library would: the first location, and where it led.
GstPadProbeReturn onEvent(GstPad *, GstPadProbeInfo *info, gpointer data) {
    GstEvent *event = GST_PAD_PROBE_INFO_EVENT(info);
    if (GST_EVENT_TYPE(event) != GST_EVENT_CUSTOM_DOWNSTREAM_STICKY || !gst_event_has_name(event, "http-headers"))
        return GST_PAD_PROBE_OK;
    auto *element = static_cast<GstElement *>(data);
    QByteArray first;
    {
        State &state = stateOf(element);
        std::lock_guard lock(state.mutex);
        first = state.redirectedFrom;
    }
    if (first.isEmpty())
        return GST_PAD_PROBE_OK;
    event = GST_EVENT(gst_mini_object_make_writable(GST_MINI_OBJECT(event)));
    GstStructure *headers = gst_event_writable_structure(event);
    const QByteArray location = locationOf(element);
    gst_structure_set(headers, "uri", G_TYPE_STRING, first.constData(), "redirection-uri", G_TYPE_STRING,
                      location.constData(), nullptr);
    GST_PAD_PROBE_INFO_DATA(info) = event;
    return GST_PAD_PROBE_OK;
}

void classInit(gpointer klass, gpointer) {
    g_parentElementClass = static_cast<GstElementClass *>(g_type_class_peek_parent(klass));
    g_parentSourceClass = reinterpret_cast<GstBaseSrcClass *>(g_parentElementClass);
    GST_ELEMENT_CLASS(klass)->post_message = postMessage;
    GST_BASE_SRC_CLASS(klass)->create = create;
}

void instanceInit(GTypeInstance *instance, gpointer) {
    g_object_set_qdata_full(G_OBJECT(instance), stateQuark(), new State,
                            [](gpointer data) { delete static_cast<State *>(data); });
    // The pad and the element go together: the pad holds no reference.
    gst_pad_add_probe(GST_BASE_SRC_PAD(instance), GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM, onEvent, instance, nullptr);
}

// Registers the source once GStreamer is up; without an HTTP source to extend
// there is nothing to register.
void registerSource() {
    GstElementFactory *factory = gst_element_factory_find("souphttpsrc");
    if (!factory)
        return;
    GstPluginFeature *loaded = gst_plugin_feature_load(GST_PLUGIN_FEATURE(factory));
    gst_object_unref(factory);
    if (!loaded) {
        qCWarning(lcGst) << "The HTTP source could not be loaded; redirects of streams with headers will fail";
        return;
    }
    const GType parent = gst_element_factory_get_element_type(GST_ELEMENT_FACTORY(loaded));
    gst_object_unref(loaded);
    GTypeQuery query;
    g_type_query(parent, &query);
    if (!query.type || !g_type_is_a(parent, GST_TYPE_BASE_SRC)) {
        qCWarning(lcGst) << "The HTTP source is not a base source; redirects of streams with headers will fail";
        return;
    }
    const GType type = g_type_register_static_simple(parent, "KivoHttpSrc", query.class_size, classInit,
                                                     query.instance_size, instanceInit, GTypeFlags(0));
    if (!gst_element_register(nullptr, "kivohttpsrc", GST_RANK_PRIMARY + 1, type))
        qCWarning(lcGst) << "The redirecting HTTP source could not be registered";
}

} // namespace redirects

struct KivoHeaderTracer {
    GstTracer parent;
};
struct KivoHeaderTracerClass {
    GstTracerClass parentClass;
};

GType kivoHeaderTracerType() {
    static GType type =
        g_type_register_static_simple(GST_TYPE_TRACER, "KivoHeaderTracer", sizeof(KivoHeaderTracerClass), nullptr,
                                      sizeof(KivoHeaderTracer), nullptr, GTypeFlags(0));
    return type;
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
        gst_tracing_register_hook(tracer, "object-created", G_CALLBACK(onObjectCreated));
        clearkey::registerDecryptor();
        redirects::registerSource();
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
    GstElement *playbin = gst_element_factory_make("playbin", nullptr);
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
    m_shown = std::make_shared<std::atomic<bool>>(!seekFirst);
    setEngineOf(playbin, id());
    if (media.headers && !media.headers->isEmpty()) {
        auto &registry = headerRegistry();
        std::lock_guard lock(registry.mutex);
        registry.entries[id()] = HeaderRegistry::Entry{originOf(media.url), *media.headers};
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
            postToPipeline([target](GstElement *pipeline) {
                gst_element_seek_simple(pipeline, GST_FORMAT_TIME,
                                        GstSeekFlags(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE),
                                        target * GST_MSECOND);
            });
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
    m_seeks.advance();
    postToPipeline([target](GstElement *pipeline) {
        gst_element_seek_simple(pipeline, GST_FORMAT_TIME, GstSeekFlags(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE),
                                target * GST_MSECOND);
    });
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
    constexpr qint64 kBeforeEndMs = 100;
    const qint64 target = isCompleted() && duration() > 0 ? std::max<qint64>(0, duration() - kBeforeEndMs) : position();
    postToPipeline([target](GstElement *pipeline) {
        gst_element_seek_simple(pipeline, GST_FORMAT_TIME, GstSeekFlags(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE),
                                target * GST_MSECOND);
    });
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
