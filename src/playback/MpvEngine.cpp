#include "playback/MpvEngine.h"

#include "core/LiveGuard.h"
#include "core/Log.h"
#include "playback/EngineThreads.h"
#include "playback/Log.h"
#include "playback/ManifestTracks.h"
#include "playback/MpvRuntime.h"

#include <QCoreApplication>
#include <QCoro/QCoroFuture>
#include <QCoro/QCoroNetworkReply>
#include <QCoro/QCoroSignal>
#include <QFile>
#include <QGuiApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QOpenGLFunctions>
#include <QQuickOpenGLUtils>
#include <QQuickWindow>
#include <QScopeGuard>
#include <QThreadPool>
#include <QTimer>

#include <mpv/client.h>
#include <mpv/render_gl.h>

#include <cmath>
#include <deque>
#include <vector>

namespace kivo::playback {
namespace {

// Runs `fn` on the UI thread if the object behind `weak` still exists then.
template<typename T, typename Fn>
void postToUi(std::weak_ptr<T> weak, Fn fn) {
    QCoreApplication *app = QCoreApplication::instance();
    if (!app)
        return;
    // Queued even when the caller is already on the UI thread, so `fn` never runs inside an mpv
    // callback, where calls back into mpv are not allowed.
    QMetaObject::invokeMethod(
        app,
        [weak = std::move(weak), fn = std::move(fn)]() mutable {
            // The strong reference keeps the target alive until `fn` returns, even if `fn` leads
            // to release() dropping the engine's own reference.
            if (auto strong = weak.lock())
                fn(*strong);
        },
        Qt::QueuedConnection);
}

// An mpv_node tree built from a QVariant; owns every buffer it points into.
class MpvNode {
public:
    explicit MpvNode(const QVariant &value) { build(m_root, value); }
    mpv_node *get() { return &m_root; }

private:
    // Fills `dst` and recurses for lists and maps. The list "seek", "12.500", "absolute" becomes a
    // NODE_ARRAY with num 3 and three STRING nodes.
    void build(mpv_node &dst, const QVariant &value) {
        switch (value.typeId()) {
        case QMetaType::Bool:
            dst.format = MPV_FORMAT_FLAG;
            dst.u.flag = value.toBool() ? 1 : 0;
            break;
        case QMetaType::Int:
        case QMetaType::LongLong:
        case QMetaType::UInt:
        case QMetaType::ULongLong:
            dst.format = MPV_FORMAT_INT64;
            dst.u.int64 = value.toLongLong();
            break;
        case QMetaType::Double:
            dst.format = MPV_FORMAT_DOUBLE;
            dst.u.double_ = value.toDouble();
            break;
        case QMetaType::QStringList:
        case QMetaType::QVariantList: {
            const QVariantList items = value.toList();
            // Sized once and not grown afterwards, so the pointers that nodes keep into this
            // vector stay valid.
            auto &values = m_values.emplace_back(items.size());
            for (qsizetype i = 0; i < items.size(); ++i)
                build(values[size_t(i)], items[i]);
            auto &list = m_lists.emplace_back();
            list.num = int(items.size());
            list.values = values.data();
            list.keys = nullptr;
            dst.format = MPV_FORMAT_NODE_ARRAY;
            dst.u.list = &list;
            break;
        }
        case QMetaType::QVariantMap: {
            const QVariantMap map = value.toMap();
            auto &values = m_values.emplace_back(map.size());
            auto &keys = m_keys.emplace_back(map.size());
            size_t i = 0;
            for (auto it = map.begin(); it != map.end(); ++it, ++i) {
                // A key and its value must share an index. QVariantMap iterates in key order, so
                // loadCommand() comes out as flags, name, options, url; mpv finds named arguments
                // by key, so the order does not matter.
                keys[i] = text(it.key());
                build(values[i], it.value());
            }
            auto &list = m_lists.emplace_back();
            list.num = int(map.size());
            list.values = values.data();
            list.keys = keys.data();
            dst.format = MPV_FORMAT_NODE_MAP;
            dst.u.list = &list;
            break;
        }
        // Strings land here, and so does every type not listed above, as the text QVariant makes
        // of it; an invalid QVariant becomes an empty string.
        default:
            dst.format = MPV_FORMAT_STRING;
            dst.u.string = text(value.toString());
            break;
        }
    }
    char *text(const QString &s) { return m_strings.emplace_back(s.toUtf8()).data(); }

