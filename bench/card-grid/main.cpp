// One run of the card-grid benchmark (bench/card-grid/run drives it):
//
//   bench_card_grid cards|plain
//   bench_card_grid shot FILE   (a picture of the card grid, for the docs)
//
// Starts the demo service on free ports, lays 1,000 titles of its catalogue
// out in a 6-column grid in a 1280 x 720 window and moves the focus down one
// row per frame from the top to the bottom, twice: the grid is closed and
// opened again between the passes; the cards walk a third time with the
// pictures on disk only. `cards-used` walks the cards once, with a cache
// folder as a long-used one looks (other pictures' files). Down is held as a keyboard repeats it. `cards` draws
// ContentCards through the shared image cache; `plain` is the baseline, a bare GridView of Images of the same size and
// URLs that moves its current index. Prints, one per line (the first five of the first two passes):
//   frames <ms> <ms> ...       every key press while Down was held: UI-thread
//                              CPU time from the press (its handling, the
//                              directional traversal on the cards) to the
//                              swap of the frame that shows it
//   presses <n>                the presses sent
//   ui-ms <ms>                 all the UI thread's CPU time while Down was held
//   workers-ms <ms>            all the other threads' CPU time meanwhile (the
//                              pool composing card faces, image decoding,
//                              the network)
//   peak-kib <n>               peak resident memory of the process
//   requests <first> <second> [<third>]
//                              image requests the service saw while each
//                              pass ran
//   longest-step-1 <ms>        the UI thread's longest step (CPU time) from
//                              opening the grid to the end of the first
//                              walk
//   frames-N, presses-N, ui-ms-N
//                              the same, of pass N only: 1 the pictures
//                              from the network, 2 in memory, 3 (cards) on
//                              disk only
// Exits with a failure when the focus does not reach the last row.

#include "Catalog.h"
#include "Crypto.h"
#include "catalog/model/ContentReaders.h"
#include "catalog/state/ContentSummaryListModel.h"
#include "support/DemoService.h"
#include "ui/CardFaceCache.h"
#include "ui/FocusNavigator.h"
#include "ui/ImageCache.h"
#include "ui/PosterStore.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>
#include <QTextStream>
#include <QTimer>

#include <sys/resource.h>

#include <ctime>

using namespace kivo;

namespace {

constexpr int titleCount = 1000;
constexpr int columns = 6;

// What both grids share: size, cells, the titles, delegates reused.
const QByteArray gridBase = R"(
    width: 1280; height: 720
    cellWidth: 200; cellHeight: 300
    leftMargin: 40; topMargin: 20; bottomMargin: 20
    model: titles
    reuseItems: true
    interactive: false
)";

const QByteArray cardsPage = R"(
import QtQuick
import Kivo.Ui
import Kivo.Catalog
GridView {
    id: grid)" + gridBase + R"(
    keyNavigationEnabled: false
    Traversal.group: true
    delegate: ContentCard {
        width: 180
    }
}
)";

const QByteArray plainPage = R"(
import QtQuick
GridView {
    id: grid)" + gridBase + R"(
    keyNavigationEnabled: true
    focus: true
    highlightRangeMode: GridView.ApplyRange
    preferredHighlightBegin: 210
    preferredHighlightEnd: 510
    highlightMoveDuration: 150
    delegate: Image {
        required property string posterUrl
        width: 180; height: 270
        source: posterUrl
        fillMode: Image.PreserveAspectCrop
        asynchronous: true
        sourceSize.width: 180; sourceSize.height: 270
    }
}
)";

// The picture for the docs: a heading over the grid, the second card
// focused, one live title among the posters.
const QByteArray shotPage = R"(
import QtQuick
import Kivo.Ui
import Kivo.Catalog
Rectangle {
    width: 1280; height: 720
    color: Theme.background
    property alias grid: grid
    SectionHeading {
        x: 40; y: 24
        title: "Movies"
        subtitle: "Posters from the demo service"
    }
    GridView {
        id: grid
        anchors.fill: parent
        anchors.topMargin: 100
        clip: true
        cellWidth: 200; cellHeight: 310
        leftMargin: 40; topMargin: 14
        model: titles
        interactive: false
        delegate: ContentCard {
            width: 180
        }
    }
}
)";

