// One round of the home-ready benchmark (bench/home-ready/run runs several,
// each in a new process, so that the first posters really come from the
// network: the app keeps pictures in memory for the rest of a run).
//
//   bench_home_ready page-first|bare-first
//
// Starts the demo service on free ports and signs the premium viewer in over
// HTTPS (as the shell appears after signing in: the client's connection is
// warm). Then, in the order given, (a) shows a 1280 x 720 window holding the
// home page with an empty image cache and times from the swap of its first
// frame to the swap of the first frame that shows the rows with the first
// row of posters' first poster drawn (the scene is looked at while it is
// handed to the renderer); (b) the bare work: the home request through the
// app's client (signed, with the session's token), then one GET of the first
// poster by a new plain QNetworkAccessmanager. Prints one line:
//   round <page ms> <bare ms> <peak KiB with Home shown> <creation to first frame ms>
// and exits 1 when either side did not finish.

#include "account/AccountProviders.h"
#include "account/ServiceProviders.h"
#include "catalog/CatalogProviders.h"
#include "core/EngineScope.h"
#include "core/Json.h"
#include "support/DemoService.h"
#include "support/FakePlatform.h"
#include "ui/FocusNavigator.h"
#include "ui/ImageCache.h"

#include <QCoro/QCoroNetworkReply>
#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTemporaryDir>
#include <QTest>

#include <sys/resource.h>

#include <atomic>
#include <cstdio>
#include <memory>

using namespace kivo;

namespace {

const QByteArray kHostQml = R"(
import QtQuick
import Kivo.Ui
import Kivo.Screens
Rectangle {
    width: 1280; height: 720
    color: Theme.background
    // The shell's sidebar as its first frame draws it: texts and icons.
    Column {
        x: 16; y: 24; spacing: 24
        Repeater {
            model: ["Home", "Search", "Live", "Movies", "Series", "Watch Later", "Account"]
            delegate: Row {
                required property string modelData
                spacing: 12
                Icon { glyph: Icons.home; size: 22; color: Theme.text }
                Text { text: parent.modelData; color: Theme.text; font.pixelSize: 17 }
            }
        }
    }
    HomeScreen { x: 236; width: parent.width - 236; height: parent.height }
    RouteHost { anchors.fill: parent }
}
)";

QQuickItem *findByName(QQuickItem *item, const QString &name) {
    if (!item)
        return nullptr;
    if (item->objectName() == name)
        return item;
    for (QQuickItem *child : item->childItems())
        if (QQuickItem *hit = findByName(child, name))
            return hit;
    return nullptr;
}

bool drawn(const QQuickItem *item) {
    for (; item; item = item->parentItem())
        if (!item->isVisible() || item->opacity() <= 0)
            return false;
    return true;
}

// The rows are drawn with the first poster row's first poster: the first
// card of a row whose face is a poster holds its picture.
bool homeReady(QQuickItem *content) {
    for (int row = 0; row < 12; ++row) {
        QQuickItem *card = findByName(content, QStringLiteral("homeCard%1_0").arg(row));
        if (!card)
            return false;
        QQuickItem *face = findByName(card, QStringLiteral("poster"));
        if (!face)
            continue; // a live row
        return drawn(face) && face->property("status").toInt() == 1 /* Ready */;
    }
    return false;
}

struct Page {
    std::unique_ptr<QQuickView> view;
    double ms = -1;          // first frame to the rows with their first poster
    double firstFrameMs = 0; // creation to the first frame
};

Page openHome(core::Scope &scope, const QString &hostFile, const QString &cacheFolder) {
    Page page;
    page.view = std::make_unique<QQuickView>();
    QQuickView &view = *page.view;
    view.engine()->addImportPath(QStringLiteral("qrc:/qt/qml"));
    ui::installImageCache(*view.engine(), cacheFolder);
    core::setEngineScope(view.engine(), &scope);
    view.setResizeMode(QQuickView::SizeRootObjectToView);
    view.resize(1280, 720);
    ui::FocusNavigator::install(&view);

    std::atomic<bool> synced = false;
    std::atomic<qint64> firstNs = -1, readyNs = -1;
    QElapsedTimer timer;
    QObject::connect(
        &view, &QQuickWindow::beforeSynchronizing, &view,
        [&] {
            if (!synced && homeReady(view.contentItem()))
                synced = true;
        },
        Qt::DirectConnection);
    QObject::connect(
        &view, &QQuickWindow::frameSwapped, &view,
        [&] {
            if (firstNs < 0)
                firstNs = timer.nsecsElapsed();
            if (synced && readyNs < 0)
                readyNs = timer.nsecsElapsed();
        },
        Qt::DirectConnection);
    timer.start();
    view.setSource(QUrl::fromLocalFile(hostFile));
    view.show();
    if (view.status() != QQuickView::Ready) {
        std::fprintf(stderr, "home-ready: the host did not load\n");
        return page;
    }
    if (!QTest::qWaitFor([&] { return readyNs >= 0; }, 30000)) {
        std::fprintf(stderr, "home-ready: the rows with their first poster did not show\n");
        return page;
    }
    QObject::disconnect(&view, nullptr, &view, nullptr);
    QTest::qWait(20); // past a call the renderer may still be in
    page.firstFrameMs = double(firstNs) / 1e6;
    page.ms = double(readyNs - firstNs) / 1e6;
    return page;
}

