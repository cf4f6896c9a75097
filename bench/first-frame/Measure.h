#pragma once

// What the first-frame and player-open benchmarks measure alike: an engine's
// open-to-first-frame time and playback CPU outside any screen, the
// command-line players' figures on the same stream (mpv, gst-play-1.0), and
// the report line. Needs a display.
//
// Every side is measured from the same point over the same span. Open to
// first frame: the engines open into a surface already on screen, and the
// command-line players' time is read from their own timestamped logs with
// their window's making left out (see mpvCliFirstFrame), so neither process
// start-up nor a window counts. CPU: user + system time of the whole process
// over kCpuSeconds from the playback position reaching kSteadyFromMs, the
// position read from the engine or from the player's own status line.

#include "EngineFixture.h"
#include "Rounds.h"
#include "support/Await.h"

#include "playback/GstEngine.h"
#include "playback/MpvEngine.h"

#include <QElapsedTimer>
#include <QRegularExpression>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

namespace kivo::bench {

using namespace kivo::playback;

inline const int kRuns = qEnvironmentVariableIntValue("KIVO_BENCH_RUNS") > 0
                             ? qEnvironmentVariableIntValue("KIVO_BENCH_RUNS")
                             : 5;
// The steady span every side's CPU is measured over: kCpuSeconds from the
// moment playback reaches kSteadyFromMs of the 14-second title (past the
// player page's controls hiding themselves, 4 s after the start).
constexpr int kCpuSeconds = 8;
constexpr qint64 kSteadyFromMs = 4500;

inline double processCpuMs() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec * 1000.0 + usage.ru_utime.tv_usec / 1000.0 + usage.ru_stime.tv_sec * 1000.0 +
           usage.ru_stime.tv_usec / 1000.0;
}

// This process's CPU per second over kCpuSeconds of the event loop running.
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
inline double engineFirstFrame(bool mpv, const EngineMedia &media, QQuickItem *surface) {
    auto engine = makeEngine(mpv);
    bool shown = false;
    QElapsedTimer clock;
    double ms = -1;
    QObject::connect(engine.get(), &PlaybackEngine::firstFrameRendered, engine.get(), [&] {
        ms = clock.nsecsElapsed() / 1e6;
        shown = true;
    });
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

inline double engineFirstFrame(bool mpv, const QString &url, QQuickItem *surface) {
    EngineMedia media;
    media.url = url;
    return engineFirstFrame(mpv, media, surface);
}

// CPU per second over the steady span; -1 on failure.
inline double engineCpuPerSecond(bool mpv, const QString &url, QQuickItem *surface) {
    auto engine = makeEngine(mpv);
    EngineMedia media;
    media.url = url;
    try {
        test::await(engine->open(media, surface));
    } catch (const std::exception &) {
        return -1;
    }
    if (!QTest::qWaitFor([&] { return engine->position() >= kSteadyFromMs; }, 30000))
        return -1;
    const double cpu = cpuPerSecondOfPlayback();
    engine->release();
    QTest::qWait(200);
    return cpu;
}

// Runs a command-line player with the environment entries `env` ("NAME=value")
// until it ends or `timeoutMs` pass, and returns what it wrote.
inline QString runCli(const QString &program, const QStringList &args, const QStringList &env, int timeoutMs) {
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const QString &entry : env)
        environment.insert(entry.section(QLatin1Char('='), 0, 0), entry.section(QLatin1Char('='), 1));
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, args);
    // The title is served from this process: keep the event loop running.
    process.waitForStarted();
    if (!QTest::qWaitFor([&] { return process.state() == QProcess::NotRunning; }, timeoutMs)) {
        process.kill();
        process.waitForFinished();
    }
    const QString output = QString::fromLocal8Bit(process.readAll());
    if (qEnvironmentVariableIsSet("KIVO_BENCH_VERBOSE"))
        qWarning().noquote() << program << args.join(QLatin1Char(' ')) << "\n" << output.right(3000);
    return output;
}

// User + system time of a running process, in ms; -1 when it is gone.
inline double processCpuMs(qint64 pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray line = stat.readAll();
    // The fields after the command name, which is in parentheses.
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13)
        return -1;
    const double ticks = double(sysconf(_SC_CLK_TCK));
    return (fields[11].toDouble() + fields[12].toDouble()) * 1000.0 / ticks;
}

// Runs a command-line player on the title and measures its CPU per second
// over the same steady span as the engines': from its own report of the
// playback position reaching kSteadyFromMs, for kCpuSeconds. `position`
// captures a position report's hours, minutes and seconds as groups 1 to 3
// (the first two may be empty). -1 on failure.
inline double cliCpuPerSecond(const QString &program, const QStringList &args, const QRegularExpression &position) {
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, args);
    if (!process.waitForStarted())
        return -1;
    QString output;
    double positionMs = -1;
    QObject::connect(&process, &QProcess::readyRead, &process, [&] {
        output += QString::fromLocal8Bit(process.readAll());
        auto it = position.globalMatch(output);
        while (it.hasNext()) {
            const auto m = it.next();
            positionMs =
                (m.captured(1).toDouble() * 3600 + m.captured(2).toDouble() * 60 + m.captured(3).toDouble()) * 1000.0;
        }
        output = output.right(200);
    });
    double cpu = -1;
    if (QTest::qWaitFor([&] { return positionMs >= kSteadyFromMs || process.state() == QProcess::NotRunning; },
                        30000) &&
        process.state() == QProcess::Running) {
        const double before = processCpuMs(process.processId());
        QElapsedTimer clock;
        clock.start();
        QTest::qWait(kCpuSeconds * 1000);
        const double after = processCpuMs(process.processId());
        if (before >= 0 && after >= 0 && process.state() == QProcess::Running)
            cpu = (after - before) / (clock.elapsed() / 1000.0);
    }
    process.kill();
    process.waitForFinished();
    if (cpu < 0)
        std::fprintf(stderr, "%s did not play the steady span\n", qPrintable(program));
    return cpu;
}