// The titles of the catalogue's three libraries, repeated up to 1,000;
// `withLive` puts a live event fourth.
catalog::ContentSummaryListModel::List titles(const QString &mediaBase, bool withLive = false) {
    const demo::StreamCipher cipher(QStringLiteral("bench"), QStringLiteral("bench"));
    const demo::Catalog source({mediaBase, QStringLiteral("https://localhost"), &cipher, 0});
    std::vector<catalog::ContentSummary> all;
    const std::pair<demo::Catalog::Library, catalog::MediaKind> libraries[] = {
        {demo::Catalog::Library::Movies, catalog::MediaKind::Movie},
        {demo::Catalog::Library::Series, catalog::MediaKind::Series},
        {demo::Catalog::Library::XMovies, catalog::MediaKind::XMovie}};
    for (const auto &[library, kind] : libraries) {
        const Json page = source.libraryPage(library, 1, 1000);
        const Json &items = page.contains("series") ? page["series"] : page["movies"];
        for (auto &item : catalog::readLibraryItems(items, kind))
            all.push_back(std::move(item));
    }
    if (withLive && !source.liveEvents().isEmpty()) {
        const demo::LiveEventDef &event = source.liveEvents().first();
        catalog::ContentSummary live;
        live.id = event.id;
        live.title = event.title;
        live.kind = catalog::MediaKind::Live;
        live.wideImageUrl = source.imageUrl(QStringLiteral("logo"), event.key);
        live.isPremium = event.premium;
        catalog::LiveMatchInfo match;
        match.homeTeamTitle = event.homeTeam;
        match.awayTeamTitle = event.awayTeam;
        live.match = match;
        all.insert(all.begin() + 3, live);
    }
    auto list = std::make_shared<std::vector<catalog::ContentSummary>>();
    for (int i = 0; i < titleCount && !all.empty(); ++i)
        list->push_back(all[std::size_t(i) % all.size()]);
    return list;
}

qint64 peakKib() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    return 0;
}

int imageRequests(test::DemoService &service) { return int(service.log().count(" /images/")); }

// CPU time of the calling thread, in milliseconds.
double threadCpuMs() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// CPU time of the whole process, every thread's, those ended included.
double processCpuMs() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
}

// Times every key press on a window: the UI thread's CPU time from the press
// (handled as it is sent) to the swap of the next frame, which shows it
// (polish, which makes new delegates, sync, render and flush). A press
// before that frame is shown in the same frame. CPU time, not wall time, so
// that other work on a shared machine does not count. While recording it
// also sums the UI thread's and the other threads' CPU time.
class PressTimer : public QObject {
public:
    explicit PressTimer(QQuickWindow &window) {
        connect(&window, &QQuickWindow::frameSwapped, this, [this] {
            if (m_pending && m_recording)
                frames << threadCpuMs() - m_start;
            m_pending = false;
        });
    }
    void record(bool on) {
        const double ui = threadCpuMs();
        const double all = processCpuMs();
        if (on) {
            m_uiFrom = ui;
            m_allFrom = all;
        } else if (m_recording) {
            uiMs += ui - m_uiFrom;
            workersMs += (all - m_allFrom) - (ui - m_uiFrom);
        }
        m_recording = on;
        m_pending = false;
    }
    // Called just before a press is sent.
    void pressing() {
        if (!m_recording)
            return;
        ++presses;
        if (!m_pending) {
            m_pending = true;
            m_start = threadCpuMs();
        }
    }
    QList<double> frames;
    int presses = 0;
    double uiMs = 0;
    double workersMs = 0;

private:
    double m_start = 0;
    double m_uiFrom = 0;
    double m_allFrom = 0;
    bool m_pending = false;
    bool m_recording = false;
};

