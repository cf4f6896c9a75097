// player-open: time from pushing the on-demand player page with a local HLS
// source to its first rendered frame, for each engine, beside the same
// engine's first frame outside any screen (the first-frame benchmark's
// measure) in the same run; and the CPU the open page uses per second of
// steady playback (the controls hidden, as they are 4 s after the start),
// beside the engine's own command-line player on the same stream. Then the
// same for a ClearKey DASH title (the stream sealed by the demo service's
// encryptor) on the built-in engine, beside its clear twin in the same run.
// Needs a display (bench/run provides a virtual one).

#include "Cenc.h"
#include "Measure.h"

#include "account/PreferenceStore.h"
#include "catalog/state/ContinueWatchingController.h"
#include "core/EngineScope.h"
#include "platform/PlatformProvider.h"
#include "platform/qt/SettingsPreferences.h"
#include "playback/OnDemandPlayer.h"
#include "playback/PlaybackProviders.h"

#include <QGuiApplication>
#include <QQmlEngine>

using namespace kivo;
using namespace kivo::bench;

namespace {

// The page host: pushes the player page as the app's pages do.
const char kHostQml[] = R"(import QtQuick
import Kivo.Ui
import Kivo.Screens

Item {
    Component { id: playerPage; OnDemandPlayerScreen {} }
    RouteHost { anchors.fill: parent }
    function open(request) { Routes.push(playerPage, {request: request}) }
    function close() { Routes.pop() }
}
)";

struct Bench {
    PlayerPreference preference = PlayerPreference::BuiltInEngine;
    std::shared_ptr<catalog::ContinueWatchingController> resume;
    // The sealed title's URL and the ClearKey description it resolves with.
    QString sealedUrl;
    DrmConfig sealedDrm;

    PlayerServices services() {
        PlayerServices s;
        auto resolver = std::make_shared<StreamResolver>(nullptr); // direct sources only
        s.resolve = [resolver, this](catalog::VideoSource source, bool adult,
                                     catalog::MediaKind kind) -> QCoro::Task<PlaybackSource> {
            const bool sealed = source.urlOrKey == sealedUrl;
            PlaybackSource resolved = co_await resolver->resolveSource(std::move(source), adult, kind);
            if (sealed)
                resolved.drm = sealedDrm;
            co_return resolved;
        };
        s.preference = [this]() -> QCoro::Task<PlayerPreference> { co_return preference; };
        s.resume = resume;
        s.engines = realEngineFactory();
        s.mediaSession = false;
        return s;
    }
};

PlayerRequest requestFor(const QString &url) {
    catalog::PlayerArguments title;
    title.contentId = QStringLiteral("bench");
    title.title = QStringLiteral("Bench Title");
    title.kind = catalog::MediaKind::Movie;
    title.source =
        catalog::VideoSource{QStringLiteral("Main"), QStringLiteral("direct"), QStringLiteral("720p"), url, false};
    return PlayerRequest(title);
}

QQuickItem *openPage(QQuickView &view) {
    return view.rootObject()->findChild<QQuickItem *>(QStringLiteral("onDemandPlayerScreen"));
}

OnDemandPlayer *push(QQuickView &view, const QString &url) {
    QMetaObject::invokeMethod(view.rootObject(), "open", Q_ARG(QVariant, QVariant::fromValue(requestFor(url))));
    QQuickItem *page = openPage(view);
    return page ? page->property("player").value<OnDemandPlayer *>() : nullptr;
}

// Pops the page and waits until it is gone (its engine with it).
void pop(QQuickView &view) {
    QMetaObject::invokeMethod(view.rootObject(), "close");
    if (!QTest::qWaitFor([&] { return openPage(view) == nullptr; }, 5000))
        std::fprintf(stderr, "player-open: a page did not go\n");
    QTest::qWait(200);
}

