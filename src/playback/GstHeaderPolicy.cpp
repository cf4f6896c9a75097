#include "playback/GstHeaderPolicy.h"

#include "core/Log.h"
#include "playback/Log.h"

#include <QUrl>

#include <gst/base/gstbasesrc.h>
#include <gst/gst.h>

#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

namespace kivo::playback::gstheaders {

namespace {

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

} // namespace

namespace {

// The demuxers that fetch on their own, with the rank each had.
struct DemuxerHold {
    std::mutex mutex;
    int holders = 0;
    std::map<QByteArray, guint> ranks;
};

DemuxerHold &demuxerHold() {
    static DemuxerHold hold;
    return hold;
}

void rankOwnFetchers(bool held) {
    GstRegistry *registry = gst_registry_get();
    auto &hold = demuxerHold();
    for (const char *name : {"hlsdemux2", "dashdemux2", "mssdemux2"}) {
        GstPluginFeature *feature = gst_registry_lookup_feature(registry, name);
        if (!feature)
            continue;
        if (held) {
            hold.ranks[name] = gst_plugin_feature_get_rank(feature);
            gst_plugin_feature_set_rank(feature, GST_RANK_NONE);
        } else if (const auto it = hold.ranks.find(name); it != hold.ranks.end()) {
            gst_plugin_feature_set_rank(feature, it->second);
        }
        gst_object_unref(feature);
    }
}

} // namespace

void holdDemuxers() {
    auto &hold = demuxerHold();
    std::lock_guard lock(hold.mutex);
    if (hold.holders++ == 0)
        rankOwnFetchers(true);
}

bool demuxersHeld() {
    auto &hold = demuxerHold();
    std::lock_guard lock(hold.mutex);
    return hold.holders > 0;
}

void releaseDemuxers() {
    auto &hold = demuxerHold();
    std::lock_guard lock(hold.mutex);
    if (hold.holders > 0 && --hold.holders == 0)
        rankOwnFetchers(false);
}

void install() {
    // Lives for the rest of the process.
    auto *tracer = static_cast<GstTracer *>(g_object_new(kivoHeaderTracerType(), nullptr));
    gst_tracing_register_hook(tracer, "element-change-state-pre", G_CALLBACK(onElementStateChangePre));
    gst_tracing_register_hook(tracer, "object-created", G_CALLBACK(onObjectCreated));
    redirects::registerSource();
}

void markPipeline(GstElement *pipeline, PlaybackEngine::Id engine) { setEngineOf(pipeline, engine); }

void setHeaders(PlaybackEngine::Id engine, const QString &url, const HeaderMap &headers) {
    auto &registry = headerRegistry();
    std::lock_guard lock(registry.mutex);
    registry.entries[engine] = HeaderRegistry::Entry{originOf(url), headers};
}

void forgetHeaders(PlaybackEngine::Id engine) {
    auto &registry = headerRegistry();
    std::lock_guard lock(registry.mutex);
    registry.entries.erase(engine);
}

} // namespace kivo::playback::gstheaders