// The longest piece of work of the UI thread, in CPU time, while recording:
// a timer every 2 ms reads the thread's CPU clock, so any longer step (a
// frame, a delegate made, a folder scanned) shows as the time between two
// readings.
class StepTimer : public QObject {
public:
    StepTimer() {
        connect(&m_tick, &QTimer::timeout, this, [this] {
            const double now = threadCpuMs();
            if (m_recording)
                longestMs = std::max(longestMs, now - m_last);
            m_last = now;
        });
        m_tick.start(2);
    }
    void record(bool on) {
        m_recording = on;
        m_last = threadCpuMs();
    }
    double longestMs = 0;

private:
    QTimer m_tick;
    double m_last = 0;
    bool m_recording = false;
};

// Fills a cache folder as a long-used one looks: 30,000 kept answers of
// other pictures (the disk cache counts them when it first writes).
void seedCacheFolder(const QString &folder) {
    const QByteArray filler(512, 'k');
    for (int i = 0; i < 30000; ++i) {
        const QString path = QStringLiteral("%1/data8/%2/seed%3.d").arg(folder).arg(i % 16, 0, 16).arg(i);
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        if (file.open(QIODevice::WriteOnly))
            file.write(filler);
    }
}

// The row of the grid that has the focus: the focused card's, or the
// bare grid's current index.
int focusIndex(QQuickWindow &window, QQuickItem *grid) {
    QQuickItem *focused = window.activeFocusItem();
    if (!focused || focused == grid)
        return grid->property("currentIndex").toInt();
    auto *content = grid->property("contentItem").value<QQuickItem *>();
    const QPointF centre = focused->mapToItem(content, QPointF(focused->width() / 2, focused->height() / 2));
    int index = -1;
    QMetaObject::invokeMethod(grid, "indexAt", Q_RETURN_ARG(int, index), Q_ARG(qreal, centre.x()),
                              Q_ARG(qreal, centre.y()));
    return index;
}