// Push to first frame on screen, in ms; -1 on failure.
double pageFirstFrame(QQuickView &view, const QString &url) {
    QElapsedTimer clock;
    clock.start();
    OnDemandPlayer *player = push(view, url);
    if (!player || !player->engineHost())
        return -1;
    double ms = -1;
    QObject::connect(player->engineHost(), &EngineHost::firstFrameRendered, player,
                     [&] { ms = clock.nsecsElapsed() / 1e6; });
    const bool shown = QTest::qWaitFor([&] { return ms >= 0 || !player->errorMessage().isEmpty(); }, 20000);
    pop(view);
    return shown ? ms : -1;
}

double pageCpuPerSecond(QQuickView &view, const QString &url) {
    OnDemandPlayer *player = push(view, url);
    // Steady playback, the span every side is measured over: the controls
    // have hidden themselves (4 s after the start), as they are for nearly
    // all of a title.
    if (!player ||
        !QTest::qWaitFor([&] { return player->positionMs() >= kSteadyFromMs && !player->controlsVisible(); }, 30000)) {
        pop(view);
        return -1;
    }
    const double cpu = cpuPerSecondOfPlayback();
    pop(view);
    return cpu;
}

// The bench title's picture and tone as DASH ("dash/manifest.mpd"), and
// sealed with ClearKey by the demo service's encryptor
// ("sealed/manifest.mpd"); the bench resolves the sealed one with its keys.
bool makeSealedTwins(const QString &dir, Bench *bench) {
    QDir(dir).mkpath(QStringLiteral("dash"));
    if (!test::ffmpeg(dir, {QStringLiteral("-f"),
                            QStringLiteral("lavfi"),
                            QStringLiteral("-i"),
                            QStringLiteral("testsrc2=s=1280x720:r=25:d=14"),
                            QStringLiteral("-f"),
                            QStringLiteral("lavfi"),
                            QStringLiteral("-i"),
                            QStringLiteral("sine=f=440:d=14"),
                            QStringLiteral("-c:v"),
                            QStringLiteral("libx264"),
                            QStringLiteral("-preset"),
                            QStringLiteral("veryfast"),
                            QStringLiteral("-g"),
                            QStringLiteral("50"),
                            QStringLiteral("-pix_fmt"),
                            QStringLiteral("yuv420p"),
                            QStringLiteral("-c:a"),
                            QStringLiteral("aac"),
                            QStringLiteral("-f"),
                            QStringLiteral("dash"),
                            QStringLiteral("-seg_duration"),
                            QStringLiteral("2"),
                            QStringLiteral("-use_template"),
                            QStringLiteral("1"),
                            QStringLiteral("-use_timeline"),
                            QStringLiteral("1"),
                            QStringLiteral("dash/manifest.mpd")}))
        return false;
    const demo::CencKeys keys = demo::demoClearKeys();
    QString error;
    if (!demo::encryptDashFolder(QDir(dir).filePath(QStringLiteral("dash")),
                                 QDir(dir).filePath(QStringLiteral("sealed")), keys, &error)) {
        std::fprintf(stderr, "player-open: %s\n", qPrintable(error));
        return false;
    }
    const QString pairs = QString::fromLatin1(keys.video.kid.toHex() + ':' + keys.video.key.toHex() + ',' +
                                              keys.audio.kid.toHex() + ':' + keys.audio.key.toHex());
    bench->sealedDrm = DrmConfig{PlaybackDrmType::Clearkey, {}, {}, *buildClearKeyLicense(Json(pairs.toStdString()))};
    return true;
}

} // namespace

