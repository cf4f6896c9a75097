// The engines' modules load when a player first asks for an engine, each on
// its own: the built-in engine brings GStreamer and no libmpv. This program
// links no module, as kivo-tv does.

#include "support/LoadedLibraries.h"

#include "playback/EngineHost.h"
#include "playback/EngineModule.h"

#include <QTest>

using namespace kivo;
using kivo::playback::PlayerPreference;

class EngineModuleTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void loadsEachEngineWhenFirstAsked();
};

void EngineModuleTest::loadsEachEngineWhenFirstAsked() {
    QVERIFY(!playback::engineModuleLoaded(PlayerPreference::BuiltInEngine));
    QVERIFY(!playback::engineModuleLoaded(PlayerPreference::MpvEngine));
    QVERIFY(!test::libraryLoaded(QStringLiteral("libgstreamer")));
    QVERIFY(!test::libraryLoaded(QStringLiteral("libmpv")));

    const auto factory = playback::realEngineFactory();
    const auto builtIn = factory(PlayerPreference::BuiltInEngine);
    QVERIFY(builtIn);
    QCOMPARE(builtIn->kind(), PlayerPreference::BuiltInEngine);
    QVERIFY(playback::engineModuleLoaded(PlayerPreference::BuiltInEngine));
    QVERIFY(test::libraryLoaded(QStringLiteral("libgstreamer")));
    QVERIFY(!playback::engineModuleLoaded(PlayerPreference::MpvEngine));
    QVERIFY(!test::libraryLoaded(QStringLiteral("libmpv")));

    const auto mpv = factory(PlayerPreference::MpvEngine);
    QVERIFY(mpv);
    QCOMPARE(mpv->kind(), PlayerPreference::MpvEngine);
    QVERIFY(test::libraryLoaded(QStringLiteral("libmpv")));
    // A second ask takes the module loaded.
    QCOMPARE(factory(PlayerPreference::MpvEngine)->kind(), PlayerPreference::MpvEngine);
}

QTEST_MAIN(EngineModuleTest)
#include "tst_engine_module.moc"
