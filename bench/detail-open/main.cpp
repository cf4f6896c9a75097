// The detail-open benchmark (bench/detail-open/run runs it).
//
// Starts the demo service on free ports, signs the premium viewer in over
// HTTPS and shows a 1280 x 720 window with a focused card over the route
// host. Each round presses Enter on the card, which opens the detail page of
// a title as the library does, and times until the first frame swapped with
// the page's header filled and drawn (the scene is looked at while it is
// handed to the renderer, so the frame counted is the one that shows it).
// Rounds alternate with the bare round trip of the same request (ApiClient::get of the title's detail path, signed,
// with the session's token) for another title. First openings take a new title each round; cached openings reopen the
// first title. Each opening is also timed to the first frame swapped with
// the page's first focus stop (the stop the page puts the focus on once it
// is ready) holding the focus and drawn. A round that did not open is
// counted beside the figures and fails the benchmark. Prints four lines:
//   bench detail-open: first opening vs the bare round trip
//   bench detail-open-focus: the same openings to the first focus stop
//   bench detail-open-cached: a loaded title, in ms and frames
//   bench detail-open-cached-focus: a loaded title to its first focus stop

#include "account/AccountProviders.h"
#include "account/ServiceProviders.h"
#include "catalog/CatalogProviders.h"
#include "core/EngineScope.h"
#include "support/DemoService.h"
#include "support/FakePlatform.h"
#include "ui/FocusNavigator.h"

#include "Rounds.h"

#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <atomic>
#include <cstdio>

using namespace kivo;

namespace {

constexpr int kRounds = 21;

const QByteArray kHostQml = R"(
import QtQuick
import Kivo.Ui
import Kivo.Screens
Rectangle {
    width: 1280; height: 720
    color: Theme.background
    property string slug
    property alias card: card
    FocusableTile {
        id: card
        objectName: "card"
        x: 40; y: 40; width: 180; height: 270
        focus: true
        onSelected: Pages.openDetail(parent.slug, "movie", "Bench")
    }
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

// An opening's times (-1: not reached) and the frames to its header.
struct Opening {
    double ms = -1;
    double focusMs = -1;
    int frames = 0;
};

// Whether `item` is drawn: it and every item above it visible and not fully
// transparent.
bool drawn(const QQuickItem *item) {
    for (; item; item = item->parentItem())
        if (!item->isVisible() || item->opacity() <= 0)
            return false;
    return true;
}

// Whether the scene as it stands shows the detail page's header: the page's
// title text filled and drawn.
bool showsHeader(QQuickItem *content) {
    QQuickItem *page = findByName(content, QStringLiteral("detailScreen"));
    QQuickItem *title = page ? findByName(page, QStringLiteral("detailTitle")) : nullptr;
    return title && !title->property("text").toString().isEmpty() && drawn(title);
}

// Whether the scene as it stands has the detail page's first focus stop
// ready: chosen by the page, holding the active focus, and drawn.
bool showsFirstStop(QQuickWindow &window) {
    QQuickItem *page = findByName(window.contentItem(), QStringLiteral("detailScreen"));
    auto *stop = page ? page->property("firstStop").value<QQuickItem *>() : nullptr;
    if (!stop || !drawn(stop))
        return false;
    for (QQuickItem *item = window.activeFocusItem(); item; item = item->parentItem())
        if (item == stop)
            return true;
    return false;
}

// Enter on the card, then frames until one shows the page with its header.
// The scene is checked while it is synchronised to the renderer (the UI
// thread waits then), so the frame counted is the one that carries the
// header; its time is taken when that frame has been swapped.
Opening openDetail(QQuickView &view, const QString &slug) {
    QQuickItem *root = view.rootObject();
    root->setProperty("slug", slug);
    auto *card = root->property("card").value<QQuickItem *>();
    card->forceActiveFocus();
    QTest::qWait(50);

    std::atomic<bool> armed = false;
    std::atomic<int> frames = 0;
    std::atomic<bool> synced = false;
    std::atomic<bool> focusSynced = false;
    std::atomic<qint64> swappedNs = -1;
    std::atomic<qint64> focusSwappedNs = -1;
    QElapsedTimer timer;
    const auto sync = QObject::connect(
        &view, &QQuickWindow::beforeSynchronizing, &view,
        [&] {
            if (!armed)
                return;
            if (!synced) {
                ++frames;
                if (showsHeader(view.contentItem()))
                    synced = true;
            }
            if (synced && !focusSynced && showsFirstStop(view))
                focusSynced = true;
        },
        Qt::DirectConnection);
    const auto swap = QObject::connect(
        &view, &QQuickWindow::frameSwapped, &view,
        [&] {
            if (armed && synced && swappedNs < 0)
                swappedNs = timer.nsecsElapsed();
            if (armed && focusSynced && focusSwappedNs < 0)
                focusSwappedNs = timer.nsecsElapsed();
        },
        Qt::DirectConnection);
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier);
    timer.start();
    armed = true;
    QGuiApplication::sendEvent(&view, &press);
    QGuiApplication::sendEvent(&view, &release);
    if (!QTest::qWaitFor([&] { return swappedNs >= 0 && focusSwappedNs >= 0; }, 30000))
        std::fprintf(stderr, "detail-open: %s did not %s\n", qPrintable(slug),
                     swappedNs < 0 ? "open" : "put the focus on its first stop");
    armed = false;
    QObject::disconnect(sync);
    QObject::disconnect(swap);
    // Past a call the renderer may still be in.
    QTest::qWait(20);
    const Opening result{swappedNs < 0 ? -1 : double(swappedNs) / 1e6,
                         focusSwappedNs < 0 ? -1 : double(focusSwappedNs) / 1e6, frames};
    // Back to the card, the page gone.
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QGuiApplication::sendEvent(&view, &escape);
    (void)QTest::qWaitFor([&] { return !findByName(view.contentItem(), QStringLiteral("detailScreen")); }, 5000);
    QTest::qWait(50);
    return result;
}

QCoro::Task<> fetch(std::shared_ptr<net::ApiClient> api, QString path, bool *done, bool *failed) {
    try {
        const auto body = co_await api->get(path, true);
        Q_UNUSED(body);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "detail-open: the bare request failed: %s\n", e.what());
        *failed = true;
    }
    *done = true;
}