    mpv_node m_root{};
    // Deques rather than vectors: nested build() calls append while outer ones still hold
    // references, and appending to a deque does not move its elements.
    std::deque<QByteArray> m_strings;
    std::deque<mpv_node_list> m_lists;
    std::deque<std::vector<mpv_node>> m_values;
    std::deque<std::vector<char *>> m_keys;
};

// mpv looks up OpenGL functions through this while the render context is being made, so Qt's
// context must be current on that thread; without one the lookup gives null.
void *getProcAddress(void *, const char *name) {
    QOpenGLContext *context = QOpenGLContext::currentContext();
    return context ? reinterpret_cast<void *>(context->getProcAddress(QByteArray(name))) : nullptr;
}

// One track of mpv's track-list (a map node), when it is audio or subtitles.
std::optional<MediaTrack> trackFrom(const mpv_node &node) {
    if (node.format != MPV_FORMAT_NODE_MAP || !node.u.list)
        return std::nullopt;
    MediaTrack track;
    QString type;
    const mpv_node_list &map = *node.u.list;
    for (int i = 0; i < map.num; ++i) {
        const QByteArray key(map.keys[i]);
        const mpv_node &value = map.values[i];
        const auto text = [&] {
            return value.format == MPV_FORMAT_STRING ? QString::fromUtf8(value.u.string) : QString();
        };
        const bool flag = value.format == MPV_FORMAT_FLAG && value.u.flag != 0;
        if (key == "id" && value.format == MPV_FORMAT_INT64)
            track.id = QString::number(value.u.int64);
        else if (key == "type")
            type = text();
        else if (key == "lang")
            track.language = text();
        else if (key == "title")
            track.name = text();
        else if (key == "default")
            track.isDefault = flag;
        else if (key == "forced")
            track.forced = flag;
        else if (key == "hearing-impaired")
            track.hearingImpaired = flag;
        else if (key == "selected")
            track.selected = flag;
    }
    if (type == QLatin1String("audio"))
        track.kind = TrackKind::Audio;
    else if (type == QLatin1String("sub"))
        track.kind = TrackKind::Subtitle;
    else
        return std::nullopt;
    // Commentary has no flag of its own in mpv's list: the stream's name says it.
    track.commentary = track.name.contains(QLatin1String("commentary"), Qt::CaseInsensitive);
    if (track.id.isEmpty())
        return std::nullopt;
    return track;
}

// Three decimals keep the milliseconds, and QString::number writes a dot in every locale, as mpv
// expects: 90500 becomes "90.500".
QString secondsText(qint64 ms) { return QString::number(double(ms) / 1000.0, 'f', 3); }

} // namespace

// ---------------------------------------------------------------------------

std::shared_ptr<MpvCore> MpvCore::create() {
    mpv_handle *handle = mpv_create();
    if (!handle)
        return nullptr;
    return std::shared_ptr<MpvCore>(new MpvCore(handle));
}

MpvCore::~MpvCore() {
    // Destroying the core waits for its threads; never block the UI or the
    // render thread on it.
    mpv_handle *handle = m_handle;
    QThreadPool::globalInstance()->start([handle] {
        mpv_terminate_destroy(handle);
        returnFreedMemory();
    });
}

// ---------------------------------------------------------------------------

class MpvRenderer : public QQuickFramebufferObject::Renderer {
public:
    MpvRenderer(std::shared_ptr<MpvCore> core, std::weak_ptr<MpvVideoItem::Link> link)
        : m_core(std::move(core)), m_link(std::move(link)) {}

    ~MpvRenderer() override {
        // Render thread, with the context current: the render context goes
        // first, then the handle may go.
        if (m_context) {
            // Unhooked first, so that mpv cannot call onUpdate() with a renderer that is being
            // destroyed.
            mpv_render_context_set_update_callback(m_context, nullptr, nullptr);
            mpv_render_context_free(m_context);
        }
        m_core.reset();
    }

    // Called while the UI thread waits (sync): nothing slow here. The
    // render context is made at the first render, which the UI thread does
    // not wait for (making it compiles mpv's renderer, long on software GL).
    // The framebuffer follows the item's pixel size, so the picture is drawn
    // once, at the size it shows.
    QOpenGLFramebufferObject *createFramebufferObject(const QSize &size) override {
        auto *fbo = new QOpenGLFramebufferObject(size);
        if (m_software)
            keepOpaque(fbo->texture());
        return fbo;
    }

    // While the UI thread waits.
    void synchronize(QQuickFramebufferObject *item) override { m_window = item->window(); }

