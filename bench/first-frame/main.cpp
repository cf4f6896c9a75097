// first-frame: time from opening a local HLS title to its first frame on
// screen for each engine, beside the engine's own command-line player
// (mpv, gst-play-1.0) opening the same URL in the same run, and the CPU used
// per second of playback. Needs a display (run.sh provides a virtual one).
// Each engine is also held against the bare limit of the same stream (the
// playlist and first segment fetched, the first frame decoded), measured in
// the round beside it. What is measured and how: Measure.h, Limit.h.

#include "Limit.h"
#include "Measure.h"
#include "ServerThread.h"

#include <QGuiApplication>

using namespace kivo;
using namespace kivo::bench;

int main(int argc, char **argv) {
    QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
    QGuiApplication app(argc, argv);

    QTemporaryDir dir;
    if (!dir.isValid() || !makeBenchTitle(dir.path())) {
        std::fprintf(stderr, "first-frame: could not make the test title with ffmpeg\n");
        return 1;
    }
    ServerThread server(dir.path());
    const QString url = server.url(QStringLiteral("index.m3u8")).toString();
    auto view = test::makeWindow(dir.path());
    if (!view) {
        std::fprintf(stderr, "first-frame: no window could be shown (is there a display?)\n");
        return 1;
    }
    view->resize(1280, 720);
    QTest::qWait(300);

    Rounds mpvEngine, builtInEngine, mpvCli, gstCli, mpvLimit, builtInLimit;
    for (int i = 0; i < kRuns; ++i) {
        mpvEngine.add(engineFirstFrame(true, url, view->rootObject()));
        mpvLimit.add(limitFirstFrame(url));
        builtInEngine.add(engineFirstFrame(false, url, view->rootObject()));
        builtInLimit.add(limitFirstFrame(url));
        mpvCli.add(mpvCliFirstFrame(url));
        gstCli.add(gstCliFirstFrame(url));
    }
    bool ok = report("first-frame-mpv", mpvEngine, "ms", mpvCli, "mpv");
    ok &= report("first-frame-builtin", builtInEngine, "ms", gstCli, "gst-play-1.0");
    ok &= report("first-frame-mpv-limit", mpvEngine, "ms", mpvLimit, "bare fetch + decode");
    ok &= report("first-frame-builtin-limit", builtInEngine, "ms", builtInLimit, "bare fetch + decode");

    // CPU in alternating rounds, each side over the same steady span.
    Rounds mpvCpu, builtInCpu, mpvCliCpu, gstCliCpu;
    for (int i = 0; i < 3; ++i) {
        mpvCpu.add(engineCpuPerSecond(true, url, view->rootObject()));
        mpvCliCpu.add(mpvCliCpuPerSecond(url));
        builtInCpu.add(engineCpuPerSecond(false, url, view->rootObject()));
        gstCliCpu.add(gstCliCpuPerSecond(url));
    }
    ok &= report("playback-cpu-mpv", mpvCpu, "cpu-ms/s", mpvCliCpu, "mpv");
    ok &= report("playback-cpu-builtin", builtInCpu, "cpu-ms/s", gstCliCpu, "gst-play-1.0");
    return ok ? 0 : 1;
}