double roundTrip(core::Scope &scope, const QString &slug) {
    const auto api = scope.read(account::apiClientProvider);
    bool done = false;
    bool failed = false;
    QElapsedTimer timer;
    timer.start();
    fetch(api, QStringLiteral("/api/v1/content/") + slug, &done, &failed);
    const bool answered = QTest::qWaitFor([&] { return done; }, 30000);
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    // The task still holds `done`: wait it out before leaving.
    if (!answered)
        (void)QTest::qWaitFor([&] { return done; }, 120000);
    return answered && !failed ? ms : -1;
}

} // namespace

int main(int argc, char **argv) {
    QGuiApplication app(argc, argv);
    QTemporaryDir dir;
    test::DemoService service(dir.filePath(QStringLiteral("data")), dir.filePath(QStringLiteral("media")));
    if (!service.start()) {
        std::fprintf(stderr, "detail-open: the demo service did not start\n");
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
        std::fprintf(stderr, "detail-open: could not sign in\n");
        return 1;
    }

    // The movies' slugs, from the first library pages.
    QStringList slugs;
    {
        const auto watch = scope.watch(catalog::moviesPagerProvider);
        const auto pager = scope.read(catalog::moviesPagerProvider);
        (void)QTest::qWaitFor([&] { return !pager->isLoading(); }, 30000);
        for (int page = 0; page < 3 && slugs.size() < 2 * kRounds + 1; ++page) {
            for (const auto &item : *pager->state()->items)
                if (item.slug && !slugs.contains(*item.slug))
                    slugs << *item.slug;
            pager->loadMore();
            (void)QTest::qWaitFor([&] { return !pager->isLoadingMore(); }, 30000);
        }
    }
    if (slugs.size() < 2 * kRounds + 1) {
        std::fprintf(stderr, "detail-open: only %lld titles\n", qlonglong(slugs.size()));
        return 1;
    }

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
        std::fprintf(stderr, "detail-open: the host did not load\n");
        return 1;
    }
    view.show();
    if (!QTest::qWaitForWindowExposed(&view)) {
        std::fprintf(stderr, "detail-open: no window could be shown (is there a display?)\n");
        return 1;
    }
    ui::FocusNavigator::install(&view);
    QTest::qWait(300);

    // A warm-up opening (components compiled, connection open).
    openDetail(view, slugs.takeLast());
    bench::Rounds first, firstFocus, bare, cached, cachedFocus, cachedFrames;
    const QString reopened = slugs.first();
    for (int i = 0; i < kRounds; ++i) {
        const Opening o = openDetail(view, slugs[1 + 2 * i]);
        first.add(o.ms);
        firstFocus.add(o.focusMs);
        bare.add(roundTrip(scope, slugs[2 + 2 * i]));
    }
    for (int i = 0; i < kRounds; ++i) {
        const Opening o = openDetail(view, reopened);
        if (i > 0) {
            cached.add(o.ms);
            cachedFocus.add(o.focusMs);
            if (o.ms >= 0)
                cachedFrames.add(o.frames);
        }
    }
    const char *baseline = "bare round trip of the detail request";
    bool ok = bench::report("detail-open", first, "ms", bare, baseline);
    ok &= bench::report("detail-open-focus", firstFocus, "ms", bare, baseline);
    ok &= bench::report("detail-open-cached", cached, "ms", bare, baseline);
    ok &= bench::report("detail-open-cached-focus", cachedFocus, "ms", bare, baseline);
    std::fprintf(stderr, "detail-open-cached: %.0f frame(s) to the header (median)\n", cachedFrames.median());
    return ok ? 0 : 1;
}
