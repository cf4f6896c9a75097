// live-recovery: how soon the live player shows the picture again once a
// broken channel answers. The demo service breaks its first channel (503 on
// the playlist and segments) for 20 s while a fresh live player plays it;
// the player retries on its ladder (1, 2, 4, 8, 10 s). Measured per break:
// from the moment the channel answers again to the next rendered frame, and
// from the retry that brought it back firing to that frame. The baseline is
// the same engine alone opening the same channel to its first frame, right
// after each break (the channel answering, the machine as busy). Several
// breaks per engine; medians, failed rounds counted beside them.
// Needs a display (run provides a virtual one).

#include "Measure.h"

#include "playback/EngineHost.h"
#include "playback/LivePlayer.h"
#include "support/DemoService.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QQuickItem>
#include <QQuickView>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cstdio>

using namespace kivo;
using namespace kivo::playback;

namespace {

constexpr int kBreaks = 3;
constexpr int kBreakMs = 20000;
const QString kChannel = QStringLiteral("kivo-sports-24-7");

bool post(QNetworkAccessManager &net, const QString &url, const QByteArray &body) {
    QNetworkRequest request{QUrl(url)};
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    QNetworkReply *reply = net.post(request, body);
    QObject::connect(reply, &QNetworkReply::sslErrors, reply, [reply] { reply->ignoreSslErrors(); });
    (void)QTest::qWaitFor([reply] { return reply->isFinished(); }, 10000);
    const bool ok = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() / 100 == 2;
    reply->deleteLater();
    return ok;
}

struct Round {
    double answerToFrameMs = -1; // the channel answers again → next frame
    double fireToFrameMs = -1;   // the retry that brought it back → that frame
    double delayMs = -1;         // that retry's delay
};

// The baseline: the engine alone opening the channel to its first frame.
double engineAlone(bool mpv, const QString &url, QQuickItem *surface) {
    EngineMedia media;
    media.url = url;
    media.isLive = true;
    const double ms = bench::engineFirstFrame(mpv, media, surface);
    std::fprintf(stderr, "live-recovery %s: engine alone %.0f ms\n", mpv ? "mpv" : "builtin", ms);
    return ms;
}

// One break on a fresh player: play, break, wait for the picture again.
Round breakOnce(bool mpv, const QString &url, QQuickItem *surface, test::DemoService &service,
                QNetworkAccessManager &net) {
    PlayerServices services;
    services.engines = realEngineFactory();
    services.mediaSession = false;
    LivePlayer player(services);
    player.setSurface(surface);
    QElapsedTimer clock;
    clock.start();
    double lastFrame = -1;
    double lastFire = -1;
    double lastDelay = -1;
    double pendingDelay = -1;
    QObject::connect(player.engineHost(), &EngineHost::firstFrameRendered, &player,
                     [&] { lastFrame = double(clock.elapsed()); });
    QObject::connect(&player, &LivePlayer::stateChanged, &player, [&] {
        // A retry is announced with its notice, and fires when the player
        // starts again with the notice gone.
        if (player.retrying())
            pendingDelay = liveRetryDelayMs(player.retryCount() - 1);
        else if (player.busy() && player.message().isEmpty() && pendingDelay > 0) {
            lastFire = double(clock.elapsed());
            lastDelay = pendingDelay;
            pendingDelay = -1;
        }
    });
    LivePlayerArguments arguments;
    arguments.source = PlaybackSource{url, {}, std::nullopt, true};
    arguments.preference = mpv ? PlayerPreference::MpvEngine : PlayerPreference::BuiltInEngine;
    auto event = std::make_shared<catalog::LiveEvent>();
    event->title = QStringLiteral("Kivo Sports 24/7");
    arguments.event = event;
    player.setArguments(arguments);
    Round round;
    if (!QTest::qWaitFor([&] { return lastFrame > 0; }, 60000)) {
        std::fprintf(stderr, "live-recovery: no picture at the start\n");
        return round;
    }
    QTest::qWait(3000);
    const double broken = double(clock.elapsed());
    if (!post(net, service.api(QStringLiteral("/admin/live-faults")),
              QByteArrayLiteral("{\"rule\": \"") + kChannel.toUtf8() + "=break:" + QByteArray::number(kBreakMs / 1000) +
                  "\"}")) {
        std::fprintf(stderr, "live-recovery: the break could not be set\n");
        return round;
    }
    const double answers = broken + kBreakMs;
    const bool back = QTest::qWaitFor([&] { return lastFrame > answers && lastFire > 0; }, 90000);
    if (!back || player.failed()) {
        std::fprintf(stderr, "live-recovery: the picture did not come back (%s)\n", qPrintable(player.message()));
        return round;
    }
    round.answerToFrameMs = lastFrame - answers;
    round.fireToFrameMs = lastFrame - lastFire;
    round.delayMs = lastDelay;
    std::fprintf(stderr, "live-recovery %s: answer→frame %.0f ms, retry fired→frame %.0f ms (delay %.0f ms)\n",
                 mpv ? "mpv" : "builtin", round.answerToFrameMs, round.fireToFrameMs, round.delayMs);
    // The fault's window may still be listed: clear it for the next round.
    QNetworkRequest clear{QUrl(service.api(QStringLiteral("/admin/live-faults")))};
    QNetworkReply *reply = net.deleteResource(clear);
    QObject::connect(reply, &QNetworkReply::sslErrors, reply, [reply] { reply->ignoreSslErrors(); });
    (void)QTest::qWaitFor([reply] { return reply->isFinished(); }, 10000);
    reply->deleteLater();
    return round;
}

} // namespace

