// One start per session on the test environment's session bus: the first
// owns the name, a later start (here a second bus connection, as a second
// process has) hands its links over and is told to exit; with an owner that
// does not answer, the later start runs by itself.

#include "platform/qt/SingleInstance.h"
#include "support/Await.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QSignalSpy>
#include <QTest>

using namespace kivo;
using platform::SingleInstance;
using namespace std::chrono_literals;

namespace {

// A name of its own per test, so that nothing else on the bus answers.
QString testName(const char *tag) { return QStringLiteral("tv.kivo.KivoTV.Test.%1").arg(QLatin1String(tag)); }

QDBusConnection secondConnection(const QString &name) {
    return QDBusConnection::connectToBus(QDBusConnection::SessionBus, name);
}

} // namespace

class TstSingleInstance : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void laterStartsHandOver() {
        const QString name = testName("handover");
        SingleInstance first(name);
        QSignalSpy activated(&first, &SingleInstance::activated);
        QCOMPARE(test::await(first.claim({QStringLiteral("kivo://title/movie/a")})), SingleInstance::Role::First);
        // The first start's own links stay with it.
        QCOMPARE(activated.count(), 0);

        QDBusConnection bus = secondConnection(QStringLiteral("second"));
        QVERIFY(bus.isConnected());
        {
            SingleInstance second(name);
            QCOMPARE(test::await(second.claimOn(bus, {QStringLiteral("kivo://title/movie/prism")})),
                     SingleInstance::Role::HandedOver);
        }
        QCOMPARE(activated.count(), 1);
        QCOMPARE(activated.at(0).at(0).toStringList(), QStringList{QStringLiteral("kivo://title/movie/prism")});

        // A plain later start only asks to see the app.
        {
            SingleInstance plain(name);
            QCOMPARE(test::await(plain.claimOn(bus, {})), SingleInstance::Role::HandedOver);
        }
        QCOMPARE(activated.count(), 2);
        QCOMPARE(activated.at(1).at(0).toStringList(), QStringList());
        QDBusConnection::disconnectFromBus(QStringLiteral("second"));
    }

    // The name goes with the first start: the next start owns it.
    void nameFreedAtExit() {
        const QString name = testName("freed");
        QDBusConnection bus = secondConnection(QStringLiteral("next"));
        {
            SingleInstance first(name);
            QCOMPARE(test::await(first.claim({})), SingleInstance::Role::First);
        }
        QTRY_VERIFY(!bus.interface()->isServiceRegistered(name).value());
        SingleInstance next(name);
        QCOMPARE(test::await(next.claimOn(bus, {})), SingleInstance::Role::First);
        QDBusConnection::disconnectFromBus(QStringLiteral("next"));
    }

    // An owner of the name without the app's object (a hung or foreign
    // owner answers with an error): the later start runs by itself.
    void silentOwnerMeansAlone() {
        const QString name = testName("silent");
        QDBusConnection squatter = secondConnection(QStringLiteral("squatter"));
        QVERIFY(squatter.registerService(name));
        SingleInstance later(name);
        QCOMPARE(test::await(later.claim({QStringLiteral("kivo://live/x")}, 500ms)), SingleInstance::Role::Alone);
        QDBusConnection::disconnectFromBus(QStringLiteral("squatter"));
    }
};

QTEST_GUILESS_MAIN(TstSingleInstance)
#include "tst_single_instance.moc"