int main(int argc, char **argv) {
    QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
    QGuiApplication app(argc, argv);

    QTemporaryDir dir;
    if (!dir.isValid() || !makeBenchTitle(dir.path())) {
        std::fprintf(stderr, "player-open: could not make the test title with ffmpeg\n");
        return 1;
    }
    test::MediaServer server(dir.path());
    const QString url = server.url(QStringLiteral("index.m3u8")).toString();

    Bench bench;
    bench.resume = std::make_shared<catalog::ContinueWatchingController>(std::make_shared<account::PreferenceStore>(
        std::make_shared<platform::SettingsPreferences>(dir.filePath(QStringLiteral("preferences.ini")))));
    core::Scope scope;
    platform::provide(scope, platform::Platform{});
    scope.overrideWith<PlayerServices>(playerServicesProvider, [&bench](core::Ref &) { return bench.services(); });

    // The page host and, beside it, a bare surface for the engines alone.
    QFile host(dir.filePath(QStringLiteral("Host.qml")));
    if (!host.open(QIODevice::WriteOnly) || host.write(kHostQml) < 0)
        return 1;
    host.close();
    QQuickView view;
    view.engine()->addImportPath(QStringLiteral("qrc:/qt/qml"));
    core::setEngineScope(view.engine(), &scope);
    view.setResizeMode(QQuickView::SizeRootObjectToView);
    view.resize(1280, 720);
    view.setSource(QUrl::fromLocalFile(host.fileName()));
    if (view.status() != QQuickView::Ready) {
        std::fprintf(stderr, "player-open: the page host did not load\n");
        return 1;
    }
    view.show();
    auto bare = test::makeWindow(dir.path());
    if (!bare || !QTest::qWaitForWindowExposed(&view)) {
        std::fprintf(stderr, "player-open: no window could be shown (is there a display?)\n");
        return 1;
    }
    bare->resize(1280, 720);
    QTest::qWait(300);

    bool ok = true;
    for (const bool mpv : {true, false}) {
        bench.preference = mpv ? PlayerPreference::MpvEngine : PlayerPreference::BuiltInEngine;
        Rounds page, alone;
        for (int i = 0; i < kRuns; ++i) {
            page.add(pageFirstFrame(view, url));
            alone.add(engineFirstFrame(mpv, url, bare->rootObject()));
        }
        ok &= report(mpv ? "player-open-mpv" : "player-open-builtin", page, "ms", alone,
                     mpv ? "mpv engine alone" : "built-in engine alone");
    }
    for (const bool mpv : {true, false}) {
        bench.preference = mpv ? PlayerPreference::MpvEngine : PlayerPreference::BuiltInEngine;
        Rounds cpu, cli;
        for (int i = 0; i < 3; ++i) {
            cpu.add(pageCpuPerSecond(view, url));
            cli.add(mpv ? mpvCliCpuPerSecond(url) : gstCliCpuPerSecond(url));
        }
        ok &= report(mpv ? "player-cpu-mpv" : "player-cpu-builtin", cpu, "cpu-ms/s", cli, mpv ? "mpv" : "gst-play-1.0");
    }

    // ClearKey on the built-in engine beside its clear twin: the same DASH
    // stream, sealed and clear, opened in turn.
    if (!makeSealedTwins(dir.path(), &bench)) {
        std::fprintf(stderr, "player-open: could not make the ClearKey title\n");
        return 1;
    }
    const QString clearUrl = server.url(QStringLiteral("dash/manifest.mpd")).toString();
    bench.sealedUrl = server.url(QStringLiteral("sealed/manifest.mpd")).toString();
    bench.preference = PlayerPreference::BuiltInEngine;
    Rounds sealedFrames, clearFrames;
    for (int i = 0; i < kRuns; ++i) {
        sealedFrames.add(pageFirstFrame(view, bench.sealedUrl));
        clearFrames.add(pageFirstFrame(view, clearUrl));
    }
    ok &= report("player-open-clearkey", sealedFrames, "ms", clearFrames, "clear twin");
    // CPU in alternating rounds: a single pair moves with whatever else the
    // machine runs meanwhile.
    Rounds sealedCpu, clearCpu;
    for (int i = 0; i < std::max(3, kRuns / 2 + 1); ++i) {
        sealedCpu.add(pageCpuPerSecond(view, bench.sealedUrl));
        clearCpu.add(pageCpuPerSecond(view, clearUrl));
    }
    ok &= report("player-cpu-clearkey", sealedCpu, "cpu-ms/s", clearCpu, "clear twin");
    return ok ? 0 : 1;
}