    // Runs only when mpv reported something to draw (its update callback
    // asks the item for a frame) or the framebuffer was remade.
    void render() override {
        createContext();
        if (!m_context)
            return;
        const uint64_t flags = mpv_render_context_update(m_context);
        QOpenGLFramebufferObject *fbo = framebufferObject();
        if (m_software)
            renderToMemory(fbo);
        else
            renderWithGl(fbo);
        QQuickOpenGLUtils::resetOpenGLState();
        if ((flags & MPV_RENDER_UPDATE_FRAME) && !m_frameReported && m_window) {
            // The swap that ends this frame shows the picture (the signal
            // comes on this thread).
            m_frameReported = true;
            QObject::connect(
                m_window, &QQuickWindow::frameSwapped, m_window,
                [link = m_link] { postToUi(link, [](MpvVideoItem::Link &l) { Q_EMIT l.item->frameShown(); }); },
                Qt::ConnectionType(Qt::DirectConnection | Qt::SingleShotConnection));
        }
    }

private:
    void renderWithGl(QOpenGLFramebufferObject *fbo) {
        mpv_opengl_fbo target{static_cast<int>(fbo->handle()), fbo->width(), fbo->height(), 0};
        int flipY = 0;
        mpv_render_param params[] = {{MPV_RENDER_PARAM_OPENGL_FBO, &target},
                                     {MPV_RENDER_PARAM_FLIP_Y, &flipY},
                                     {MPV_RENDER_PARAM_INVALID, nullptr}};
        mpv_render_context_render(m_context, params);
    }

    // mpv converts the frame straight into the pixels the texture takes in
    // one upload (no pass of its own through the software rasteriser).
    void renderToMemory(QOpenGLFramebufferObject *fbo) {
        const QSize size = fbo->size();
        // Rows on 64-byte boundaries keep mpv's converter on its fast path.
        size_t stride = (size_t(size.width()) * 4 + 63) / 64 * 64;
        const size_t bytes = stride * size_t(size.height()) + 64;
        if (m_pixels.size() < bytes)
            m_pixels.resize(bytes);
        auto *pixels = reinterpret_cast<void *>((reinterpret_cast<uintptr_t>(m_pixels.data()) + 63) & ~uintptr_t(63));
        int dimensions[2] = {size.width(), size.height()};
        char format[] = "rgb0";
        mpv_render_param params[] = {{MPV_RENDER_PARAM_SW_SIZE, dimensions},
                                     {MPV_RENDER_PARAM_SW_FORMAT, format},
                                     {MPV_RENDER_PARAM_SW_STRIDE, &stride},
                                     {MPV_RENDER_PARAM_SW_POINTER, pixels},
                                     {MPV_RENDER_PARAM_INVALID, nullptr}};
        if (mpv_render_context_render(m_context, params) < 0)
            return;
        QOpenGLFunctions *gl = QOpenGLContext::currentContext()->functions();
        gl->glBindTexture(GL_TEXTURE_2D, fbo->texture());
        gl->glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        gl->glPixelStorei(GL_UNPACK_ROW_LENGTH, int(stride / 4));
        gl->glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, size.width(), size.height(), GL_RGBA, GL_UNSIGNED_BYTE, pixels);
        gl->glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    }

    // The fourth byte of mpv's pixels is undefined: the texture reads as
    // opaque whatever it holds.
    static void keepOpaque(GLuint texture) {
        constexpr GLenum kTextureSwizzleA = 0x8E45; // GL_TEXTURE_SWIZZLE_A (GL 3.3, GLES 3.0)
        QOpenGLFunctions *gl = QOpenGLContext::currentContext()->functions();
        gl->glBindTexture(GL_TEXTURE_2D, texture);
        gl->glTexParameteri(GL_TEXTURE_2D, kTextureSwizzleA, GL_ONE);
        gl->glBindTexture(GL_TEXTURE_2D, 0);
    }

    // Runs on an mpv thread, where render API calls are not allowed, so it only requests a
    // repaint; Qt Quick then calls render() on its own render thread.
    static void onUpdate(void *data) {
        auto *self = static_cast<MpvRenderer *>(data);
        postToUi(self->m_link, [](MpvVideoItem::Link &link) { link.item->update(); });
    }

