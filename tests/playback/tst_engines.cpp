// Both engines in a real window against media served on loopback.

#include "EngineFixture.h"
#include "support/Await.h"
#include "support/FakePlatform.h"

#include "core/AsyncValue.h"
#include "playback/EngineHost.h"
#include "playback/GstEngine.h"
#include "playback/MpvEngine.h"

#include <QElapsedTimer>
#include <QImage>
#include <QKeyEvent>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSemaphore>
#include <QTest>
#include <QThread>
#include <QThreadPool>

#include <dlfcn.h>
#include <gst/gst.h>
#include <mpv/client.h>

#include <algorithm>
#include <atomic>
#include <mutex>

using namespace kivo;
using namespace kivo::playback;
using playback::PlayerPreference;

Q_DECLARE_METATYPE(kivo::playback::PlayerPreference)
Q_DECLARE_METATYPE(kivo::playback::PictureFit)
Q_DECLARE_METATYPE(kivo::playback::PlaybackDrmType)
Q_DECLARE_METATYPE(kivo::playback::DrmConfig)

namespace {

// Only the mpv engine receives the wake lock; for any other kind the argument is dropped. That is
// why the wake lock checks in the tests are limited to mpv rows.
std::unique_ptr<PlaybackEngine> makeEngine(PlayerPreference kind, std::shared_ptr<platform::WakeLock> wakeLock = {}) {
    if (kind == PlayerPreference::MpvEngine)
        return std::make_unique<MpvEngine>(std::move(wakeLock));
    return std::make_unique<GstEngine>();
}

// Compares channel by channel with a tolerance, because lossy video and colour conversion shift
// pure colours. For red (255, 0, 0), a pixel of (200, 40, 30) passes with differences of 55, 40
// and 30, while one of (195, 0, 0) fails because 60 is already too far.
bool near(QRgb pixel, QColor expected) {
    const QColor c(pixel);
    return std::abs(c.red() - expected.red()) < 60 && std::abs(c.green() - expected.green()) < 60 &&
           std::abs(c.blue() - expected.blue()) < 60;
}

// Waits until `done` holds, processing events.
template<typename Pred>
bool waitFor(Pred done, int timeoutMs = 15000) {
    // The predicate may run many times and between events, so it should only read state. The
    // result is false on a timeout, so callers have to check it.
    return QTest::qWaitFor(done, timeoutMs);
}

// An engine start that runs while the test goes on.
struct Opening {
    // Set on success and on failure alike, so it says only that the start is over; `error` tells
    // which way it ended.
    bool done = false;
    std::exception_ptr error;
    // Has to stay the last member. Members are initialised in declaration order and a QCoro task
    // starts running at once, so `run` may write `done` and `error` before the constructor
    // returns; if they were declared after it, their initialisers would wipe the result.
    QCoro::Task<> runner;

    // The engine is already opening when the constructor returns. The coroutine keeps writing
    // through `this`, so the object has to stay at one address and outlive the start.
    Opening(PlaybackEngine *engine, EngineMedia media, QQuickItem *surface)
        : runner(run(engine->open(std::move(media), surface))) {}
    // Takes the task by value so that it lives in the coroutine frame across suspensions.
    // Exceptions end here and are kept for the test to inspect, since nobody awaits `runner`.
    QCoro::Task<> run(QCoro::Task<> opening) {
        try {
            co_await std::move(opening);
        } catch (...) {
            // Stored before `done` is set, so a test that has seen `done` can read the final
            // error.
            error = std::current_exception();
        }
        done = true;
    }
    QString failure() const { return core::errorText(error); }
};

// Holds the first pipeline teardown, seek, start (its first state change) or
// position query that GStreamer runs after being armed, on whichever thread
// runs it: until the UI event loop has turned (or three seconds pass), or
// for a fixed time. Run on the UI thread, the first hold can only time out.
namespace hold {
enum Point { none, teardown, seek, start, query };
std::atomic<int> armed{none};
std::atomic<int> holdMs{0};
std::atomic<bool> uiTurned{false};
// Says that the hold is over, not that it has begun; the test waits for this before it reads
// `sawUiTurn`.
std::atomic<bool> held{false};
std::atomic<bool> sawUiTurn{false};

void wait() {
    QElapsedTimer clock;
    clock.start();
    if (holdMs > 0) {
        QThread::msleep(holdMs);
    } else {
        while (!uiTurned && clock.elapsed() < 3000)
            QThread::msleep(5);
    }
    sawUiTurn = uiTurned.load();
    held = true;
}
void maybeHold(Point point) {
    int expected = point;
    if (armed.compare_exchange_strong(expected, none))
        wait();
}
void onStateChange(GObject *, GstClockTime, GstElement *element, GstStateChange transition) {
    if (!GST_IS_PIPELINE(element))
        return;
    if (transition == GST_STATE_CHANGE_PAUSED_TO_READY)
        maybeHold(teardown);
    else if (transition == GST_STATE_CHANGE_NULL_TO_READY)
        maybeHold(start);
}
void onPushEvent(GObject *, GstClockTime, GstPad *, GstEvent *event) {
    if (GST_EVENT_TYPE(event) == GST_EVENT_SEEK)
        maybeHold(seek);
}
void onQuery(GObject *, GstClockTime, GstElement *element, GstQuery *query) {
    if (GST_IS_PIPELINE(element) && GST_QUERY_TYPE(query) == GST_QUERY_POSITION)
        maybeHold(Point::query);
}
void install() {
    static const bool installed = [] {
        const GType type = g_type_register_static_simple(GST_TYPE_TRACER, "KivoTestHoldTracer", sizeof(GstTracerClass),
                                                         nullptr, sizeof(GstTracer), nullptr, GTypeFlags(0));
        auto *tracer = static_cast<GstTracer *>(g_object_new(type, nullptr));
        gst_tracing_register_hook(tracer, "element-change-state-pre", G_CALLBACK(onStateChange));
        gst_tracing_register_hook(tracer, "pad-push-event-pre", G_CALLBACK(onPushEvent));
        gst_tracing_register_hook(tracer, "element-query-pre", G_CALLBACK(onQuery));
        return true;
    }();
    Q_UNUSED(installed);
}
// Holds the next `point` until the UI has turned, or for `ms` when given.
void arm(Point point, int ms = 0) {
    uiTurned = held = sawUiTurn = false;
    holdMs = ms;
    armed = point;
    QTimer::singleShot(0, [] { uiTurned = true; });
}
} // namespace hold

// While armed, every call into libmpv that waits for mpv's core (creating
// and initialising it, the synchronous commands and property calls,
// destroying it) is held for a while on whichever thread makes it; calls
// made on the UI thread are counted.
namespace mpvhold {
constexpr int kHoldMs = 2000;
std::atomic<bool> armed{false};
std::atomic<int> held{0};
std::atomic<int> onUiThread{0};
std::mutex namesMutex;
QStringList namesOnUiThread;

void hold(const char *name) {
    if (!armed)
        return;
    QCoreApplication *app = QCoreApplication::instance();
    if (app && QThread::currentThread() == app->thread()) {
        ++onUiThread;
        const std::lock_guard lock(namesMutex);
        namesOnUiThread << QString::fromLatin1(name);
    }
    ++held;
    QThread::msleep(kHoldMs);
}
template<typename Fn>
Fn real(const char *name) {
    return reinterpret_cast<Fn>(dlsym(RTLD_NEXT, name));
}
} // namespace mpvhold

} // namespace