// Holds Down (a press every 33 ms, as a keyboard repeats) until the focus
// reaches the last row, or 30 seconds pass. On the cards the directional
// traversal moves the focus; the bare grid moves its current index. Returns
// whether the focus reached the last row.
bool walkDown(QQuickWindow &window, QQuickItem *grid, PressTimer &timer) {
    const int last = grid->property("count").toInt() - 1;
    QElapsedTimer limit;
    limit.start();
    while (focusIndex(window, grid) + columns <= last && limit.elapsed() < 30000) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier, QString(), true);
        timer.pressing();
        QCoreApplication::sendEvent(&window, &press);
        QTest::qWait(33);
    }
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Down, Qt::NoModifier);
    QCoreApplication::sendEvent(&window, &release);
    if (focusIndex(window, grid) + columns <= last) {
        QTextStream(stderr) << "the focus did not reach the last row (index " << focusIndex(window, grid) << " of "
                            << last << ")\n";
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char **argv) {
    QGuiApplication app(argc, argv);
    const QString kind = app.arguments().value(1);
    const bool shot = kind == QLatin1String("shot");
    const bool used = kind == QLatin1String("cards-used");
    if (kind != QLatin1String("cards") && kind != QLatin1String("plain") && !used &&
        !(shot && app.arguments().size() == 3)) {
        QTextStream(stderr) << "usage: bench_card_grid cards|cards-used|plain|shot FILE\n";
        return 2;
    }
    const bool cards = kind != QLatin1String("plain");

    QTemporaryDir data, media, cache;
    test::DemoService service(data.path(), media.path(), {});
    if (!service.start()) {
        QTextStream(stderr) << "the demo service did not start\n" << service.log();
        return 1;
    }
    catalog::ContentSummaryListModel model;
    model.setItems(titles(service.media(QString()), shot));

    QQuickWindow window;
    window.resize(1280, 720);
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    if (cards) {
        ui::installImageCache(engine, cache.path());
        ui::FocusNavigator::install(&window);
    }
    engine.rootContext()->setContextProperty(QStringLiteral("titles"), &model);
    QQmlComponent page(&engine);
    page.setData(shot    ? shotPage
                 : cards ? cardsPage
                         : plainPage,
                 QUrl::fromLocalFile(QStringLiteral("/bench/page.qml")));
    if (!page.isReady()) {
        QTextStream(stderr) << page.errorString();
        return 1;
    }
    window.show();

    if (shot) {
        auto *root = qobject_cast<QQuickItem *>(page.create());
        root->setParentItem(window.contentItem());
        auto *grid = root->property("grid").value<QQuickItem *>();
        QTest::qWait(3000); // the posters arrive
        QQuickItem *focused = nullptr;
        QMetaObject::invokeMethod(grid, "itemAtIndex", Q_RETURN_ARG(QQuickItem *, focused), Q_ARG(int, 1));
        if (focused)
            focused->forceActiveFocus();
        QTest::qWait(800);
        const bool saved = window.grabWindow().save(app.arguments().at(2));
        delete root;
        return saved ? 0 : 1;
    }

    PressTimer timer(window);
    // The cards walk a third time with the pictures on disk only: the
    // posters and faces kept in memory dropped.
    const int passes = used ? 1 : cards ? 3 : 2;
    if (used)
        seedCacheFolder(cache.path());
    StepTimer steps;
    struct Pass {
        qsizetype firstFrame = 0;
        qsizetype endFrame = 0;
        int presses = 0;
        double uiMs = 0;
        double workersMs = 0;
        int requests = 0;
    };
    Pass pass[3];
    bool reached = true;
    for (int p = 0; p < passes; ++p) {
        if (p == 2) {
            ui::PosterStore::instance().forgetKept();
            ui::forgetCardFaces();
        }
        const Pass before{timer.frames.size(), 0, timer.presses, timer.uiMs, timer.workersMs, imageRequests(service)};
        steps.record(p == 0);
        auto *grid = qobject_cast<QQuickItem *>(page.create());
        grid->setParentItem(window.contentItem());
        grid->forceActiveFocus();
        QTest::qWait(100);
        if (cards) {
            QQuickItem *first = nullptr;
            QMetaObject::invokeMethod(grid, "itemAtIndex", Q_RETURN_ARG(QQuickItem *, first), Q_ARG(int, 0));
            if (first)
                first->forceActiveFocus();
        }
        QTest::qWait(500);
        timer.record(true);
        reached &= walkDown(window, grid, timer);
        QTest::qWait(300);
        timer.record(false);
        QTest::qWait(200);
        steps.record(false);
        pass[p] = {before.firstFrame,
                   timer.frames.size(),
                   timer.presses - before.presses,
                   timer.uiMs - before.uiMs,
                   timer.workersMs - before.workersMs,
                   imageRequests(service) - before.requests};
        delete grid;
        QTest::qWait(200);
    }

    // `frames`, `presses`, `ui-ms` and `workers-ms` are of the first two
    // passes, as both grids walk them.
    QTextStream out(stdout);
    const auto frames = [&](qsizetype from, qsizetype to) {
        for (qsizetype i = from; i < to; ++i)
            out << ' ' << QString::number(timer.frames.at(i), 'f', 3);
    };
    out << "frames";
    frames(0, pass[1].endFrame);
    out << "\npresses " << pass[0].presses + pass[1].presses << "\nui-ms "
        << QString::number(pass[0].uiMs + pass[1].uiMs, 'f', 1) << "\nworkers-ms "
        << QString::number(pass[0].workersMs + pass[1].workersMs, 'f', 1) << "\npeak-kib " << peakKib() << "\nrequests";
    for (int p = 0; p < passes; ++p)
        out << ' ' << pass[p].requests;
    for (int p = 0; p < passes; ++p) {
        out << "\nframes-" << p + 1;
        frames(pass[p].firstFrame, pass[p].endFrame);
        out << "\npresses-" << p + 1 << ' ' << pass[p].presses << "\nui-ms-" << p + 1 << ' '
            << QString::number(pass[p].uiMs, 'f', 1);
    }
    out << "\nlongest-step-1 " << QString::number(steps.longestMs, 'f', 3) << '\n';
    return reached ? 0 : 1;
}