    void createContext() {
        if (m_context || m_failed || !m_core)
            return;
        QOpenGLContext *context = QOpenGLContext::currentContext();
        const auto *glRenderer = context ? context->functions()->glGetString(GL_RENDERER) : nullptr;
        m_software = glRenderer && MpvEngine::drawsOnProcessor(reinterpret_cast<const char *>(glRenderer));
        mpv_opengl_init_params glInit{getProcAddress, nullptr};
        const char *api = m_software ? MPV_RENDER_API_TYPE_SW : MPV_RENDER_API_TYPE_OPENGL;
        mpv_render_param params[] = {
            {MPV_RENDER_PARAM_API_TYPE, const_cast<char *>(api)},
            {m_software ? MPV_RENDER_PARAM_INVALID : MPV_RENDER_PARAM_OPENGL_INIT_PARAMS, &glInit},
            {MPV_RENDER_PARAM_INVALID, nullptr}};
        const int result = mpv_render_context_create(&m_context, m_core->handle(), params);
        if (result < 0) {
            m_context = nullptr;
            m_failed = true;
            const QString message = QString::fromUtf8(mpv_error_string(result));
            postToUi(m_link, [message](MpvVideoItem::Link &link) { Q_EMIT link.item->renderContextFailed(message); });
            return;
        }
        mpv_render_context_set_update_callback(m_context, &MpvRenderer::onUpdate, this);
        if (m_software && framebufferObject())
            keepOpaque(framebufferObject()->texture());
        qCDebug(lcMpv) << "mpv renders" << (m_software ? "in memory (software OpenGL)" : "with OpenGL");
        // Memory rows run top-down, as the scene graph reads the texture: the
        // picture needs no mirroring (the tracks journey looks for the
        // subtitles at the bottom of the screen).
        postToUi(m_link, [](MpvVideoItem::Link &link) {
            link.item->m_ready = true;
            Q_EMIT link.item->renderContextCreated();
        });
    }

    std::shared_ptr<MpvCore> m_core;
    std::weak_ptr<MpvVideoItem::Link> m_link;
    mpv_render_context *m_context = nullptr;
    bool m_failed = false;
    bool m_frameReported = false;
    bool m_software = false;
    std::vector<unsigned char> m_pixels;
    QQuickWindow *m_window = nullptr; // outlives its renderer
};

// The item keeps the lasting strong reference to its Link, so once the item is destroyed, UI calls
// still queued for it are dropped.
MpvVideoItem::MpvVideoItem(std::shared_ptr<MpvCore> core, QQuickItem *parent)
    : QQuickFramebufferObject(parent), m_core(std::move(core)), m_link(std::make_shared<Link>(Link{this})) {}

MpvVideoItem::~MpvVideoItem() = default;

QQuickFramebufferObject::Renderer *MpvVideoItem::createRenderer() const {
    // Called on the render thread while the UI thread waits.
    return new MpvRenderer(m_core, m_link);
}

// ---------------------------------------------------------------------------

MpvEngine::MpvEngine(std::shared_ptr<platform::WakeLock> wakeLock, QObject *parent)
    : PlaybackEngine(parent), m_wakeLock(std::move(wakeLock)) {
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        // In the background playback pauses and does not resume by itself.
        if (state == Qt::ApplicationHidden || state == Qt::ApplicationSuspended)
            pause();
    });
}

MpvEngine::~MpvEngine() { release(); }

QVariantMap MpvEngine::loadCommand(const EngineMedia &media) {
    QVariantMap command{{QStringLiteral("name"), QStringLiteral("loadfile")},
                        {QStringLiteral("url"), media.url},
                        {QStringLiteral("flags"), QStringLiteral("replace")}};
    // A missing, zero or negative start leaves the option out; 90500 gives "start=90.500".
    if (media.startPositionMs && *media.startPositionMs > 0)
        command.insert(QStringLiteral("options"), QStringLiteral("start=") + secondsText(*media.startPositionMs));
    return command;
}

bool MpvEngine::drawsOnProcessor(QByteArrayView glRenderer) {
    for (const char *name : {"llvmpipe", "softpipe", "swrast", "Software Rasterizer", "SwiftShader"})
        if (glRenderer.contains(QByteArrayView(name)))
            return true;
    return false;
}

QStringList MpvEngine::headerFields(const HeaderMap &headers) {
    QStringList fields;
    for (auto it = headers.begin(); it != headers.end(); ++it)
        fields << it.key() + QStringLiteral(": ") + it.value();
    return fields;
}

void MpvEngine::setProperty(const char *name, const QVariant &value) {
    if (!m_core)
        return;
    // The value is copied: the node may go when the call returns. The
    // outcome comes back as an event.
    MpvNode node(value);
    if (const int result = mpv_set_property_async(m_core->handle(), 0, name, MPV_FORMAT_NODE, node.get()); result < 0)
        qCWarning(lcMpv) << "mpv refused the setting" << name << ':' << mpv_error_string(result);
}