// The first poster of the feed, for the bare fetch.
QString firstPoster(const Json &body) {
    if (!body.is_object() || !body.contains("sections"))
        return {};
    for (const Json &section : body["sections"]) {
        if (!section.contains("items") || !section["items"].is_array())
            continue;
        for (const Json &item : section["items"])
            for (const char *key : {"posterUrl", "coverUrl"})
                if (item.contains(key) && item[key].is_string())
                    return QString::fromStdString(item[key].get<std::string>());
    }
    return {};
}

QCoro::Task<> bareWork(std::shared_ptr<net::ApiClient> api, QString *poster, bool *ok, bool *done) {
    try {
        const auto body = co_await api->get(QStringLiteral("/api/v1/home"), true);
        *poster = body ? firstPoster(*body) : QString();
        QNetworkAccessManager manager;
        QNetworkReply *reply = co_await manager.get(QNetworkRequest(QUrl(*poster)));
        *ok = reply->error() == QNetworkReply::NoError && !reply->readAll().isEmpty();
        reply->deleteLater();
    } catch (const std::exception &e) {
        std::fprintf(stderr, "home-ready: the bare work failed: %s\n", e.what());
    }
    *done = true;
}

double bareRound(core::Scope &scope) {
    const auto api = scope.read(account::apiClientProvider);
    bool ok = false, done = false;
    QString poster;
    QElapsedTimer timer;
    timer.start();
    bareWork(api, &poster, &ok, &done);
    (void)QTest::qWaitFor([&] { return done; }, 30000);
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    if (!ok) {
        std::fprintf(stderr, "home-ready: the bare poster fetch failed (%s)\n", qPrintable(poster));
        return -1;
    }
    return ms;
}

double peakMiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

} // namespace

int main(int argc, char **argv) {
    QGuiApplication app(argc, argv);
    QTemporaryDir dir;
    test::DemoService service(dir.filePath(QStringLiteral("data")), dir.filePath(QStringLiteral("media")));
    if (!service.start()) {
        std::fprintf(stderr, "home-ready: the demo service did not start\n");
        return 1;
    }
    test::FakePlatform fakes;
    test::TestScope scope(fakes.platform());
    const QString baseUrl = service.baseUrl();
    scope.overrideWith<std::shared_ptr<net::ApiClient>>(account::apiClientProvider, [baseUrl](core::Ref &ref) {
        auto settings = net::ApiSettings::fromBuild();
        settings.baseUrl = baseUrl;
        return std::make_shared<net::ApiClient>(ref.watch(account::secureStoreProvider), settings);
    });
    const auto session = scope.read(account::sessionProvider);
    (void)QTest::qWaitFor([&] { return !session->isLoading(); }, 30000);
    bool signedIn = false;
    [](std::shared_ptr<account::SessionController> s, bool *out) -> QCoro::Task<> {
        co_await s->login(test::premiumEmail, test::premiumPassword, true);
        *out = true;
    }(session, &signedIn);
    (void)QTest::qWaitFor([&] { return signedIn; }, 30000);
    if (session->state()->status != account::AuthStatus::Authenticated) {
        std::fprintf(stderr, "home-ready: could not sign in\n");
        return 1;
    }

    const QString hostFile = dir.filePath(QStringLiteral("Host.qml"));
    QFile host(hostFile);
    if (!host.open(QIODevice::WriteOnly) || host.write(kHostQml) < 0)
        return 1;
    host.close();

    const bool pageFirst = app.arguments().value(1) != QLatin1String("bare-first");
    double bare = -1;
    if (!pageFirst)
        bare = bareRound(scope);
    const Page shown = openHome(scope, hostFile, dir.filePath(QStringLiteral("images")));
    if (pageFirst) {
        // The page goes on fetching and composing the rest of its posters
        // (and the service on drawing them) after the first one shows: the
        // bare work waits for that to end, or it would be timed on a busy
        // service and a busy machine.
        QTest::qWait(1500);
        bare = bareRound(scope);
    }
    if (shown.ms < 0 || bare < 0)
        return 1;
    QTest::qWait(500); // Home shown and settled
    std::printf("round %.1f %.1f %.0f %.1f\n", shown.ms, bare, peakMiB() * 1024, shown.firstFrameMs);
    return 0;
}
