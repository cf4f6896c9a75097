// Engine choice, start, fallback and release of the engine host, with
// scripted engines.

#include "support/Await.h"
#include "support/FakePlatform.h"

#include "playback/EngineHost.h"

#include <QCoro/QCoroSignal>
#include <QSignalSpy>
#include <QTest>

using namespace kivo;
using namespace kivo::playback;
using playback::PlayerPreference;

// Drives an EngineHost through a factory of in-memory engines, so nothing is decoded and no window
// is needed. A test sets failure flags or a gate on the Factory, awaits startEngine, then plays
// the engine's part through its setters and reportError, and reads the outcome from the host's
// state and from signal spies. The factory function passes ownership of each engine to the host,
// while the tests keep only weak pointers to see when an engine is deleted. The Factory, and a
// Gate where one is used, must outlive the host that uses them, so they are declared before it.
Q_DECLARE_METATYPE(kivo::playback::PlayerPreference)

namespace {

class Gate : public QObject {
    Q_OBJECT
Q_SIGNALS:
    // Resumes an open() suspended on this gate. An emission is not remembered, so it has to come
    // after the engine has begun to wait.
    void opened();
};

// An engine whose opening can fail or wait, and whose reports the test sends.
class ScriptedEngine : public PlaybackEngine {
    Q_OBJECT
public:
    ScriptedEngine(PlayerPreference kind, bool failOpen, Gate *hold)
        : m_kind(kind), m_failOpen(failOpen), m_hold(hold) {}
    PlayerPreference kind() const override { return m_kind; }
    // Records the media before it can suspend or throw, so a test can inspect what the host passed
    // even while the start is pending.
    QCoro::Task<> open(EngineMedia media, QQuickItem *) override {
        opened = media;
        if (m_hold)
            co_await qCoro(m_hold.data(), &Gate::opened);
        // Decided after the wait, so a gate can delay a failure as well as a success.
        if (m_failOpen)
            throw EngineStartError("cannot start");
        setPlaying(true);
    }
    void play() override { setPlaying(true); }
    void pause() override { setPlaying(false); }
    // Reports the target as the new position at once; there is no clock, so positions move only
    // when a test or a seek sets them.
    void seek(qint64 ms) override { setPosition(ms); }
    void setFit(PictureFit f) override { fit = f; }
    void selectTrack(TrackKind, std::optional<QString>) override {}
    // The flag lets a test see that the host called release() in the time before the object itself
    // is deleted.
    void release() override {
        released = true;
        markReleased();
    }

    using PlaybackEngine::reportError;
    using PlaybackEngine::setPosition;
    using PlaybackEngine::setVideoSize;

    // Empty until open() has been called.
    std::optional<EngineMedia> opened;
    PictureFit fit = PictureFit::Contain;
    bool released = false;

private:
    PlayerPreference m_kind;
    bool m_failOpen;
    // Not owned. A null gate, also one destroyed before open() runs, means the start does not
    // wait.
    QPointer<Gate> m_hold;
};

// The flags and the gate are read when an engine is created, not when make() is called, so a test
// can change them between two starts on the same host.
struct Factory {
    QList<QPointer<ScriptedEngine>> created;
    bool failMpv = false;
    bool failBuiltIn = false;
    Gate *holdBuiltIn = nullptr;

    EngineHost::EngineFactory make() {
        // Captures the address of this Factory, so the Factory must not be moved or destroyed
        // while the host can still create engines.
        return [this](PlayerPreference kind) -> std::unique_ptr<PlaybackEngine> {
            const bool mpv = kind == PlayerPreference::MpvEngine;
            auto engine =
                std::make_unique<ScriptedEngine>(kind, mpv ? failMpv : failBuiltIn, mpv ? nullptr : holdBuiltIn);
            // The weak pointer turns null once the host deletes the engine; createdKinds keeps the
            // kind, so the order of creation can still be checked afterwards.
            created << engine.get();
            createdKinds << kind;
            return engine;
        };
    }
    // Null when no engine was created, and also when the newest one has been deleted.
    ScriptedEngine *last() const { return created.isEmpty() ? nullptr : created.last().data(); }
    QList<PlayerPreference> createdKinds;
    QList<PlayerPreference> kinds() const { return createdKinds; }
};

PlaybackSource clear(HeaderMap headers = {}) {
    return PlaybackSource{"https://cdn.example/a.m3u8", headers, {}, false};
}
// Fills in only the value that belongs to the type: a licence address for Widevine, an inline
// document for ClearKey. ScriptedEngine stores the media without using any of this.
PlaybackSource protectedBy(PlaybackDrmType type) {
    PlaybackSource s = clear();
    s.drm = DrmConfig{type,
                      type == PlaybackDrmType::Widevine ? "https://lic" : "",
                      {},
                      type == PlaybackDrmType::Clearkey ? "{}" : ""};
    return s;
}

} // namespace