namespace {

// A core started off the UI thread, or why it could not start.
struct StartedCore {
    std::shared_ptr<MpvCore> core;
    QString failure;
};

// Creates, configures and initialises a core. Runs on a worker: creating a
// core and mpv_initialize wait for mpv's own threads.
StartedCore startCore(bool exposed, PictureFit fit, std::optional<QStringList> headerFields) {
    try {
        initializeMpvRuntime();
    } catch (const MpvInitError &error) {
        return {nullptr, QString::fromUtf8(error.what())};
    }
    std::shared_ptr<MpvCore> core = MpvCore::create();
    if (!core)
        return {nullptr, QStringLiteral("libmpv could not create a player")};
    mpv_handle *h = core->handle();
    const auto option = [h](const char *name, const char *value) { mpv_set_option_string(h, name, value); };
    option("config", "no");
    option("load-scripts", "no");
    option("ytdl", "no");
    option("terminal", "no");
    option("input-default-bindings", "no");
    option("input-vo-keyboard", "no");
    option("osc", "no");
    option("vo", exposed ? "libmpv" : "null");
    option("hwdec", "no");
    option("keep-open", "yes");
    option("idle", "yes");
    option("audio-fallback-to-null", "yes");
    option("background", "#000000");
    option("scale", "bilinear");
    option("dscale", "bilinear");
    option("cscale", "bilinear");
    // The software renderer's converter, used where OpenGL itself draws on
    // the processor: the same bilinear scaling, no dithering of 8-bit video
    // to 8-bit pixels, and its fast paths.
    option("sws-fast", "yes");
    option("sws-scaler", "bilinear");
    option("zimg-scaler", "bilinear");
    option("zimg-dither", "no");
    option("sub-auto", "no");
    // FFmpeg reads an HLS stream's WebVTT renditions only when asked to.
    option("demuxer-lavf-o", "strict=experimental");
    option("panscan", fit == PictureFit::Cover ? "1.0" : "0.0");
    // The demuxer's cache: enough to ride out a slow segment, not a whole
    // title read ahead (mpv's defaults let it take 200 MB).
    option("demuxer-max-bytes", MpvEngine::kDemuxerMaxBytes);
    option("demuxer-max-back-bytes", MpvEngine::kDemuxerMaxBackBytes);
    // FFmpeg sends a request's headers on to wherever a redirect points and
    // has no way to keep them to their origin: a stream with headers follows
    // no redirect, and fails on one (the players then turn to the built-in
    // engine, which follows it with the headers kept to their origin).
    if (headerFields)
        option("stream-lavf-o", "max_redirects=0");
    if (const int result = mpv_initialize(h); result < 0)
        return {nullptr, QStringLiteral("libmpv could not start: ") + QString::fromUtf8(mpv_error_string(result))};
    if (headerFields) {
        MpvNode node(*headerFields);
        mpv_set_property(h, "http-header-fields", MPV_FORMAT_NODE, node.get());
    }
    mpv_request_log_messages(h, "warn");
    for (const char *name : {"pause", "eof-reached", "paused-for-cache"})
        mpv_observe_property(h, 0, name, MPV_FORMAT_FLAG);
    for (const char *name : {"time-pos", "duration"})
        mpv_observe_property(h, 0, name, MPV_FORMAT_DOUBLE);
    for (const char *name : {"width", "height", "dwidth", "dheight"})
        mpv_observe_property(h, 0, name, MPV_FORMAT_INT64);
    mpv_observe_property(h, 0, "track-list", MPV_FORMAT_NODE);
    return {std::move(core), {}};
}

} // namespace