// Seconds of the first line matching `pattern` whose time is captured as
// group 1 (mpv: "[  1.234567]"; GStreamer: "0:00:01.234567890"), at or after
// `from` seconds.
inline double logTime(const QString &log, const QString &pattern, double from = 0) {
    auto it = QRegularExpression(pattern, QRegularExpression::MultilineOption).globalMatch(log);
    while (it.hasNext()) {
        const QString t = it.next().captured(1);
        double seconds = t.toDouble();
        if (t.contains(QLatin1Char(':'))) {
            const QStringList parts = t.split(QLatin1Char(':'));
            seconds = parts[0].toDouble() * 3600 + parts[1].toDouble() * 60 + parts[2].toDouble();
        }
        if (seconds >= from)
            return seconds;
    }
    return -1;
}

// The command-line players' open to first frame, from their own timestamped
// logs, with their window already made as the engines' surface is: mpv makes
// it before opening the URL (--force-window=immediate), and the time runs
// from "Opening" the URL to "first video frame after restart shown";
// gst-play-1.0 makes it while it opens, so the time from playbin's set_uri
// to glimagesink's first draw has the window's making (from the GL window
// made to the X11 window created) taken out.
inline double mpvCliFirstFrame(const QString &url) {
    const QString log = runCli(QStringLiteral("mpv"),
                               {QStringLiteral("--no-config"), QStringLiteral("--msg-time"), QStringLiteral("-v"),
                                QStringLiteral("--force-window=immediate"), QStringLiteral("--geometry=1280x720"),
                                QStringLiteral("--frames=1"), QStringLiteral("--ao=null"), url},
                               {}, 30000);
    const double open =
        logTime(log, QStringLiteral(R"(^\[\s*([0-9.]+)\]\s*\[ffmpeg\] Opening )") + QRegularExpression::escape(url));
    const double frame =
        logTime(log, QStringLiteral(R"(^\[\s*([0-9.]+)\].*first video frame after restart shown)"), open);
    return open >= 0 && frame >= open ? (frame - open) * 1000.0 : -1;
}

inline double gstCliFirstFrame(const QString &url) {
    const QString log =
        runCli(QStringLiteral("timeout"),
               {QStringLiteral("4"), QStringLiteral("gst-play-1.0"), QStringLiteral("--no-interactive"),
                QStringLiteral("--audiosink=fakesink"), QStringLiteral("--videosink=glimagesink"), url},
               {QStringLiteral("GST_DEBUG=glimagesink:7,playbin:5,glwindow:6"), QStringLiteral("GST_DEBUG_NO_COLOR=1")},
               30000);
    const QString stamp = QStringLiteral(R"(([0-9]+:[0-9]{2}:[0-9]{2}\.[0-9]{9}) +[0-9]+ +0x[0-9a-f]+ +[A-Z]+ +)");
    const double open = logTime(log, stamp + QStringLiteral("playbin .*gst_play_bin_set_uri"));
    const double frame = logTime(log, stamp + QStringLiteral("glimagesink .*gst_glimage_sink_on_draw"), open);
    const double windowFrom = logTime(log, stamp + QStringLiteral("glwindow .*gst_gl_window_new"), open);
    double windowTo = -1;
    for (double t = windowFrom; t >= 0 && t < frame;
         t = logTime(log, stamp + QStringLiteral("glwindow .*gst_gl_window_x11_create_window"), t + 1e-9))
        windowTo = t;
    if (open < 0 || frame < open)
        return -1;
    const double window = windowFrom >= 0 && windowTo > windowFrom ? windowTo - windowFrom : 0;
    return (frame - open - window) * 1000.0;
}

inline double mpvCliCpuPerSecond(const QString &url) {
    return cliCpuPerSecond(QStringLiteral("mpv"),
                           {QStringLiteral("--no-config"), QStringLiteral("--ao=null"),
                            QStringLiteral("--geometry=1280x720"),
                            QStringLiteral("--msg-level=all=no,statusline=status"),
                            QStringLiteral("--term-status-msg=KIVO-POS ${=time-pos}"), url},
                           QRegularExpression(QStringLiteral(R"(KIVO-POS ()()([0-9.]+))")));
}

inline double gstCliCpuPerSecond(const QString &url) {
    return cliCpuPerSecond(QStringLiteral("gst-play-1.0"),
                           {QStringLiteral("--no-interactive"), QStringLiteral("--audiosink=fakesink sync=true"),
                            QStringLiteral("--videosink=glimagesink"), url},
                           QRegularExpression(QStringLiteral(R"(([0-9]+):([0-9]{2}):([0-9]{2}\.[0-9]) / )")));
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