int main(int argc, char **argv) {
    QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
    QGuiApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench-live-recovery MEDIA-DIR\n");
        return 2;
    }
    QTemporaryDir data;
    test::DemoService service(data.path(), QString::fromLocal8Bit(argv[1]), {}, true);
    if (!service.start()) {
        std::fprintf(stderr, "live-recovery: the demo service did not start\n");
        return 1;
    }
    QNetworkAccessManager net;
    const QString url = service.media(QStringLiteral("/media/open/live/%1/0/index.m3u8").arg(kChannel));
    // The media are made on the service's first start.
    bool ready = false;
    for (int i = 0; i < 300 && !ready; ++i) {
        QNetworkReply *reply = net.get(QNetworkRequest{QUrl(url)});
        (void)QTest::qWaitFor([reply] { return reply->isFinished(); }, 10000);
        ready = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() == 200;
        reply->deleteLater();
        if (!ready)
            QTest::qWait(1000);
    }
    if (!ready) {
        std::fprintf(stderr, "live-recovery: the demo media were not made in time\n");
        return 1;
    }
    QQuickView view;
    view.setResizeMode(QQuickView::SizeRootObjectToView);
    view.resize(1280, 720);
    auto *root = new QQuickItem;
    view.setContent(QUrl(), nullptr, root);
    view.show();
    if (!QTest::qWaitForWindowExposed(&view)) {
        std::fprintf(stderr, "live-recovery: no window could be shown (is there a display?)\n");
        return 1;
    }
    auto *surface = new QQuickItem(view.contentItem());
    surface->setSize(QSizeF(1280, 720));

    bool ok = true;
    for (const bool mpv : {true, false}) {
        bench::Rounds answerToFrame, fireToFrame, alone;
        for (int i = 0; i < kBreaks; ++i) {
            const Round round = breakOnce(mpv, url, surface, service, net);
            answerToFrame.add(round.answerToFrameMs);
            fireToFrame.add(round.fireToFrameMs);
            // The player gone, the channel answering again.
            QTest::qWait(200);
            alone.add(engineAlone(mpv, url, surface));
        }
        const QByteArray name = QByteArrayLiteral("live-recovery-") + (mpv ? "mpv" : "builtin");
        const char *baseline =
            mpv ? "mpv engine alone opening the channel" : "built-in engine alone opening the channel";
        ok &= bench::report(name.constData(), answerToFrame, "ms", alone, baseline);
        ok &= bench::report((name + "-retry").constData(), fireToFrame, "ms", alone, baseline);
    }
    return ok ? 0 : 1;
}