QCoro::Task<> MpvEngine::open(EngineMedia media, QQuickItem *surface) {
    if (isReleased() || m_core || m_opening)
        throw EngineStartError("The mpv-based engine instance cannot be opened again");
    if (!surface || !surface->window())
        throw EngineStartError("The mpv-based engine has no video surface in a window");
    m_opening = true;
    m_live = media.isLive;
    readDeclaredTracks(media); // runs beside the opening
    // A window that is not shown (hidden or minimised) runs no render job, so
    // the render context cannot be made yet: play without a picture (null
    // video output) and switch to the render API once the context exists.
    const bool exposed = surface->window()->isExposed();
    const QPointer<QQuickItem> surfaceAlive(surface);
    const core::LiveGuard alive(this);
    std::optional<QStringList> fields;
    if (media.headers)
        fields = headerFields(*media.headers);
    // A core that comes back after a release is dropped here, and destroyed
    // off the UI thread like any other. (The job is made before the co_await:
    // GCC 12 destroys a temporary with captures in a co_await expression
    // twice.)
    auto job = [exposed, fit = media.fit, fields = std::move(fields)] { return startCore(exposed, fit, fields); };
    QFuture<StartedCore> starting = runOnWorker(std::move(job));
    StartedCore started = co_await starting;
    if (!alive || isReleased())
        throw EngineStartError("The mpv-based engine was released while opening");
    if (!started.core)
        throw EngineStartError(started.failure.toStdString());
    if (!surfaceAlive || !surface->window())
        throw EngineStartError("The mpv-based engine's video surface went away while opening");
    m_core = std::move(started.core);
    m_events = std::make_shared<EventLink>();
    m_events->engine = this;
    m_events->self = m_events;
    mpv_set_wakeup_callback(m_core->handle(), &MpvEngine::onWakeup, m_events.get());
    onWakeup(m_events.get()); // whatever the core reported before

    // The video output needs the render context before a file is loaded.
    m_item = new MpvVideoItem(m_core);
    m_item->setParentItem(surface);
    fillParent(m_item);
    m_item->setAcceptedMouseButtons(Qt::NoButton);
    // The framebuffer has the item's pixel size: drawn 1:1, nothing to filter.
    m_item->setSmooth(false);
    connect(m_item, &MpvVideoItem::frameShown, this, &MpvEngine::noteFrameShown);
    m_item->update();
    surface->window()->update();

    if (!exposed) {
        connect(m_item, &MpvVideoItem::renderContextCreated, this, [this] {
            if (isReleased())
                return;
            setProperty("vo", QStringLiteral("libmpv"));
            // The new output gets only frames decoded from now on: none when
            // playback is paused or at its end, or reaches it first. An
            // exact seek to where playback stands brings one; at the end it
            // shows the last frame, and the end still counts as reached.
            m_holdEnd = isCompleted();
            MpvNode refresh(
                QVariantList{QStringLiteral("seek"), secondsText(position()), QStringLiteral("absolute+exact")});
            mpv_command_node_async(m_core->handle(), 0, refresh.get());
        });
        connect(m_item, &MpvVideoItem::renderContextFailed, this, [this](const QString &message) {
            reportError(QStringLiteral("The mpv render context could not be created: ") + message);
        });
    } else if (!m_item->renderContextReady()) {
        auto gate = std::make_shared<OneShotPromise>();
        m_gate = gate.get();
        connect(m_item, &MpvVideoItem::renderContextCreated, gate.get(), &OneShotPromise::succeed);
        connect(m_item, &MpvVideoItem::renderContextFailed, gate.get(), [g = gate.get()](const QString &message) {
            g->fail(QStringLiteral("The mpv render context could not be created: ") + message);
        });
        co_await OneShotPromise::wait(gate, kRenderContextTimeoutMs,
                                      QStringLiteral("The mpv render context was not created in time"));
    }
    if (!alive || isReleased() || !m_core)
        throw EngineStartError("The mpv-based engine was released while opening");

    // loadfile goes to the core's queue; its answer comes back as an event.
    MpvNode command(loadCommand(media));
    auto loaded = std::make_shared<OneShotPromise>();
    m_gate = loaded.get();
    if (const int result = mpv_command_node_async(m_core->handle(), kLoadReply, command.get()); result < 0)
        throw EngineStartError(std::string("mpv could not open the media: ") + mpv_error_string(result));
    co_await OneShotPromise::wait(loaded, kRenderContextTimeoutMs,
                                  QStringLiteral("mpv did not take the media in time"));
    if (!alive || isReleased() || !m_core)
        throw EngineStartError("The mpv-based engine was released while opening");
    setProperty("pause", false);
}

void MpvEngine::onWakeup(void *data) {
    // mpv's thread: post a drain unless one is pending. The engine clears
    // this callback before the link goes; the drain runs on the UI thread,
    // where the engine lives and dies.
    auto *link = static_cast<EventLink *>(data);
    if (link->pending.exchange(true))
        return;
    postToUi(link->self, [](EventLink &l) { l.engine->drainEvents(); });
}

void MpvEngine::drainEvents() {
    // Cleared before reading: an event that arrives during the loop then posts another drain,
    // while clearing afterwards could lose its wakeup.
    if (m_events)
        m_events->pending = false;
    // Tested again on each turn, because handling an event may lead a listener to call release().
    while (m_core && !isReleased()) {
        // Timeout 0 returns at once. The event belongs to mpv and stays valid only until the next
        // mpv_wait_event(), so it is handled right away.
        mpv_event *event = mpv_wait_event(m_core->handle(), 0);
        if (!event || event->event_id == MPV_EVENT_NONE)
            break;
        handleEvent(*event);
    }
}

