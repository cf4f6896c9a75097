#pragma once

// What the first-frame and player-open benchmarks measure alike: an engine's
// open-to-first-frame time and playback CPU outside any screen, the
// command-line players' figures on the same stream (mpv, gst-play-1.0), and
// the report line. Needs a display.
//
// Command-line players: the time runs from the moment the player sets the
// URL to the first frame drawn, read from their own timestamped logs (mpv:
// "Playing:" to "first video frame after restart shown"; gst-play-1.0:
// playbin's set_uri to glimagesink's first draw), so process start-up is not
// counted. CPU: user + system time of the whole process over the playback.

#include "EngineFixture.h"
#include "support/Await.h"

#include "playback/GstEngine.h"
#include "playback/MpvEngine.h"

#include <QElapsedTimer>
#include <QRegularExpression>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>

namespace kivo::bench {

using namespace kivo::playback;

inline const int kRuns = qEnvironmentVariableIntValue("KIVO_BENCH_RUNS") > 0
                             ? qEnvironmentVariableIntValue("KIVO_BENCH_RUNS")
                             : 5;
constexpr int kCpuSeconds = 8;

inline double median(QList<double> values) {
    if (values.isEmpty())
        return -1;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

inline double processCpuMs() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec * 1000.0 + usage.ru_utime.tv_usec / 1000.0 + usage.ru_stime.tv_sec * 1000.0 +
           usage.ru_stime.tv_usec / 1000.0;
}

// The process's CPU per second over kCpuSeconds of the event loop running.
inline double cpuPerSecondOfPlayback() {
    const double before = processCpuMs();
    QElapsedTimer clock;
    clock.start();
    QTest::qWait(kCpuSeconds * 1000);
    const double cpu = processCpuMs() - before;
    return cpu / (clock.elapsed() / 1000.0);
}

inline std::unique_ptr<PlaybackEngine> makeEngine(bool mpv) {
    if (mpv)
        return std::make_unique<MpvEngine>(nullptr);
    return std::make_unique<GstEngine>();
}

// Open to first frame on screen, in ms; -1 on failure.
inline double engineFirstFrame(bool mpv, const QString &url, QQuickItem *surface) {
    auto engine = makeEngine(mpv);
    bool shown = false;
    QElapsedTimer clock;
    double ms = -1;
    QObject::connect(engine.get(), &PlaybackEngine::firstFrameRendered, engine.get(), [&] {
        ms = clock.nsecsElapsed() / 1e6;
        shown = true;
    });
    EngineMedia media;
    media.url = url;
    clock.start();
    try {
        test::await(engine->open(media, surface));
    } catch (const std::exception &error) {
        qWarning() << "engine failed:" << error.what();
        return -1;
    }
    if (!QTest::qWaitFor([&] { return shown; }, 20000))
        return -1;
    engine->release();
    QTest::qWait(200);
    return ms;
}

inline double engineCpuPerSecond(bool mpv, const QString &url, QQuickItem *surface) {
    auto engine = makeEngine(mpv);
    EngineMedia media;
    media.url = url;
    try {
        test::await(engine->open(media, surface));
    } catch (const std::exception &) {
        return -1;
    }
    if (!QTest::qWaitFor([&] { return engine->position() > 500; }, 20000))
        return -1;
    const double cpu = cpuPerSecondOfPlayback();
    engine->release();
    QTest::qWait(200);
    return cpu;
}

struct CliRun {
    QString output;
    double cpuMs = -1;
};

// Runs a command under /usr/bin/time, which reports its CPU time last.
inline CliRun runCli(const QString &program, const QStringList &args, const QStringList &env, int timeoutMs) {
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const QString &entry : env)
        environment.insert(entry.section(QLatin1Char('='), 0, 0), entry.section(QLatin1Char('='), 1));
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QStringLiteral("/usr/bin/time"),
                  QStringList{QStringLiteral("-f"), QStringLiteral("KIVO-CPU %U %S"), program} + args);
    // The title is served from this process: keep the event loop running.
    process.waitForStarted();
    if (!QTest::qWaitFor([&] { return process.state() == QProcess::NotRunning; }, timeoutMs)) {
        process.kill();
        process.waitForFinished();
    }
    CliRun run;
    run.output = QString::fromLocal8Bit(process.readAll());
    if (qEnvironmentVariableIsSet("KIVO_BENCH_VERBOSE"))
        qWarning().noquote() << program << args.join(QLatin1Char(' ')) << "\n" << run.output.right(3000);
    const auto m = QRegularExpression(QStringLiteral("KIVO-CPU ([0-9.]+) ([0-9.]+)")).match(run.output);
    if (m.hasMatch())
        run.cpuMs = (m.captured(1).toDouble() + m.captured(2).toDouble()) * 1000.0;
    return run;
}

