// Closing a player gives back what opening it took: a title opened on each
// real engine in a shown window, played for a moment and closed, twenty
// times. The process's resident memory after the last close must stay within
// 5 % of what it was after the first close (the first opening fills the
// process-wide pieces: GStreamer's registry, mpv's libraries, the GL
// drivers' caches).
//
// Resident memory, not the heap: the engines keep most of what they take
// outside malloc's count (GL contexts and textures, thread stacks, mapped
// buffers), and freed heap that the allocator does not hand back is held all
// the same.

#include "../playback/EngineFixture.h"
#include "support/Await.h"
#include "support/FakePlatform.h"

#include "playback/EngineHost.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTest>
#include <QThreadPool>

#include <unistd.h>

using namespace kivo;
using namespace kivo::playback;

Q_DECLARE_METATYPE(kivo::playback::PlayerPreference)

namespace {

// The process's resident set in kB.
qint64 residentKb() {
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return -1;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toLongLong() * (sysconf(_SC_PAGESIZE) / 1024) : -1;
}

// Lets the teardown that a close starts finish: the workers go idle, the
// deferred deletions and the window's render jobs run.
void settle() {
    QThreadPool::globalInstance()->waitForDone(10000);
    for (int i = 0; i < 5; ++i) {
        QTest::qWait(100);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QThreadPool::globalInstance()->waitForDone(10000);
    }
}

} // namespace

class TestEngineMemory : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    std::unique_ptr<test::MediaServer> m_server;
    std::unique_ptr<QQuickView> m_view;

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(m_dir.isValid());
        QVERIFY(test::makeTestMedia(m_dir.path()));
        m_server = std::make_unique<test::MediaServer>(m_dir.path());
        m_view = test::makeWindow(m_dir.path());
        QVERIFY(m_view);
    }

    void closingGivesBackWhatOpeningTook_data() {
        QTest::addColumn<PlayerPreference>("engine");
        // clang-format off
        QTest::newRow("mpv") << PlayerPreference::MpvEngine;
        QTest::newRow("built-in") << PlayerPreference::BuiltInEngine;
        // clang-format on
    }
    void closingGivesBackWhatOpeningTook() {
#if defined(__SANITIZE_ADDRESS__)
        QSKIP("The sanitizer's allocator keeps freed blocks in quarantine: resident memory says nothing here");
#endif
        QFETCH(PlayerPreference, engine);
        constexpr int kRounds = 20;
        const PlaybackSource source{m_server->url(QStringLiteral("hls/master.m3u8")).toString(), {}, {}, false};
        QList<qint64> afterClose;
        for (int round = 0; round < kRounds; ++round) {
            {
                EngineHost host(std::make_shared<test::FakeWakeLock>());
                host.setSurface(m_view->rootObject());
                test::await(host.startEngine(source, engine));
                QCOMPARE(host.engineInUse(), engine);
                QVERIFY(QTest::qWaitFor(
                    [&] { return host.engine()->hasRenderedFrame() && host.engine()->position() > 1500; }, 15000));
                host.releaseEngines();
            }
            settle();
            afterClose << residentKb();
        }
        QStringList figures;
        for (const qint64 kb : afterClose)
            figures << QString::number(kb / 1024);
        qInfo().noquote() << "resident MB after each close:" << figures.join(QLatin1Char(' '));
        const double growth = double(afterClose.last() - afterClose.first()) / double(afterClose.first());
        QVERIFY2(
            growth <= 0.05,
            qPrintable(QStringLiteral("%1 %: %2 MB").arg(growth * 100, 0, 'f', 1).arg(figures.join(QLatin1Char(' ')))));
    }
};

QTEST_MAIN(TestEngineMemory)
#include "tst_engine_memory.moc"