// The test program's own definitions come first for the app library too; each
// passes on to libmpv's.
extern "C" {
int mpv_initialize(mpv_handle *ctx) {
    static const auto next = mpvhold::real<int (*)(mpv_handle *)>("mpv_initialize");
    mpvhold::hold("mpv_initialize");
    return next(ctx);
}
int mpv_command(mpv_handle *ctx, const char **args) {
    static const auto next = mpvhold::real<int (*)(mpv_handle *, const char **)>("mpv_command");
    mpvhold::hold("mpv_command");
    return next(ctx, args);
}
int mpv_command_node(mpv_handle *ctx, mpv_node *args, mpv_node *result) {
    static const auto next = mpvhold::real<int (*)(mpv_handle *, mpv_node *, mpv_node *)>("mpv_command_node");
    mpvhold::hold("mpv_command_node");
    return next(ctx, args, result);
}
int mpv_set_property(mpv_handle *ctx, const char *name, mpv_format format, void *data) {
    static const auto next = mpvhold::real<int (*)(mpv_handle *, const char *, mpv_format, void *)>("mpv_set_property");
    mpvhold::hold("mpv_set_property");
    return next(ctx, name, format, data);
}
int mpv_set_property_string(mpv_handle *ctx, const char *name, const char *data) {
    static const auto next =
        mpvhold::real<int (*)(mpv_handle *, const char *, const char *)>("mpv_set_property_string");
    mpvhold::hold("mpv_set_property_string");
    return next(ctx, name, data);
}
int mpv_get_property(mpv_handle *ctx, const char *name, mpv_format format, void *data) {
    static const auto next = mpvhold::real<int (*)(mpv_handle *, const char *, mpv_format, void *)>("mpv_get_property");
    mpvhold::hold("mpv_get_property");
    return next(ctx, name, format, data);
}
void mpv_terminate_destroy(mpv_handle *ctx) {
    static const auto next = mpvhold::real<void (*)(mpv_handle *)>("mpv_terminate_destroy");
    mpvhold::hold("mpv_terminate_destroy");
    next(ctx);
}
}

namespace {

// The frames a window shows and the keys it receives, and the longest gap
// between two of each: a timer asks for a frame and posts a key every 20 ms,
// so both stop when the UI thread stops, and frames also when the render
// thread does.
class FlowWatch : public QObject {
public:
    explicit FlowWatch(QQuickWindow *window) : m_window(window) {
        m_frameClock.start();
        m_keyClock.start();
        connect(
            window, &QQuickWindow::frameSwapped, this,
            [this] {
                const std::lock_guard lock(m_mutex);
                m_longestFrameGap = std::max(m_longestFrameGap, m_frameClock.restart());
                ++m_frames;
            },
            Qt::DirectConnection);
        window->installEventFilter(this);
        m_tick.setInterval(20);
        connect(&m_tick, &QTimer::timeout, this, [this] {
            m_window->update();
            QCoreApplication::postEvent(m_window, new QKeyEvent(QEvent::KeyPress, Qt::Key_F20, Qt::NoModifier));
        });
        m_tick.start();
    }
    ~FlowWatch() override {
        m_tick.stop();
        m_window->removeEventFilter(this);
        disconnect(m_window, nullptr, this, nullptr);
    }
    qint64 longestFrameGapMs() {
        const std::lock_guard lock(m_mutex);
        return std::max(m_longestFrameGap, m_frameClock.elapsed());
    }
    qint64 longestKeyGapMs() const { return std::max(m_longestKeyGap, m_keyClock.elapsed()); }
    int keys() const { return m_keys; }
    int frames() {
        const std::lock_guard lock(m_mutex);
        return m_frames;
    }
    // Both kept flowing: no gap longer than `ms`.
    bool flowed(qint64 ms, QString *why) {
        const qint64 frameGap = longestFrameGapMs();
        const qint64 keyGap = longestKeyGapMs();
        *why = QStringLiteral("longest gap between frames %1 ms (%2 frames), between keys %3 ms (%4 keys)")
                   .arg(frameGap)
                   .arg(frames())
                   .arg(keyGap)
                   .arg(keys());
        return frameGap < ms && keyGap < ms;
    }

protected:
    bool eventFilter(QObject *object, QEvent *event) override {
        if (object == m_window && event->type() == QEvent::KeyPress &&
            static_cast<QKeyEvent *>(event)->key() == Qt::Key_F20) {
            m_longestKeyGap = std::max(m_longestKeyGap, m_keyClock.restart());
            ++m_keys;
            return true;
        }
        return false;
    }

private:
    QQuickWindow *m_window;
    QTimer m_tick;
    std::mutex m_mutex;
    QElapsedTimer m_frameClock;
    qint64 m_longestFrameGap = 0;
    int m_frames = 0;
    QElapsedTimer m_keyClock;
    qint64 m_longestKeyGap = 0;
    int m_keys = 0;
};

// The longest gap between frames or keys that still counts as flowing
// (generous for slow builds); a hold on the UI or the render thread makes one
// of at least 2 s.
constexpr qint64 kFlowGapMs = 1000;

} // namespace