// Seconds of the first line matching `pattern` whose time is captured as
// group 1 (mpv: "[  1.234567]"; GStreamer: "0:00:01.234567890").
inline double logTime(const QString &log, const QString &pattern) {
    const auto m = QRegularExpression(pattern, QRegularExpression::MultilineOption).match(log);
    if (!m.hasMatch())
        return -1;
    const QString t = m.captured(1);
    if (t.contains(QLatin1Char(':'))) {
        const QStringList parts = t.split(QLatin1Char(':'));
        return parts[0].toDouble() * 3600 + parts[1].toDouble() * 60 + parts[2].toDouble();
    }
    return t.toDouble();
}

inline double mpvCliFirstFrame(const QString &url) {
    const CliRun run = runCli(QStringLiteral("mpv"),
                              {QStringLiteral("--no-config"), QStringLiteral("--msg-time"), QStringLiteral("-v"),
                               QStringLiteral("--frames=1"), QStringLiteral("--ao=null"), url},
                              {}, 30000);
    const double open = logTime(run.output, QStringLiteral(R"(^\[\s*([0-9.]+)\]\s*\[ffmpeg\] Opening http)"));
    const double frame =
        logTime(run.output, QStringLiteral(R"(^\[\s*([0-9.]+)\].*first video frame after restart shown)"));
    return open >= 0 && frame >= open ? (frame - open) * 1000.0 : -1;
}

inline double gstCliFirstFrame(const QString &url) {
    const CliRun run =
        runCli(QStringLiteral("timeout"),
               {QStringLiteral("4"), QStringLiteral("gst-play-1.0"), QStringLiteral("--no-interactive"),
                QStringLiteral("--audiosink=fakesink"), QStringLiteral("--videosink=glimagesink"), url},
               {QStringLiteral("GST_DEBUG=glimagesink:7,playbin:5"), QStringLiteral("GST_DEBUG_NO_COLOR=1")}, 30000);
    const double open = logTime(
        run.output,
        QStringLiteral(
            R"(([0-9]+:[0-9]{2}:[0-9]{2}\.[0-9]{9}) +[0-9]+ +0x[0-9a-f]+ +[A-Z]+ +playbin .*gst_play_bin_set_uri)"));
    const double frame = logTime(
        run.output,
        QStringLiteral(
            R"(([0-9]+:[0-9]{2}:[0-9]{2}\.[0-9]{9}) +[0-9]+ +0x[0-9a-f]+ +[A-Z]+ +glimagesink .*gst_glimage_sink_on_draw)"));
    return open >= 0 && frame >= open ? (frame - open) * 1000.0 : -1;
}

inline double mpvCliCpuPerSecond(const QString &url) {
    const CliRun run = runCli(QStringLiteral("mpv"),
                              {QStringLiteral("--no-config"), QStringLiteral("--ao=null"),
                               QStringLiteral("--length=%1").arg(kCpuSeconds), url},
                              {}, 60000);
    return run.cpuMs < 0 ? -1 : run.cpuMs / kCpuSeconds;
}

inline double gstCliCpuPerSecond(const QString &url) {
    // gst-play-1.0 has no length option: it plays the title, stopped by
    // `timeout` after the start-up allowance and kCpuSeconds of playback.
    const CliRun run =
        runCli(QStringLiteral("timeout"),
               {QStringLiteral("-s"), QStringLiteral("INT"), QString::number(kCpuSeconds + 1),
                QStringLiteral("gst-play-1.0"), QStringLiteral("--no-interactive"),
                QStringLiteral("--audiosink=fakesink sync=true"), QStringLiteral("--videosink=glimagesink"), url},
               {}, 60000);
    return run.cpuMs < 0 ? -1 : run.cpuMs / kCpuSeconds;
}

inline void report(const char *name, double value, const char *unit, double baseline, const char *baselineName) {
    const double ratio = value > 0 && baseline > 0 ? value / baseline : 0;
    std::printf("bench %s: %.1f %s (x%.2f vs %s)\n", name, value, unit, ratio, baselineName);
    std::fflush(stdout);
}

// A 14-second 1280 x 720 HLS title with sound, in two-second segments, made
// with ffmpeg in `dir` as "index.m3u8".
inline bool makeBenchTitle(const QString &dir) {
    const QStringList title{QStringLiteral("-f"),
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
                            QStringLiteral("hls"),
                            QStringLiteral("-hls_time"),
                            QStringLiteral("2"),
                            QStringLiteral("-hls_playlist_type"),
                            QStringLiteral("vod"),
                            QStringLiteral("index.m3u8")};
    return test::ffmpeg(dir, title);
}

} // namespace kivo::bench
