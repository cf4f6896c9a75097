// first-frame: time from opening a local HLS title to its first frame on
// screen for each engine, beside the engine's own command-line player
// (mpv, gst-play-1.0) opening the same URL in the same run, and the CPU used
// per second of playback. Needs a display (run.sh provides a virtual one).
// What is measured and how: Measure.h.

#include "Measure.h"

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
    test::MediaServer server(dir.path());
    const QString url = server.url(QStringLiteral("index.m3u8")).toString();
    auto view = test::makeWindow(dir.path());
    if (!view) {
        std::fprintf(stderr, "first-frame: no window could be shown (is there a display?)\n");
        return 1;
    }
    view->resize(1280, 720);
    QTest::qWait(300);

    QList<double> mpvEngine, builtInEngine, mpvCli, gstCli;
    for (int i = 0; i < kRuns; ++i) {
        mpvEngine << engineFirstFrame(true, url, view->rootObject());
        builtInEngine << engineFirstFrame(false, url, view->rootObject());
        mpvCli << mpvCliFirstFrame(url);
        gstCli << gstCliFirstFrame(url);
    }
    report("first-frame-mpv", median(mpvEngine), "ms", median(mpvCli), "mpv");
    report("first-frame-builtin", median(builtInEngine), "ms", median(gstCli), "gst-play-1.0");

    const double mpvCpu = engineCpuPerSecond(true, url, view->rootObject());
    const double builtInCpu = engineCpuPerSecond(false, url, view->rootObject());
    report("playback-cpu-mpv", mpvCpu, "cpu-ms/s", mpvCliCpuPerSecond(url), "mpv");
    report("playback-cpu-builtin", builtInCpu, "cpu-ms/s", gstCliCpuPerSecond(url), "gst-play-1.0");
    return 0;
}