class TestEngineHost : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void choosesEngine_data() {
        QTest::addColumn<PlayerPreference>("preference");
        QTest::addColumn<PlaybackSource>("source");
        QTest::addColumn<PlayerPreference>("expected");
        // clang-format off
        QTest::newRow("mpv, clear") << PlayerPreference::MpvEngine << clear() << PlayerPreference::MpvEngine;
        // Protection outweighs the viewer's preference: an mpv preference still ends at the
        // built-in engine.
        QTest::newRow("mpv, widevine") << PlayerPreference::MpvEngine << protectedBy(PlaybackDrmType::Widevine) << PlayerPreference::BuiltInEngine;
        QTest::newRow("mpv, clearkey") << PlayerPreference::MpvEngine << protectedBy(PlaybackDrmType::Clearkey) << PlayerPreference::BuiltInEngine;
        QTest::newRow("built-in, clear") << PlayerPreference::BuiltInEngine << clear() << PlayerPreference::BuiltInEngine;
        // clang-format on
    }
    void choosesEngine() {
        QFETCH(PlayerPreference, preference);
        QFETCH(PlaybackSource, source);
        QFETCH(PlayerPreference, expected);
        QCOMPARE(chooseEngine(preference, source), expected);

        Factory factory;
        EngineHost host(factory.make());
        test::await(host.startEngine(source, preference));
        QCOMPARE(host.engineInUse(), expected);
        // A single entry shows that the host did not create the preferred engine first and then
        // drop it.
        QCOMPARE(factory.kinds(), QList<PlayerPreference>{expected});
    }

    void handsHeadersOnlyWhenThereAreAny() {
        Factory factory;
        EngineHost host(factory.make());
        test::await(host.startEngine(clear(), PlayerPreference::MpvEngine, 0));
        // No headers and a start position of 0 arrive as unset optionals, not as an empty map or a
        // zero.
        QVERIFY(!factory.last()->opened->headers);
        QVERIFY(!factory.last()->opened->startPositionMs);
        const HeaderMap headers{{"Referer", "https://kivo.example/"}, {"User-Agent", "Kivo"}};
        test::await(host.startEngine(clear(headers), PlayerPreference::BuiltInEngine, 42000));
        QCOMPARE(factory.last()->opened->headers, std::optional(headers));
        QCOMPARE(factory.last()->opened->startPositionMs, std::optional<qint64>(42000));
    }

    void switchesSilentlyWhenMpvCannotStart() {
        Factory factory;
        factory.failMpv = true;
        EngineHost host(factory.make());
        host.setRuntimeFallback(true);
        QSignalSpy fallbacks(&host, &EngineHost::fallbackStarted);
        test::await(host.startEngine(clear(), PlayerPreference::MpvEngine, 5000));
        QCOMPARE(factory.kinds(),
                 (QList<PlayerPreference>{PlayerPreference::MpvEngine, PlayerPreference::BuiltInEngine}));
        QTRY_VERIFY(!factory.created[0]); // the failed engine is gone
        QCOMPARE(host.engineInUse(), PlayerPreference::BuiltInEngine);
        QCOMPARE(factory.last()->opened->startPositionMs, std::optional<qint64>(5000));
        // A switch during the start is not a runtime fallback, so it is not announced, although
        // runtime fallback is on.
        QCOMPARE(fallbacks.count(), 0);
    }

    void raisesWhenBuiltInCannotStart() {
        Factory factory;
        factory.failMpv = factory.failBuiltIn = true;
        EngineHost host(factory.make());
        QVERIFY_THROWS_EXCEPTION(EngineStartError, test::await(host.startEngine(clear(), PlayerPreference::MpvEngine)));
        // The failed engine is not kept after the exception has reached the caller.
        QVERIFY(!host.hasEngine());
    }

    void fallsBackWhenNoPictureInTime() {
        Factory factory;
        Gate gate;
        // Keeps the built-in engine's start pending, so the state in the middle of the switch can
        // be checked before the gate opens.
        factory.holdBuiltIn = &gate;
        EngineHost host(factory.make());
        host.setRuntimeFallback(true);
        host.setPictureWatchdogInterval(100);
        QSignalSpy started(&host, &EngineHost::fallbackStarted);
        QSignalSpy finished(&host, &EngineHost::fallbackFinished);
        test::await(host.startEngine(clear(), PlayerPreference::MpvEngine, 7000));
        QPointer<ScriptedEngine> mpv = factory.last();
        // Moves past the requested start of 7000, so the position handed on later (7300) can only
        // come from this report.
        mpv->setPosition(7300); // sound without a picture
        QVERIFY(started.wait(2000));
        QCOMPARE(host.engineInUse(), PlayerPreference::BuiltInEngine);
        QVERIFY(host.fallbackInProgress());
        // A second trigger while the switch runs changes nothing.
        Q_EMIT mpv->errorOccurred(mpv->id(), "late");
        // Returns while the gate is still shut, so a second call does not wait for the switch
        // already running.
        test::await(host.fallBackToBuiltIn());
        QCOMPARE(started.count(), 1);
        Q_EMIT gate.opened();
        QVERIFY(finished.wait(2000));
        // The argument is the error text; empty means the fallback succeeded.
        QCOMPARE(finished.first().at(0).toString(), QString());
        QCOMPARE(factory.kinds(),
                 (QList<PlayerPreference>{PlayerPreference::MpvEngine, PlayerPreference::BuiltInEngine}));
        // The built-in engine goes on where the mpv-based engine got to.
        QCOMPARE(factory.last()->opened->startPositionMs, std::optional<qint64>(7300));
        QTRY_VERIFY(!mpv);
        QCOMPARE(started.count(), 1);

        // The next playback prefers the mpv-based engine again.
        test::await(host.startEngine(clear(), PlayerPreference::MpvEngine));
        QCOMPARE(host.engineInUse(), PlayerPreference::MpvEngine);
    }

    void aPictureCancelsTheWatchdog() {
        Factory factory;
        EngineHost host(factory.make());
        host.setRuntimeFallback(true);
        host.setPictureWatchdogInterval(100);
        QSignalSpy started(&host, &EngineHost::fallbackStarted);
        QSignalSpy ratio(&host, &EngineHost::aspectRatioChanged);
        test::await(host.startEngine(clear(), PlayerPreference::MpvEngine));
        // Until a video size is known the host answers 16:9; 400x300 then gives 4:3.
        QCOMPARE(host.aspectRatio(), 16.0 / 9.0);
        factory.last()->setVideoSize(QSize(400, 300));
        QCOMPARE(host.aspectRatio(), 4.0 / 3.0);
        QVERIFY(ratio.count() > 0);
        // Three times the watchdog interval, so a watchdog still running would have fired by now.
        QTest::qWait(300);
        QCOMPARE(started.count(), 0);
        QCOMPARE(host.engineInUse(), PlayerPreference::MpvEngine);
    }

    void anErrorFallsBackAtOnceAndStaleReportsAreDropped() {
        Factory factory;
        EngineHost host(factory.make());
        host.setRuntimeFallback(true);
        QSignalSpy started(&host, &EngineHost::fallbackStarted);
        QSignalSpy errors(&host, &EngineHost::errorOccurred);
        QSignalSpy positions(&host, &EngineHost::positionChanged);
        test::await(host.startEngine(clear(), PlayerPreference::MpvEngine));
        ScriptedEngine *mpv = factory.last();
        mpv->setPosition(1000);
        QCOMPARE(positions.count(), 1);
        mpv->reportError("demuxer failed");
        // Checked without turning the event loop: the fallback is announced within the error
        // report itself.
        QCOMPARE(started.count(), 1);
        QCOMPARE(errors.count(), 0); // not shown to the viewer
        QTRY_COMPARE(host.engineInUse(), PlayerPreference::BuiltInEngine);
        QTRY_VERIFY(!host.fallbackInProgress());
        ScriptedEngine *builtIn = factory.last();
        QCOMPARE(builtIn->opened->startPositionMs, std::optional<qint64>(1000));
        // A report of the released engine instance is ignored.
        Q_EMIT builtIn->positionChanged(mpv ? mpv->id() : 0, 9999);
        QCOMPARE(positions.count(), 1);
        // Built-in errors reach the player; the built-in engine's ratio is 16:9.
        builtIn->setVideoSize(QSize(400, 300));
        // The same 400x300 that gives 4:3 with the mpv-based engine leaves the ratio unchanged
        // here.
        QCOMPARE(host.aspectRatio(), 16.0 / 9.0);
        builtIn->reportError("network");
        QCOMPARE(errors.count(), 1);
        // An error of the built-in engine starts no further fallback, as there is no other engine
        // to go to.
        QCOMPARE(started.count(), 1);
    }

    void failedFallbackReportsThePlaybackError() {
        Factory factory;
        EngineHost host(factory.make());
        host.setRuntimeFallback(true);
        QSignalSpy finished(&host, &EngineHost::fallbackFinished);
        test::await(host.startEngine(clear(), PlayerPreference::MpvEngine));
        // Set only now, so the mpv-based start succeeds and just the engine created by the
        // fallback fails.
        factory.failBuiltIn = true;
        // The failure does not come back as an exception; it is reported through fallbackFinished,
        // with a general message in place of the engine's own "cannot start".
        test::await(host.fallBackToBuiltIn());
        QCOMPARE(finished.count(), 1);
        QCOMPARE(finished.first().at(0).toString(), QStringLiteral("Playback error. Please try again later."));
        QVERIFY(!host.fallbackInProgress());
        QVERIFY(!host.hasEngine());
    }

    void liveErrorsAreForwarded() {
        Factory factory;
        EngineHost host(factory.make()); // no runtime fallback: the live player decides
        QSignalSpy errors(&host, &EngineHost::errorOccurred);
        test::await(host.startEngine(clear(), PlayerPreference::MpvEngine));
        factory.last()->reportError("gone");
        QCOMPARE(errors.count(), 1);
        // Without runtime fallback an error leaves the engine in use as it was.
        QCOMPARE(host.engineInUse(), PlayerPreference::MpvEngine);
    }

    void keepsTheDisplayAwakeOnlyWhilePlaying() {
        Factory factory;
        // Shared with the host, so the test can watch the lock from outside.
        auto lock = std::make_shared<test::FakeWakeLock>();
        EngineHost host(factory.make(), lock);
        host.setRuntimeFallback(true);
        test::await(host.startEngine(clear(), PlayerPreference::MpvEngine));
        QTRY_VERIFY(lock->held);
        host.pause();
        QTRY_VERIFY(!lock->held);
        host.play();
        QTRY_VERIFY(lock->held);
        // Across a fallback the built-in engine holds it while it plays.
        test::await(host.fallBackToBuiltIn());
        QCOMPARE(host.engineInUse(), PlayerPreference::BuiltInEngine);
        QTRY_VERIFY(lock->held);
        host.releaseEngines();
        QTRY_VERIFY(!lock->held);
    }

    void releaseDropsEverything() {
        Factory factory;
        EngineHost host(factory.make());
        host.releaseEngines(); // nothing held
        host.setFit(PictureFit::Cover);
        test::await(host.startEngine(clear(), PlayerPreference::MpvEngine));
        QPointer<ScriptedEngine> engine = factory.last();
        // A fit set before any engine exists is remembered and travels with the media; a later
        // change goes straight to the running engine.
        QCOMPARE(engine->opened->fit, PictureFit::Cover);
        host.setFit(PictureFit::Contain);
        QCOMPARE(engine->fit, PictureFit::Contain);
        host.releaseEngines();
        QVERIFY(!host.hasEngine());
        QVERIFY(engine->released);
        // The host lets go of the engine at once, but the object is deleted later, so this check
        // has to turn the event loop.
        QTRY_VERIFY(!engine);
    }
};

QTEST_MAIN(TestEngineHost)
#include "tst_enginehost.moc"
