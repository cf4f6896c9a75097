// Takes the documentation's screenshots of the player pages: the page is
// pushed with its request, as the app's pages push it, over a scope whose
// player plays the demo service's media with the real engines. Run by
// scripts/screenshots/player.sh, which gives it a display:
//
//   screens-screenshots OUTPUT_DIR
//
// Shots: loading a keyed source ("Unlocking stream…"), playing with the
// controls, the seek indicator, and the server chooser of a free account
// with its locked rows, after choosing one of them.

#include "support/DemoService.h"
#include "support/FakePlatform.h"

#include "account/PreferenceStore.h"
#include "app/Application.h"
#include "catalog/state/ContinueWatchingController.h"
#include "core/EngineScope.h"
#include "playback/OnDemandPlayer.h"
#include "playback/PlaybackProviders.h"
#include "playback/ServerChoice.h"

#include <QCoro/QCoroSignal>
#include <QDir>
#include <QGuiApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>

using namespace kivo;

namespace {

// Drives one real window through four states and saves a frame of each, with this QML as the
// window's root. The functions open, close and chooseServer are invoked by name, so renaming one
// here breaks main only at run time. The player comes back through a property of the pushed page.
// The stages share that player, the gate and the ok flag, and each starts from the state the one
// before it left. A failed shot does not stop the run but makes the exit code 1.
const char kHostQml[] = R"(import QtQuick
import QtQuick.Controls
import Kivo.Ui
import Kivo.Screens

Control {
    id: host
    padding: 0
    palette.window: Theme.background
    palette.text: Theme.text
    palette.windowText: Theme.text
    palette.buttonText: Theme.text
    font.pixelSize: 16
    Component { id: playerPage; OnDemandPlayerScreen {} }
    ServerChooserSheet { id: chooser; anchors.fill: parent }
    function open(request) { Routes.push(playerPage, {request: request}) }
    function close() { Routes.pop() }
    function chooseServer(servers) { chooser.open(servers) }
    background: Rectangle { color: Theme.background }
    contentItem: RouteHost {}
    SnackBarHost { bar: AppSnackBar.bar }
}
)";

// Holds the resolution of keyed sources until released.
class Gate : public QObject {
    Q_OBJECT
public:
    bool holding = true;
    // Clears the flag before the signal: a resumed waiter tests it again in its loop, and with the
    // old value it would wait for a second signal that never comes. A resolution that begins after
    // the release does not wait.
    void release() {
        holding = false;
        Q_EMIT released();
    }
Q_SIGNALS:
    void released();
};

// Takes its arguments by value, since the coroutine may be suspended long after the caller's own
// copies are gone. With "kivo-cdn" it waits at the gate; "Direct" is lower-cased, matches and
// passes at once. Both end with the same demo stream.
QCoro::Task<playback::PlaybackSource> resolve(QPointer<Gate> gate, catalog::VideoSource source, QString mediaUrl) {
    if (source.provider.toLower() != QLatin1String("direct"))
        while (gate && gate->holding)
            co_await qCoro(gate.data(), &Gate::released);
    co_return playback::PlaybackSource{mediaUrl, {}, {}, false};
}

// The provider is the one thing that varies, because it decides whether resolve waits at the gate.
playback::PlayerRequest request(const QString &provider) {
    catalog::PlayerArguments title;
    title.contentId = QStringLiteral("harbour-lights");
    title.title = QStringLiteral("Harbour Lights");
    title.kind = catalog::MediaKind::Movie;
    title.source = catalog::VideoSource{QStringLiteral("Main"), provider, QStringLiteral("720p"),
                                        QStringLiteral("stream-key"), false};
    return playback::PlayerRequest(title);
}

// Reports failure through its result instead of exiting, so that main can go on to the remaining
// shots.
bool save(QQuickView &view, const QString &dir, const QString &name) {
    const QString path = QDir(dir).filePath(name);
    const bool ok = view.grabWindow().save(path);
    std::fprintf(stderr, "%s %s\n", ok ? "saved" : "could not save", qPrintable(path));
    return ok;
}