class TestEngines : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    // Declared after `m_dir`, so it is destroyed before the directory it serves files from is
    // removed.
    std::unique_ptr<test::MediaServer> m_server;
    // One window shared by the tests. Engines draw into its root item or into a child box, so each
    // test has to let go of its engine before the next one uses the surface.
    std::unique_ptr<QQuickView> m_view;

    QQuickItem *surface() const { return m_view->rootObject(); }

    // `headers` stays unset unless it is given, which keeps "no header set" distinct from an empty
    // map.
    EngineMedia media(const QString &path, std::optional<HeaderMap> headers = {}) const {
        EngineMedia m;
        m.url = m_server->url(path).toString();
        m.headers = std::move(headers);
        return m;
    }

    void addEngines() {
        QTest::addColumn<PlayerPreference>("kind");
        // clang-format off
        QTest::newRow("mpv") << PlayerPreference::MpvEngine;
        QTest::newRow("built-in") << PlayerPreference::BuiltInEngine;
        // clang-format on
    }
    // Both engines, each with the bool column `flag` off and on; a tag names
    // each case after the engine.
    void addEnginesWith(const char *flag, const QString &offTag, const QString &onTag) {
        // Column names have to match the variable names in QFETCH, so `flag` must be spelled like
        // the test's own bool.
        QTest::addColumn<PlayerPreference>("kind");
        QTest::addColumn<bool>(flag);
        for (const auto &[kind, name] : {std::pair{PlayerPreference::BuiltInEngine, QStringLiteral("built-in")},
                                         std::pair{PlayerPreference::MpvEngine, QStringLiteral("mpv")}}) {
            for (const bool on : {false, true}) {
                const QString tag = on ? onTag : offTag;
                // An empty tag leaves the bare engine name. With an empty `offTag` and "released
                // while hidden" as `onTag`, the rows are "built-in", "built-in, released while
                // hidden", "mpv" and "mpv, released while hidden".
                QTest::newRow(qPrintable(tag.isEmpty() ? name : name + QStringLiteral(", ") + tag)) << kind << on;
            }
        }
    }