void MpvEngine::handleEvent(const mpv_event &event) {
    switch (event.event_id) {
    case MPV_EVENT_PROPERTY_CHANGE: {
        const auto *property = static_cast<const mpv_event_property *>(event.data);
        const QByteArray name(property->name);
        const bool has = property->format != MPV_FORMAT_NONE && property->data;
        const auto flag = [&] { return has && *static_cast<int *>(property->data) != 0; };
        const auto number = [&] { return has ? *static_cast<double *>(property->data) : 0.0; };
        const auto integer = [&] { return has ? int(*static_cast<int64_t *>(property->data)) : 0; };
        if (name == "pause") {
            m_paused = flag();
            updatePlaying();
        } else if (name == "time-pos") {
            if (has)
                setPosition(qint64(std::llround(number() * 1000.0)));
        } else if (name == "duration") {
            setDuration(qint64(std::llround(number() * 1000.0)));
        } else if (name == "eof-reached") {
            // The picture's refresh seek at the end leaves it; the end holds.
            if (std::exchange(m_holdEnd, false) && !flag())
                break;
            // A live stream has no end: reaching one means it broke off.
            if (m_live && flag())
                reportError(QStringLiteral("The live stream ended"));
            else
                setCompleted(flag());
        } else if (name == "paused-for-cache") {
            setBuffering(flag());
        } else if (name == "width") {
            m_reportedSize.setWidth(integer());
            updateVideoSize();
        } else if (name == "height") {
            m_reportedSize.setHeight(integer());
            updateVideoSize();
        } else if (name == "dwidth") {
            m_displaySize.setWidth(integer());
            updateVideoSize();
        } else if (name == "dheight") {
            m_displaySize.setHeight(integer());
            updateVideoSize();
        } else if (name == "track-list" && property->format == MPV_FORMAT_NODE && has) {
            updateTracks(*static_cast<const mpv_node *>(property->data));
        }
        break;
    }
    case MPV_EVENT_COMMAND_REPLY:
        if (event.reply_userdata == kLoadReply && m_gate) {
            if (event.error < 0)
                m_gate->fail(QStringLiteral("mpv could not open the media: ") +
                             QString::fromUtf8(mpv_error_string(event.error)));
            else
                m_gate->succeed();
        } else if (event.error < 0) {
            qCWarning(lcMpv) << "mpv refused a command:" << mpv_error_string(event.error);
        }
        break;
    case MPV_EVENT_SET_PROPERTY_REPLY:
        if (event.error < 0)
            qCWarning(lcMpv) << "mpv refused a setting:" << mpv_error_string(event.error);
        break;
    case MPV_EVENT_START_FILE:
        m_fileStarted = true;
        updatePlaying();
        break;
    case MPV_EVENT_LOG_MESSAGE: {
        const auto *message = static_cast<const mpv_event_log_message *>(event.data);
        const QString text = QString::fromUtf8(message->text).trimmed();
        if (!text.isEmpty()) {
            qCWarning(lcMpv).noquote() << QString::fromUtf8(message->prefix) << core::loggable(text);
            m_warnings << QStringLiteral("[%1] %2").arg(QString::fromUtf8(message->prefix), text);
            while (m_warnings.size() > 5)
                m_warnings.removeFirst();
        }
        break;
    }
    case MPV_EVENT_END_FILE: {
        const auto *end = static_cast<const mpv_event_end_file *>(event.data);
        if (end->reason == MPV_END_FILE_REASON_ERROR) {
            m_fileStarted = false;
            updatePlaying();
            QString detail = QString::fromUtf8(mpv_error_string(end->error));
            if (!m_warnings.isEmpty())
                detail += QStringLiteral(": ") + m_warnings.join(QStringLiteral("; "));
            reportError(detail);
        }
        break;
    }
    default:
        break;
    }
}

// An unpaused core with no file does not count as playing. Called whenever either input changes,
// so the wake lock follows playback.
void MpvEngine::updatePlaying() {
    const bool playing = m_fileStarted && !m_paused;
    setPlaying(playing);
    m_wakeLock.want(playing && !isReleased());
}

// Width and height arrive as separate events, so a pair counts only when both are positive. With
// 1280x0 reported and a display size of 1280x720, the latter is used; with neither complete, the
// size is empty.
void MpvEngine::updateVideoSize() {
    if (m_reportedSize.width() > 0 && m_reportedSize.height() > 0)
        setVideoSize(m_reportedSize);
    else if (m_displaySize.width() > 0 && m_displaySize.height() > 0)
        setVideoSize(m_displaySize);
    else
        setVideoSize(QSize());
}