// The page is looked up straight after the call, without a wait, so it must be in the object tree
// when open returns. The result is null if the page is not found or its property holds no player.
playback::OnDemandPlayer *open(QQuickView &view, const playback::PlayerRequest &request) {
    QMetaObject::invokeMethod(view.rootObject(), "open", Q_ARG(QVariant, QVariant::fromValue(request)));
    auto *page = view.rootObject()->findChild<QQuickItem *>(QStringLiteral("onDemandPlayerScreen"));
    return page ? page->property("player").value<playback::OnDemandPlayer *>() : nullptr;
}

// An item by name in the visual tree (list delegates have no object parent).
QQuickItem *findItem(QQuickItem *item, const QString &name) {
    // The search goes depth first and tests an item before its children, so the first match in
    // child order wins.
    if (item->objectName() == name)
        return item;
    for (QQuickItem *child : item->childItems())
        if (QQuickItem *found = findItem(child, name))
            return found;
    return nullptr;
}

// An episode with three servers, for a free account.
playback::EpisodeServers episode() {
    auto series = std::make_shared<catalog::ContentDetail>();
    series->title = QStringLiteral("Night Shift");
    series->kind = catalog::MediaKind::Series;
    catalog::Episode e;
    e.id = QStringLiteral("night-shift-s1e2");
    e.title = QStringLiteral("The Call");
    e.episodeNumber = 2;
    e.videoSources = {catalog::VideoSource{QStringLiteral("Main server"), QStringLiteral("direct"),
                                           QStringLiteral("1080p"), QStringLiteral("k1"), false},
                      catalog::VideoSource{QStringLiteral("Backup server"), QStringLiteral("kivo-cdn"),
                                           QStringLiteral("720p"), QStringLiteral("k2"), false},
                      catalog::VideoSource{QStringLiteral("Mirror"), QStringLiteral("kivo-cdn"), QString(),
                                           QStringLiteral("k3"), false}};
    return playback::EpisodeServers(series, e, false);
}

} // namespace