private Q_SLOTS:
    // A failed check here makes Qt Test skip all the tests, so they can use the server and the
    // window without checking for null. The media is created first because the server and the
    // window are both given its directory.
    void initTestCase() {
        QVERIFY(m_dir.isValid());
        QVERIFY(test::makeTestMedia(m_dir.path()));
        m_server = std::make_unique<test::MediaServer>(m_dir.path());
        m_view = test::makeWindow(m_dir.path());
        QVERIFY(m_view);
    }

    // Runs before every data row, so a test that inspects the requests starts from an empty list.
    void init() { m_server->requests.clear(); }

    // Runs first: GStreamer is not up yet. Bringing it up (the registry
    // scan) happens on a worker: the start returns to the event loop before
    // GStreamer is initialised, here while the worker pool is kept busy.
    void firstInitLeavesTheUiThreadFree() {
        if (gst_is_initialized())
            QSKIP("GStreamer was brought up before this test");
        QThreadPool *pool = QThreadPool::globalInstance();
        const int threads = pool->maxThreadCount();
        // With a limit of one thread and the blocker below occupying it, any further job for the
        // global pool has to queue.
        pool->setMaxThreadCount(1);
        std::atomic<bool> busy{true};
        QSemaphore started;
        pool->start([&] {
            started.release();
            while (busy)
                QThread::msleep(5);
        });
        // Waits until the blocker really runs; otherwise the engine's own job could take the only
        // thread first.
        started.acquire();
        GstEngine engine;
        Opening opening(&engine, media(QStringLiteral("clip.mp4")), surface());
        // Sampled before any event is processed, so it shows whether opening brought GStreamer up
        // synchronously.
        const bool upAtOnce = gst_is_initialized();
        QTest::qWait(100);
        const bool upWhileBusy = gst_is_initialized();
        // The blocker is freed and the pool size restored before the first QVERIFY. A failing
        // check returns from the function, which would leave the blocker polling a destroyed
        // `busy` and the pool stuck at one thread; hence the two samples are stored and checked
        // only further down.
        busy = false;
        pool->setMaxThreadCount(threads);
        QVERIFY(waitFor([&] { return opening.done; }, 30000));
        QVERIFY2(!opening.error, qPrintable(opening.failure()));
        QVERIFY(!upAtOnce);
        QVERIFY(!upWhileBusy);
        QVERIFY(waitFor([&] { return engine.position() > 300; }));
        engine.release();
    }

    void playsFirstFrameDurationAndPosition_data() { addEngines(); }
    void playsFirstFrameDurationAndPosition() {
        QFETCH(PlayerPreference, kind);
        auto wakeLock = std::make_shared<test::FakeWakeLock>();
        auto engine = makeEngine(kind, wakeLock);
        QSignalSpy frames(engine.get(), &PlaybackEngine::firstFrameRendered);
        test::await(engine->open(media(QStringLiteral("clip.mp4")), surface()));
        // `wait` notices only emissions that come after it is called. A frame rendered while the
        // start was still being awaited is therefore accepted through the count.
        QVERIFY(frames.wait(15000) || frames.count() == 1);
        QCOMPARE(frames.first().at(0).value<PlaybackEngine::Id>(), engine->id());
        QVERIFY(waitFor([&] { return engine->isPlaying() && engine->position() > 300; }));
        // Container and decoder rounding are allowed for: 5851 to 6149 ms pass.
        QVERIFY2(std::abs(engine->duration() - 6000) < 150, qPrintable(QString::number(engine->duration())));
        QCOMPARE(engine->videoSize(), QSize(320, 180));
        if (kind == PlayerPreference::MpvEngine)
            QVERIFY(wakeLock->held);

        // The picture fills the 16:9 window the right way up.
        const QImage shot = m_view->grabWindow();
        // One sample lies in the upper half and one in the lower. The clip is red above blue, so a
        // picture turned upside down fails both checks.
        QVERIFY2(near(shot.pixel(320, 90), Qt::red), qPrintable(QColor(shot.pixel(320, 90)).name()));
        QVERIFY2(near(shot.pixel(320, 270), Qt::blue), qPrintable(QColor(shot.pixel(320, 270)).name()));

        engine->pause();
        QVERIFY(waitFor([&] { return !engine->isPlaying(); }));
        // Lets the reported position settle after the pause. Over the next 700 ms a clock still
        // running would advance by about 700, far beyond the 60 ms allowed.
        QTest::qWait(300);
        const qint64 pausedAt = engine->position();
        QTest::qWait(700);
        QVERIFY(std::abs(engine->position() - pausedAt) < 60);
        if (kind == PlayerPreference::MpvEngine)
            QVERIFY(waitFor([&] { return !wakeLock->held; }));

        // Issued while paused, so the position has to reach the target without playback carrying
        // it there. From 4000 about two seconds of the clip remain, which keeps the wait for
        // completion short.
        engine->seek(4000);
        QVERIFY(waitFor([&] { return std::abs(engine->position() - 4000) < 300; }));
        engine->play();
        QVERIFY(waitFor([&] { return engine->isCompleted(); }));
        QVERIFY(waitFor([&] { return !engine->isPlaying(); }, 3000));
        QVERIFY(engine->position() <= engine->duration());
        engine->release();
        // Checked without waiting: `release` has to give the wake lock back before it returns.
        if (kind == PlayerPreference::MpvEngine)
            QVERIFY(!wakeLock->held);
    }

    void fitsContainAndCover_data() {
        QTest::addColumn<PlayerPreference>("kind");
        QTest::addColumn<PictureFit>("fit");
        // clang-format off
        QTest::newRow("mpv, contain") << PlayerPreference::MpvEngine << PictureFit::Contain;
        QTest::newRow("mpv, cover") << PlayerPreference::MpvEngine << PictureFit::Cover;
        QTest::newRow("built-in, contain") << PlayerPreference::BuiltInEngine << PictureFit::Contain;
        QTest::newRow("built-in, cover") << PlayerPreference::BuiltInEngine << PictureFit::Cover;
        // clang-format on
    }
    void fitsContainAndCover() {
        QFETCH(PlayerPreference, kind);
        QFETCH(PictureFit, fit);
        // A square box: contain leaves black bands above and below the
        // picture, cover fills the box (cropping the sides).
        QQuickItem box(surface());
        // At 16:9, contain makes the picture 360 wide and 202.5 high, leaving bands of 78.75: rows
        // 20 and 340 are black, while 150 and 210 lie either side of the middle at 180. Cover
        // scales it to 640 by 360 and crops 140 from each side, so rows 20 and 340 show red and
        // blue.
        box.setSize(QSizeF(360, 360));
        auto engine = makeEngine(kind);
        EngineMedia m = media(QStringLiteral("clip.mp4"));
        m.fit = fit;
        test::await(engine->open(m, &box));
        QVERIFY(waitFor([&] { return engine->hasRenderedFrame() && engine->position() > 300; }));
        QTest::qWait(200);
        const QImage shot = m_view->grabWindow();
        const QRgb top = shot.pixel(180, 20);
        const QRgb bottom = shot.pixel(180, 340);
        if (fit == PictureFit::Cover) {
            QVERIFY2(near(top, Qt::red), qPrintable(QColor(top).name()));
            QVERIFY2(near(bottom, Qt::blue), qPrintable(QColor(bottom).name()));
        } else {
            QVERIFY2(near(top, Qt::black), qPrintable(QColor(top).name()));
            QVERIFY2(near(bottom, Qt::black), qPrintable(QColor(bottom).name()));
            QVERIFY(near(shot.pixel(180, 150), Qt::red) && near(shot.pixel(180, 210), Qt::blue));
        }
        engine->release();
    }

    // The start position is reached once the duration is known, and clamped
    // to it: a start past the end of the six-second clip lands at its end
    // with no error, on a file and on HLS alike.
    void startsAtTheGivenPosition_data() {
        QTest::addColumn<PlayerPreference>("kind");
        QTest::addColumn<QString>("path");
        QTest::addColumn<qint64>("startMs");
        QTest::addColumn<qint64>("fromMs");
        QTest::addColumn<qint64>("toMs");
        for (const auto &[kind, name] :
             {std::pair{PlayerPreference::MpvEngine, "mpv"}, std::pair{PlayerPreference::BuiltInEngine, "built-in"}}) {
            // clang-format off
            QTest::addRow("%s, HLS at 3 s", name) << kind << QStringLiteral("hls/master.m3u8") << qint64(3000) << qint64(2900) << qint64(4500);
            QTest::addRow("%s, HLS past the end", name) << kind << QStringLiteral("hls/master.m3u8") << qint64(60000) << qint64(5000) << qint64(6100);
            QTest::addRow("%s, file past the end", name) << kind << QStringLiteral("clip.mp4") << qint64(60000) << qint64(5000) << qint64(6100);
            // clang-format on
        }
    }
    void startsAtTheGivenPosition() {
        QFETCH(PlayerPreference, kind);
        QFETCH(QString, path);
        QFETCH(qint64, startMs);
        QFETCH(qint64, fromMs);
        QFETCH(qint64, toMs);
        auto engine = makeEngine(kind);
        QList<qint64> positions;
        // (Places reported before the duration is known are not judged: mpv
        // reads out its start option before it has opened the stream.)
        connect(engine.get(), &PlaybackEngine::positionChanged, this, [&](PlaybackEngine::Id, qint64 ms) {
            if (engine->duration() > 0)
                positions << ms;
        });
        QSignalSpy errors(engine.get(), &PlaybackEngine::errorOccurred);
        EngineMedia m = media(path);
        m.startPositionMs = startMs;
        test::await(engine->open(m, surface()));
        // Playing from there, or (past the end) finished at once.
        const bool started = waitFor([&] {
            return engine->isCompleted() ||
                   (engine->isPlaying() && engine->hasRenderedFrame() && !positions.isEmpty() && positions.last() > 0);
        });
        QVERIFY2(started, qPrintable(QStringLiteral("playing %1, frame %2, duration %3, %4 positions")
                                         .arg(engine->isPlaying())
                                         .arg(engine->hasRenderedFrame())
                                         .arg(engine->duration())
                                         .arg(positions.size())));
        QVERIFY2(errors.isEmpty(), qPrintable(errors.isEmpty() ? QString() : errors.first().at(1).toString()));
        const auto reached = std::find_if(positions.begin(), positions.end(), [](qint64 ms) { return ms > 0; });
        const qint64 landed = reached != positions.end() ? *reached : engine->position();
        QVERIFY2(landed >= fromMs && landed <= toMs,
                 qPrintable(QStringLiteral("%1 not in %2..%3").arg(landed).arg(fromMs).arg(toMs)));
        // Never a place beyond the end.
        const qint64 furthest =
            positions.isEmpty() ? engine->position() : *std::max_element(positions.begin(), positions.end());
        QVERIFY2(engine->duration() <= 0 || furthest <= engine->duration(),
                 qPrintable(QStringLiteral("%1 past %2").arg(furthest).arg(engine->duration())));
    }

    void reportsAnErrorForAMissingUrl_data() { addEngines(); }
    void reportsAnErrorForAMissingUrl() {
        QFETCH(PlayerPreference, kind);
        auto engine = makeEngine(kind);
        QSignalSpy errors(engine.get(), &PlaybackEngine::errorOccurred);
        bool startFailed = false;
        try {
            // An engine may report a missing file either by throwing from the start or by a later
            // signal. Both are accepted, but one of them has to happen and carry a text.
            test::await(engine->open(media(QStringLiteral("missing.mp4")), surface()));
        } catch (const EngineStartError &error) {
            startFailed = true;
            QVERIFY(!QString::fromUtf8(error.what()).isEmpty());
        }
        if (!startFailed) {
            QVERIFY(errors.wait(15000));
            QCOMPARE(errors.first().at(0).value<PlaybackEngine::Id>(), engine->id());
            QVERIFY(!errors.first().at(1).toString().isEmpty());
        }
        QVERIFY(!engine->isPlaying());
    }

    void sendsMediaHeadersWithEveryRequest_data() { addEngines(); }
    void sendsMediaHeadersWithEveryRequest() {
        QFETCH(PlayerPreference, kind);
        auto engine = makeEngine(kind);
        // The token contains a comma, a space and an equals sign, so it arrives whole only if the
        // engine does not split the header set at such characters.
        const HeaderMap headers{{QStringLiteral("Referer"), QStringLiteral("https://kivo.example/watch?id=1")},
                                {QStringLiteral("X-Token"), QStringLiteral("a, b=c")},
                                {QStringLiteral("User-Agent"), QStringLiteral("KivoTV/1.0 (test)")}};
        test::await(engine->open(media(QStringLiteral("hls/master.m3u8"), headers), surface()));
        QVERIFY(waitFor([&] { return engine->position() > 2500; })); // into the second segment
        QStringList paths;
        for (const auto &request : m_server->requests) {
            paths << request.path;
            QCOMPARE(request.headers.value(QStringLiteral("referer")), headers.value(QStringLiteral("Referer")));
            QCOMPARE(request.headers.value(QStringLiteral("x-token")), headers.value(QStringLiteral("X-Token")));
            QCOMPARE(request.headers.value(QStringLiteral("user-agent")), headers.value(QStringLiteral("User-Agent")));
        }
        // Shows that the loop above really covered both playlists and two segments; with an empty
        // request list its comparisons would pass without testing anything.
        QVERIFY2(paths.contains(QStringLiteral("/hls/master.m3u8")) &&
                     paths.contains(QStringLiteral("/hls/index.m3u8")) &&
                     paths.contains(QStringLiteral("/hls/seg0.ts")) && paths.contains(QStringLiteral("/hls/seg1.ts")),
                 qPrintable(paths.join(QLatin1Char(' '))));
    }

    void sendsNoHeaderSetWithoutHeaders_data() { addEngines(); }
    void sendsNoHeaderSetWithoutHeaders() {
        QFETCH(PlayerPreference, kind);
        auto engine = makeEngine(kind);
        test::await(engine->open(media(QStringLiteral("clip.mp4")), surface()));
        QVERIFY(waitFor([&] { return engine->position() > 200; }));
        // Without this an empty list would let the loop below succeed unchecked.
        QVERIFY(!m_server->requests.isEmpty());
        for (const auto &request : m_server->requests)
            QVERIFY(!request.headers.contains(QStringLiteral("x-token")) &&
                    !request.headers.contains(QStringLiteral("referer")));
    }

    void mpvFallsBackAfterItsWatchdogOnAudioOnly() {
        EngineHost host(std::make_shared<test::FakeWakeLock>());
        host.setSurface(surface());
        host.setRuntimeFallback(true);
        QSignalSpy started(&host, &EngineHost::fallbackStarted);
        QSignalSpy finished(&host, &EngineHost::fallbackFinished);
        const PlaybackSource tone{m_server->url(QStringLiteral("tone.m4a")).toString(), {}, {}, false};
        QElapsedTimer clock;
        clock.start();
        test::await(host.startEngine(tone, PlayerPreference::MpvEngine));
        QCOMPARE(host.engineInUse(), PlayerPreference::MpvEngine);
        QVERIFY(started.wait(10000));
        // The clock started before the engine did, so this is a lower bound with 200 ms of slack.
        // A fallback caused by an immediate playback error would come too early and fail here.
        QVERIFY2(clock.elapsed() >= EngineHost::kPictureWatchdogMs - 200, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(host.engineInUse(), PlayerPreference::BuiltInEngine);
        QVERIFY(finished.wait(15000));
        QCOMPARE(finished.first().at(0).toString(), QString());
        QCOMPARE(started.count(), 1);
        QVERIFY(host.engine() && host.engine()->kind() == PlayerPreference::BuiltInEngine);
        QVERIFY(waitFor([&] { return host.engine()->position() > 500; }));
        // The tone has no picture to take a ratio from, so the host reports 16:9.
        QCOMPARE(host.aspectRatio(), 16.0 / 9.0);
        host.releaseEngines();
    }

    // Widevine has no module here, and a ClearKey licence without a usable
    // key cannot decrypt anything: both fail before any request.
    void unplayableProtectionIsAStartFailure_data() {
        QTest::addColumn<DrmConfig>("drm");
        QTest::addColumn<QString>("diagnostic");
        // clang-format off
        QTest::newRow("widevine") << DrmConfig{PlaybackDrmType::Widevine, QStringLiteral("https://licence.example/wv"), {}, {}} << QStringLiteral("Widevine");
        QTest::newRow("clearkey, short key") << DrmConfig{PlaybackDrmType::Clearkey, {}, {}, *buildClearKeyLicense(Json("0011:2233"))} << QStringLiteral("no usable key");
        // clang-format on
    }
    void unplayableProtectionIsAStartFailure() {
        QFETCH(DrmConfig, drm);
        QFETCH(QString, diagnostic);
        EngineHost host(std::make_shared<test::FakeWakeLock>());
        host.setSurface(surface());
        PlaybackSource source{m_server->url(QStringLiteral("clip.mp4")).toString(), {}, drm, false};
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(diagnostic));
        try {
            test::await(host.startEngine(source, PlayerPreference::MpvEngine));
            QFAIL("a protected stream started");
        } catch (const EngineStartError &error) {
            QVERIFY(QString::fromUtf8(error.what()).contains(diagnostic));
        }
        QCOMPARE(host.engineInUse(), PlayerPreference::BuiltInEngine);
        QVERIFY(!host.hasEngine());
        QVERIFY(m_server->requests.isEmpty());
    }

    // A start that a release or a newer start supersedes returns quietly:
    // the player shows no error for a start nobody wants any more.
    void aSupersededStartReturnsQuietly_data() {
        addEnginesWith("byNewerStart", QStringLiteral("released"), QStringLiteral("newer start"));
    }
    void aSupersededStartReturnsQuietly() {
        QFETCH(PlayerPreference, kind);
        QFETCH(bool, byNewerStart);
        EngineHost host(std::make_shared<test::FakeWakeLock>());
        host.setSurface(surface());
        QSignalSpy errors(&host, &EngineHost::errorOccurred);
        const PlaybackSource clip{m_server->url(QStringLiteral("clip.mp4")).toString(), {}, {}, false};
        const PlaybackSource hls{m_server->url(QStringLiteral("hls/master.m3u8")).toString(), {}, {}, false};
        // Not awaited yet: the newer start or the release follows without a return to the event
        // loop, so it hits the first start while that is still under way.
        auto first = host.startEngine(clip, kind);
        std::optional<QCoro::Task<>> second;
        if (byNewerStart)
            second.emplace(host.startEngine(hls, kind));
        else
            host.releaseEngines();
        try {
            test::await(std::move(first));
        } catch (const std::exception &error) {
            QFAIL(qPrintable(QStringLiteral("the superseded start raised: ") + QString::fromUtf8(error.what())));
        }
        if (second) {
            test::await(std::move(*second));
            QVERIFY(host.engine());
            QVERIFY(waitFor([&] { return host.engine()->position() > 300; }));
        } else {
            QVERIFY(!host.hasEngine());
        }
        // Gives a late error from the abandoned start time to surface before the count is checked.
        QTest::qWait(200);
        QCOMPARE(errors.count(), 0);
        host.releaseEngines();
    }

    // A live pipeline never prerolls in PAUSED: the start goes on to
    // PLAYING instead of waiting for a preroll that never comes.
    void liveSourceStartsWithoutPreroll() {
        test::LiveTsFeed feed(m_dir.path());
        QVERIFY(feed.isValid());
        GstEngine engine;
        EngineMedia live;
        live.url = feed.url();
        live.isLive = true;
        QElapsedTimer clock;
        clock.start();
        // Started through `Opening` so that a start stuck in preroll shows up as a timeout with
        // its own message.
        Opening opening(&engine, live, surface());
        QVERIFY2(waitFor([&] { return opening.done; }, 15000), "the live start still waits after 15 s");
        QVERIFY2(!opening.error, qPrintable(opening.failure()));
        QVERIFY(waitFor([&] { return engine.hasRenderedFrame() && engine.isPlaying(); }));
        engine.release();
    }

    // Tearing a pipeline down and flushing seeks run off the UI thread: the
    // event loop turns while GStreamer is held inside them.
    void releaseAndSeekLeaveTheUiThreadFree_data() {
        QTest::addColumn<bool>("seek");
        // clang-format off
        QTest::newRow("release") << false;
        QTest::newRow("seek") << true;
        // clang-format on
    }
    void releaseAndSeekLeaveTheUiThreadFree() {
        QFETCH(bool, seek);
        GstEngine engine;
        test::await(engine.open(media(QStringLiteral("clip.mp4")), surface()));
        QVERIFY(waitFor([&] { return engine.position() > 300; }));
        hold::install();
        QTest::qWait(300); // earlier engines' teardowns are over
        hold::arm(seek ? hold::seek : hold::teardown);
        QElapsedTimer clock;
        clock.start();
        if (seek)
            engine.seek(4000);
        else
            engine.release();
        // Taken before events are processed again, so it measures only how long the call itself
        // blocked the UI thread.
        const qint64 callMs = clock.elapsed();
        // The 10 s limit exceeds the 3 s hold, so a hold that times out still ends here and is
        // reported by the next check. If this wait fails, no matching operation reached the hooks.
        QVERIFY(waitFor([] { return hold::held.load(); }, 10000));
        QVERIFY2(hold::sawUiTurn, "the UI thread was blocked inside GStreamer");
        QVERIFY2(callMs < 1000, qPrintable(QString::number(callMs)));
        if (seek) {
            QVERIFY(waitFor([&] { return std::abs(engine.position() - 4000) < 500; }));
            engine.release();
        }
    }

    // The built-in engine's first state change, and its readings of
    // position and duration, run off the UI thread and off the render
    // thread's sync point: while GStreamer is held inside them, the window
    // goes on drawing and the UI thread goes on taking keys.
    void startAndReadingsLeaveFramesAndKeysFlowing_data() {
        QTest::addColumn<int>("point");
        // clang-format off
        QTest::newRow("first state change") << int(hold::start);
        QTest::newRow("position reading") << int(hold::query);
        // clang-format on
    }
    void startAndReadingsLeaveFramesAndKeysFlowing() {
        QFETCH(int, point);
        test::await(GstEngine::ensureRuntime());
        hold::install();
        QTest::qWait(300); // earlier engines' teardowns are over
        GstEngine engine;
        std::optional<FlowWatch> flow;
        if (point == hold::start) {
            hold::arm(hold::start, mpvhold::kHoldMs);
            flow.emplace(m_view.get());
        }
        Opening opening(&engine, media(QStringLiteral("clip.mp4")), surface());
        QVERIFY(waitFor([&] { return opening.done; }, 20000));
        QVERIFY2(!opening.error, qPrintable(opening.failure()));
        QVERIFY(waitFor([&] { return engine.position() > 300; }));
        if (point == hold::query) {
            flow.emplace(m_view.get());
            hold::arm(hold::query, mpvhold::kHoldMs);
        }
        QVERIFY(waitFor([] { return hold::held.load(); }, 10000));
        QTest::qWait(300);
        QString why;
        QVERIFY2(flow->flowed(kFlowGapMs, &why), qPrintable(why));
        const qint64 before = engine.position();
        QVERIFY(waitFor([&] { return engine.position() > before + 200; }));
        engine.release();
    }

    // Every call into libmpv that waits for its core runs off the UI thread:
    // while each is held, the window goes on drawing and taking keys through
    // opening, pausing, seeking, the picture fit, playing and the release.
    void mpvLeavesFramesAndKeysFlowing() {
        auto engine = std::make_unique<MpvEngine>(std::make_shared<test::FakeWakeLock>());
        std::optional<FlowWatch> flow;
        flow.emplace(m_view.get());
        mpvhold::held = 0;
        mpvhold::onUiThread = 0;
        mpvhold::armed = true;
        const auto disarm = qScopeGuard([] { mpvhold::armed = false; });
        Opening opening(engine.get(), media(QStringLiteral("clip.mp4")), surface());
        QVERIFY(waitFor([&] { return opening.done; }, 20000));
        QVERIFY2(!opening.error, qPrintable(opening.failure()));
        QVERIFY(waitFor([&] { return engine->position() > 300; }));
        engine->pause();
        QVERIFY(waitFor([&] { return !engine->isPlaying(); }));
        engine->seek(3000);
        engine->setFit(PictureFit::Cover);
        engine->play();
        QVERIFY(waitFor([&] { return engine->isPlaying() && engine->position() > 3100; }));
        engine->release();
        engine.reset();
        QTest::qWait(mpvhold::kHoldMs + 300); // the core's destruction
        QString why;
        const bool flowed = flow->flowed(kFlowGapMs, &why);
        mpvhold::armed = false;
        QVERIFY(mpvhold::held > 0);
        QVERIFY2(mpvhold::onUiThread == 0,
                 qPrintable(QStringLiteral("on the UI thread: ") + mpvhold::namesOnUiThread.join(QLatin1Char(' '))));
        QVERIFY2(flowed, qPrintable(why));
    }

    // Media headers go only to requests of their own engine, and only to
    // the origin of the stream they were given with: not to a playlist on
    // another host, and not to another engine's requests on the same host.
    void headersStayWithTheirEngineAndOrigin() {
        test::MediaServer other(m_dir.path());
        QFile master(m_dir.filePath(QStringLiteral("hls/master.m3u8")));
        QVERIFY(master.open(QIODevice::ReadOnly));
        QByteArray playlist = master.readAll();
        // Turns the relative variant entry into an absolute URL on the second server. The segments
        // are then resolved against that playlist, so only the master comes from the first origin.
        playlist.replace("index.m3u8", other.url(QStringLiteral("hls/index.m3u8")).toEncoded());
        QDir(m_dir.path()).mkpath(QStringLiteral("cross"));
        QFile cross(m_dir.filePath(QStringLiteral("cross/master.m3u8")));
        QVERIFY(cross.open(QIODevice::WriteOnly) && cross.write(playlist) > 0);
        // Flushes the file to disk before the server has to deliver it.
        cross.close();

        const HeaderMap headers{{QStringLiteral("Referer"), QStringLiteral("https://kivo.example/watch?id=1")},
                                {QStringLiteral("X-Token"), QStringLiteral("secret")},
                                {QStringLiteral("User-Agent"), QStringLiteral("KivoTV/1.0 (test)")}};
        // Any one of them (the demuxers send their own Referer).
        const auto carriesHeaders = [&headers](const test::RecordedRequest &request) {
            return request.headers.contains(QStringLiteral("x-token")) ||
                   request.headers.value(QStringLiteral("referer")) == headers.value(QStringLiteral("Referer")) ||
                   request.headers.value(QStringLiteral("user-agent")) == headers.value(QStringLiteral("User-Agent"));
        };
        GstEngine withHeaders;
        m_server->requests.clear();
        test::await(withHeaders.open(media(QStringLiteral("cross/master.m3u8"), headers), surface()));
        QVERIFY(waitFor([&] { return withHeaders.position() > 2500; }));
        bool sawMaster = false;
        for (const auto &request : m_server->requests) {
            if (request.path == QLatin1String("/cross/master.m3u8")) {
                sawMaster = true;
                QVERIFY(carriesHeaders(request));
            }
        }
        QVERIFY(sawMaster);
        QStringList otherPaths;
        for (const auto &request : other.requests) {
            otherPaths << request.path;
            QVERIFY2(!carriesHeaders(request), qPrintable(QStringLiteral("sent to another origin: ") + request.path));
        }
        // Proves that the playlist and a later segment did reach the other server, so the header
        // check above was not run on an empty list.
        QVERIFY2(otherPaths.contains(QStringLiteral("/hls/index.m3u8")) &&
                     otherPaths.contains(QStringLiteral("/hls/seg1.ts")),
                 qPrintable(otherPaths.join(QLatin1Char(' '))));

        // A second engine on the first engine's origin, without headers.
        m_server->requests.clear();
        // The second engine gets its own item because the first one still occupies the surface.
        QQuickItem box(surface());
        box.setSize(QSizeF(160, 90));
        GstEngine without;
        test::await(without.open(media(QStringLiteral("hls/master.m3u8")), &box));
        QVERIFY(waitFor([&] { return without.position() > 2500; }));
        QStringList paths;
        for (const auto &request : m_server->requests) {
            paths << request.path;
            QVERIFY2(!carriesHeaders(request),
                     qPrintable(QStringLiteral("another engine's headers on ") + request.path));
        }
        QVERIFY2(paths.contains(QStringLiteral("/hls/index.m3u8")), qPrintable(paths.join(QLatin1Char(' '))));
        without.release();
        withHeaders.release();
    }

    // A first start in a window that is not shown neither waits for a render
    // job that cannot run nor fails: it starts, and the picture appears once
    // the window shows, also when the title ended meanwhile (nothing new
    // is decoded then for the picture to come from).
    void startsInAHiddenWindow_data() {
        QTest::addColumn<PlayerPreference>("kind");
        QTest::addColumn<bool>("releasedWhileHidden");
        QTest::addColumn<bool>("endedWhileHidden");
        for (const auto &[kind, name] :
             {std::pair{PlayerPreference::BuiltInEngine, "built-in"}, std::pair{PlayerPreference::MpvEngine, "mpv"}}) {
            // clang-format off
            QTest::addRow("%s", name) << kind << false << false;
            QTest::addRow("%s, released while hidden", name) << kind << true << false;
            QTest::addRow("%s, ended while hidden", name) << kind << false << true;
            // clang-format on
        }
    }
    void startsInAHiddenWindow() {
        QFETCH(PlayerPreference, kind);
        QFETCH(bool, releasedWhileHidden);
        QFETCH(bool, endedWhileHidden);
        auto hidden = test::makeWindow(m_dir.path(), false);
        QVERIFY(hidden && hidden->rootObject() && !hidden->isExposed());
        test::await(GstEngine::ensureRuntime()); // a first registry scan takes its own time
        auto engine = makeEngine(kind);
        QElapsedTimer clock;
        clock.start();
        Opening opening(engine.get(), media(QStringLiteral("clip.mp4")), hidden->rootObject());
        const bool startedInTime = waitFor([&] { return opening.done; }, 5000);
        if (!startedInTime) {
            engine->release();
            QVERIFY(waitFor([&] { return opening.done; }, 60000));
            QFAIL(qPrintable(QStringLiteral("the start was still waiting after %1 ms").arg(clock.elapsed())));
        }
        QVERIFY2(!opening.error, qPrintable(opening.failure()));
        QVERIFY(waitFor([&] { return engine->position() > 300; }));
        QVERIFY(!engine->hasRenderedFrame());
        if (releasedWhileHidden) {
            // What waits for the window is dropped with the engine.
            engine->release();
            engine.reset();
            hidden->show();
            QVERIFY(QTest::qWaitForWindowExposed(hidden.get()));
            QTest::qWait(300);
            hidden.reset();
            QTest::qWait(300);
            return;
        }

        if (endedWhileHidden)
            QVERIFY(waitFor([&] { return engine->isCompleted(); }));
        hidden->show();
        QVERIFY(QTest::qWaitForWindowExposed(hidden.get()));
        QVERIFY(waitFor([&] { return engine->hasRenderedFrame(); }));
        if (endedWhileHidden)
            QVERIFY(engine->isCompleted()); // the picture came back without playing again
        QTest::qWait(300);
        const QImage shot = hidden->grabWindow();
        QVERIFY2(near(shot.pixel(320, 90), Qt::red), qPrintable(QColor(shot.pixel(320, 90)).name()));
        QVERIFY2(near(shot.pixel(320, 270), Qt::blue), qPrintable(QColor(shot.pixel(320, 270)).name()));
        engine->release();
    }

    void releasesWhilePlayingManyTimes_data() { addEngines(); }
    void releasesWhilePlayingManyTimes() {
        QFETCH(PlayerPreference, kind);
        // Even rounds play the MP4 and odd ones HLS, and every third round, from 0 to 12, is
        // released while opening. The others play for 50 to 170 ms first, so teardown hits
        // different stages: round 5, for instance, is HLS released after 50 + 40 * 1 = 90 ms.
        for (int round = 0; round < 15; ++round) {
            auto engine = makeEngine(kind);
            const QString path = round % 2 ? QStringLiteral("hls/master.m3u8") : QStringLiteral("clip.mp4");
            try {
                auto opening = engine->open(media(path), surface());
                if (round % 3 == 0) {
                    // Released while still opening.
                    engine->release();
                    // The engine is destroyed while its start is still pending. Awaiting the task
                    // afterwards has to finish, either normally or with EngineStartError; any
                    // other exception fails the test.
                    engine.reset();
                    try {
                        test::await(std::move(opening));
                    } catch (const EngineStartError &) {
                    }
                    continue;
                }
                test::await(std::move(opening));
            } catch (const EngineStartError &error) {
                QFAIL(error.what());
            }
            QTest::qWait(50 + 40 * (round % 4));
            engine->release();
            engine.reset();
        }
        // Leaves time for teardown work still running in the background. The point of the test is
        // that the process survives this; the final check only confirms that the window is still
        // up.
        QTest::qWait(500);
        QVERIFY(m_view->isExposed());
    }
};

// The class is declared in a source file, so its moc output has to be included below, after the
// full definition.
QTEST_MAIN(TestEngines)
#include "tst_engines.moc"