void MpvEngine::updateTracks(const mpv_node &list) {
    QList<MediaTrack> found;
    if (list.format == MPV_FORMAT_NODE_ARRAY && list.u.list) {
        for (int i = 0; i < list.u.list->num; ++i)
            if (std::optional<MediaTrack> track = trackFrom(list.u.list->values[i]))
                found << *track;
    }
    m_engineTracks = found;
    setTracks(withDeclaredTracks(std::move(found), m_declaredTracks));
}

QCoro::Task<> MpvEngine::readDeclaredTracks(EngineMedia media) {
    const QUrl url(media.url);
    if (!mayDeclareTracks(url))
        co_return;
    const core::LiveGuard alive(this);
    QByteArray text;
    if (url.isLocalFile()) {
        QFuture<QByteArray> reading = runOnWorker([path = url.toLocalFile()] {
            QFile file(path);
            return file.open(QIODevice::ReadOnly) && file.size() <= kManifestMaxBytes ? file.readAll() : QByteArray();
        });
        text = co_await reading;
    } else {
        // A stream opened before this one gives its reading up.
        if (m_manifest)
            m_manifest->abort();
        // The manager (and its reply) belongs to this reading, not to the
        // engine: the reply's end resumes the reading after the event loop
        // turns, which a reply deleted with the engine would never do.
        auto *network = new QNetworkAccessManager();
        const auto dropNetwork = qScopeGuard([network] { network->deleteLater(); });
        QNetworkRequest request(url);
        request.setTransferTimeout(kManifestTimeoutMs);
        if (media.headers) {
            // As mpv asks for the stream: the headers, and no redirect with them.
            request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
            for (auto it = media.headers->begin(); it != media.headers->end(); ++it)
                request.setRawHeader(it.key().toUtf8(), it.value().toUtf8());
        }
        QNetworkReply *reply = network->get(request);
        m_manifest = reply;
        connect(reply, &QNetworkReply::downloadProgress, reply, [reply](qint64 received, qint64) {
            if (received > kManifestMaxBytes)
                reply->abort();
        });
        co_await qCoro(reply).waitForFinished();
        if (!alive)
            co_return; // the engine went (it aborted the reply)
        if (reply->error() == QNetworkReply::NoError)
            text = reply->readAll();
        else if (reply->error() != QNetworkReply::OperationCanceledError)
            qCWarning(lcMpv) << "The stream's manifest could not be read for its track names:"
                             << core::loggable(reply->errorString());
    }
    if (!alive || isReleased() || text.isEmpty())
        co_return;
    m_declaredTracks = readManifestTracks(text, StreamsPer::Playlist);
    if (!m_declaredTracks.isEmpty() && !m_engineTracks.isEmpty())
        setTracks(withDeclaredTracks(m_engineTracks, m_declaredTracks));
}

void MpvEngine::selectTrack(TrackKind kind, std::optional<QString> trackId) {
    if (kind == TrackKind::Audio && !trackId)
        return;
    setProperty(kind == TrackKind::Audio ? "aid" : "sid", trackId.value_or(QStringLiteral("no")));
}

// Only asks mpv; m_paused and the playing state change when the "pause" event comes back.
void MpvEngine::play() { setProperty("pause", false); }

void MpvEngine::pause() { setProperty("pause", true); }

void MpvEngine::seek(qint64 positionMs) {
    if (!m_core)
        return;
    m_holdEnd = false;
    MpvNode command(
        QVariantList{QStringLiteral("seek"), secondsText(std::max<qint64>(0, positionMs)), QStringLiteral("absolute")});
    mpv_command_node_async(m_core->handle(), 0, command.get());
}

void MpvEngine::setFit(PictureFit fit) { setProperty("panscan", fit == PictureFit::Cover ? 1.0 : 0.0); }

void MpvEngine::release() {
    if (isReleased())
        return;
    markReleased();
    m_wakeLock.want(false);
    if (m_gate)
        m_gate->fail(QStringLiteral("The mpv-based engine was released while opening"));
    if (m_manifest)
        m_manifest->abort();
    if (m_core) {
        // No callback may run into this engine from now on.
        mpv_set_wakeup_callback(m_core->handle(), nullptr, nullptr);
        const char *stop[] = {"stop", nullptr};
        mpv_command_async(m_core->handle(), 0, stop);
    }
    m_events.reset();
    if (m_item) {
        // Out of the scene now: its renderer, on the render thread, frees the
        // render context and then lets go of the core.
        m_item->setVisible(false);
        m_item->setParentItem(nullptr);
        m_item->deleteLater();
        m_item = nullptr;
    }
    m_core.reset();
}

} // namespace kivo::playback