int main(int argc, char **argv) {
    app::initializeToolkit();
    QGuiApplication application(argc, argv);
    // Tested after the application is built, because QGuiApplication removes its own options: with
    // "-platform offscreen shots", argc is 2 here and argv[1] is "shots".
    if (argc < 2) {
        std::fprintf(stderr, "usage: screens-screenshots OUTPUT_DIR\n");
        return 2;
    }
    const QString out = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(out);

    // Declared before the service, so the directory is removed only after the service that uses it
    // has been destroyed.
    QTemporaryDir work;
    test::DemoService service(work.filePath(QStringLiteral("data")), test::demoMediaDir(), {}, true);
    if (!service.start()) {
        std::fprintf(stderr, "the demo service did not start\n");
        return 1;
    }
    const QString media = service.media(QStringLiteral("/media/open/vod/index.m3u8"));
    QNetworkAccessManager network;
    // Asks for the playlist again and again until it answers 200. One attempt may take 5 s and the
    // whole wait about 280 s.
    const bool mediaReady = QTest::qWaitFor(
        [&] {
            QNetworkReply *reply = network.get(QNetworkRequest(QUrl(media)));
            const bool answered = QTest::qWaitFor([reply] { return reply->isFinished(); }, 5000);
            // A refused connection carries no status, which reads as 0 and so counts as not ready,
            // like a 404.
            const bool ok = answered && reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() == 200;
            reply->deleteLater();
            return ok;
        },
        280000);
    if (!mediaReady) {
        std::fprintf(stderr, "the demo service's media are not there\n");
        return 1;
    }

    test::FakePlatform fakes;
    test::TestScope scope(fakes.platform());
    // Declared after the scope and so destroyed before it; a resolution still suspended then holds
    // a QPointer, which has turned null.
    Gate gate;
    auto resume =
        std::make_shared<catalog::ContinueWatchingController>(std::make_shared<account::PreferenceStore>(fakes.prefs));
    scope.overrideWith<playback::PlayerServices>(playback::playerServicesProvider, [&](core::Ref &) {
        playback::PlayerServices s;
        s.resolve = [&gate, media](catalog::VideoSource source, bool, catalog::MediaKind) {
            return resolve(QPointer<Gate>(&gate), std::move(source), media);
        };
        s.preference = []() -> QCoro::Task<playback::PlayerPreference> {
            co_return playback::PlayerPreference::BuiltInEngine;
        };
        s.resume = resume;
        s.window = fakes.window;
        s.engines = playback::realEngineFactory();
        s.mediaSession = false;
        return s;
    });

    QFile host(work.filePath(QStringLiteral("Host.qml")));
    if (!host.open(QIODevice::WriteOnly) || host.write(kHostQml) < 0)
        return 1;
    // Flushes the buffered text to disk, or the view could load an incomplete file.
    host.close();
    QQuickView view;
    view.engine()->addImportPath(QStringLiteral("qrc:/qt/qml"));
    // Has to come before setSource, which creates the QML objects that may look the scope up.
    core::setEngineScope(view.engine(), &scope);
    view.setResizeMode(QQuickView::SizeRootObjectToView);
    view.resize(1280, 720);
    view.setSource(QUrl::fromLocalFile(host.fileName()));
    if (view.status() != QQuickView::Ready)
        return 1;
    view.show();
    if (!QTest::qWaitForWindowExposed(&view))
        return 1;

    bool ok = true;
    // A keyed source while its stream is unlocked.
    playback::OnDemandPlayer *player = open(view, request(QStringLiteral("kivo-cdn")));
    // The gate is still closed, so the wait cannot run past the loading state; it only gives the
    // page time to settle.
    QTest::qWait(800);
    // The call to save stands before ok in each such line, so the picture is taken even after an
    // earlier failure.
    ok = save(view, out, QStringLiteral("player-loading.png")) && ok;

    // Playing, with the controls (they show for 4 s after the start).
    gate.release();
    ok = player && QTest::qWaitFor([&] { return player->positionMs() > 1500 && player->overlayShown(); }, 20000) && ok;
    player->seekTo(65000);
    // Waiting for a second beyond the target of 65000 ms shows that playback went on after the
    // seek, not merely that the position was set.
    ok = QTest::qWaitFor([&] { return player->positionMs() > 66000; }, 10000) && ok;
    player->revealControls();
    QTest::qWait(300);
    ok = save(view, out, QStringLiteral("player-controls.png")) && ok;

    // The seek indicator after Right, once the controls are hidden.
    player->toggleControls();
    QTest::qWait(300);
    // The key goes straight to the player, so the shot does not depend on the window having
    // keyboard focus.
    player->handleKey(Qt::Key_Right);
    player->toggleControls();
    QTest::qWait(250);
    ok = save(view, out, QStringLiteral("player-seek.png")) && ok;

    // The server chooser of a free account, after choosing a locked server.
    QMetaObject::invokeMethod(view.rootObject(), "close");
    QTest::qWait(600);
    QMetaObject::invokeMethod(view.rootObject(), "chooseServer", Q_ARG(QVariant, QVariant::fromValue(episode())));
    QTest::qWait(600);
    QQuickItem *locked = findItem(view.contentItem(), QStringLiteral("serverRow1"));
    // A missing row fails the run, yet the chooser is still saved, which helps to see why.
    ok = locked && ok;
    if (locked)
        QTest::mouseClick(&view, Qt::LeftButton, {},
                          locked->mapToScene(QPointF(locked->width() / 2, locked->height() / 2)).toPoint());
    QTest::qWait(500);
    ok = save(view, out, QStringLiteral("server-chooser-free.png")) && ok;
    return ok ? 0 : 1;
}

#include "screenshots.moc"
