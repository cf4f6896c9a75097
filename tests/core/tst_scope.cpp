/*
 * Exercises a scope that creates provider values on first use, caches them and recreates them when
 * something they watch changes. The providers are shared constants, while the cached values belong
 * to the Scope each test makes. Global counters record how often factories run, which is how
 * caching is told from rebuilding. Asynchronous providers wait on global triggers that the tests
 * fire by hand, and unwatched values are disposed on a later event loop turn, so the tests wait
 * before checking either.
 */
#include "core/AsyncValue.h"
#include "core/Notifier.h"
#include "core/Scope.h"

#include <QCoro/QCoroSignal>
#include <QCoro/QCoroTimer>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

using namespace kivo::core;

namespace {

class Counter : public QObject {
    Q_OBJECT
public:
    int value = 0;
    void bump() {
        // The value changes before the signal goes out, so a dependent rebuilt in response reads
        // the new number.
        ++value;
        Q_EMIT stateChanged();
    }
Q_SIGNALS:
    void stateChanged();
};

class Trigger : public QObject {
    Q_OBJECT
Q_SIGNALS:
    void fire();
};

int g_sourceBuilds = 0;
int g_derivedBuilds = 0;
int g_pagerBuilds = 0;

// notifying lets the counter's own changes reach its dependents: a bump rebuilds them while this
// factory does not run again.
const Provider<std::shared_ptr<Counter>> counterProvider(QStringLiteral("counter"), [](Ref &ref) {
    ++g_sourceBuilds;
    return notifying(ref, std::make_shared<Counter>());
});

// watch both returns the counter and records the dependency, so after one bump the next read
// computes 1 * 10.
const Provider<int> derivedProvider(QStringLiteral("derived"), [](Ref &ref) {
    ++g_derivedBuilds;
    return ref.watch(counterProvider)->value * 10;
});

const Provider<int> pagerProvider(
    QStringLiteral("pager"),
    [](Ref &ref) {
        ++g_pagerBuilds;
        return ref.watch(counterProvider)->value;
    },
    /*autoDispose=*/true);

const Family<QString, QString> greetingFamily(QStringLiteral("greeting"), [](Ref &, const QString &name) {
    return QStringLiteral("hello ") + name;
});

// A signal emitted while nobody awaits it is lost, so a test has to start the load before firing.
Trigger g_trigger;

// Auto-disposed family whose values arrive later (when lookupDone fires).
Trigger g_lookupDone;
// The key is taken by value and so lives in the coroutine frame; a reference could dangle by the
// time the signal resumes it.
QCoro::Task<int> doubledLater(int key) {
    co_await qCoro(&g_lookupDone, &Trigger::fire);
    co_return key * 2;
}
const Family<int, AsyncValue<int>> lookupFamily(
    QStringLiteral("lookup"),
    [](Ref &ref, const int &key) { return futureFactory<int>([key](Ref &) { return doubledLater(key); })(ref); },
    /*autoDispose=*/true);
const FutureProvider<int> slowProvider(QStringLiteral("slow"), futureFactory<int>([](Ref &) -> QCoro::Task<int> {
                                           co_await qCoro(&g_trigger, &Trigger::fire);
                                           co_return 42;
                                       }));

const FutureProvider<int> failingProvider(QStringLiteral("failing"), futureFactory<int>([](Ref &) -> QCoro::Task<int> {
                                              throw std::runtime_error("boom");
                                              // Unreachable, but it makes the lambda a coroutine.
                                              // Without it the exception would leave the call
                                              // itself instead of being carried by the Task.
                                              co_return 0;
                                          }));

const Provider<int> brokenProvider(QStringLiteral("broken"),
                                   [](Ref &) -> int { throw std::runtime_error("Invalid base URL"); });

// Has no error handling of its own: it either passes on the failure of brokenProvider or adds one
// to an overridden value.
const Provider<int> dependsOnBroken(QStringLiteral("dependsOnBroken"),
                                    [](Ref &ref) { return ref.watch(brokenProvider) + 1; });

} // namespace

class ScopeTest : public QObject {
    Q_OBJECT
private slots:
    // Qt Test runs init before each test function; without the reset, the exact build counts would
    // depend on which tests ran earlier.
    void init() { g_sourceBuilds = g_derivedBuilds = g_pagerBuilds = 0; }
    void createdOnFirstReadAndCached();
    void dependentsRecreatedOnChange();
    void autoDisposedWhenUnwatched();
    void familiesCachePerKey();
    void autoDisposedFamilyMembersLeave();
    void futureCompletesAndPublishes();
    void errorsReachEveryReader();
    void overridesReplaceCreation();
    void listenersRunOnChange();
};

void ScopeTest::createdOnFirstReadAndCached() {
    Scope scope;
    QVERIFY(!scope.isCreated(counterProvider));
    auto a = scope.read(counterProvider);
    auto b = scope.read(counterProvider);
    QCOMPARE(a, b);
    QCOMPARE(g_sourceBuilds, 1);
}

void ScopeTest::dependentsRecreatedOnChange() {
    Scope scope;
    int notified = 0;
    // The watch lasts as long as sub does, so it has to stay in a variable.
    auto sub = scope.watch(derivedProvider, [&] { ++notified; });
    QCOMPARE(scope.read(derivedProvider), 0);
    scope.read(counterProvider)->bump();
    QCOMPARE(notified, 1);
    QCOMPARE(scope.read(derivedProvider), 10);
    // One build with the counter at 0 and one after the bump; the reads in between came from the
    // cache.
    QCOMPARE(g_derivedBuilds, 2);
    QCOMPARE(g_sourceBuilds, 1); // the controller itself is kept

    // Invalidating the source recreates both.
    scope.invalidate(counterProvider);
    // Invalidating discards the bumped counter, and its replacement starts at 0, so the result
    // falls from 10 back to 0.
    QCOMPARE(scope.read(derivedProvider), 0);
    QCOMPARE(g_sourceBuilds, 2);
    QCOMPARE(notified, 2);
}

void ScopeTest::autoDisposedWhenUnwatched() {
    Scope scope;
    {
        auto sub = scope.watch(pagerProvider);
        QCOMPARE(g_pagerBuilds, 1);
        QTest::qWait(1);
        QVERIFY(scope.isCreated(pagerProvider)); // still watched
    }
    // A rebuild that watches again in the same turn keeps the value.
    auto again = scope.watch(pagerProvider);
    // Gives the pending disposal a turn to run; a count still at 1 shows that it spared the value
    // because of the new watch.
    QTest::qWait(1);
    QCOMPARE(g_pagerBuilds, 1);
    again.reset();
    QTRY_VERIFY(!scope.isCreated(pagerProvider));
    auto third = scope.watch(pagerProvider);
    QCOMPARE(g_pagerBuilds, 2);
    // The long-lived source stays.
    QVERIFY(scope.isCreated(counterProvider));
}

void ScopeTest::familiesCachePerKey() {
    Scope scope;
    // Compares addresses: equal keys must yield the very same provider object, not just an
    // equivalent one.
    QCOMPARE(&greetingFamily(QStringLiteral("a")), &greetingFamily(QStringLiteral("a")));
    QVERIFY(&greetingFamily(QStringLiteral("a")) != &greetingFamily(QStringLiteral("b")));
    QCOMPARE(scope.read(greetingFamily(QStringLiteral("ada"))), QStringLiteral("hello ada"));
}

void ScopeTest::autoDisposedFamilyMembersLeave() {
    Scope scope;
    // Entries are counted per scope, members per family across scopes, so both numbers are needed
    // to show that nothing is left behind.
    const std::size_t entriesBefore = scope.entryCount();
    {
        auto one = scope.watch(lookupFamily(1));
        auto two = scope.watch(lookupFamily(2));
        QCOMPARE(lookupFamily.size(), std::size_t(2));
    }
    // Both values go on the next turn; so do their members and entries, even
    // though their loads are still pending.
    QTRY_COMPARE(lookupFamily.size(), std::size_t(0));
    QCOMPARE(scope.entryCount(), entriesBefore);
    // The loads finishing afterwards find nothing to publish into.
    Q_EMIT g_lookupDone.fire();
    // Lets the resumed loads run to their end, so a late result that revived a member would show
    // in the next check.
    QTest::qWait(5);
    QCOMPARE(lookupFamily.size(), std::size_t(0));

    // Opened many times, a lookup holds one member at most.
    for (int i = 0; i < 50; ++i) {
        auto watch = scope.watch(lookupFamily(7));
        QTest::qWait(0);
    }
    QTRY_COMPARE(lookupFamily.size(), std::size_t(0));
    QCOMPARE(scope.entryCount(), entriesBefore);

    // A member still watched in one scope stays when another lets go.
    Scope other;
    // Both scopes use the same family member for key 3, so its removal has to wait for the last
    // scope holding it.
    auto kept = other.watch(lookupFamily(3));
    { auto brief = scope.watch(lookupFamily(3)); }
    QTest::qWait(5);
    QCOMPARE(lookupFamily.size(), std::size_t(1));
    Q_EMIT g_lookupDone.fire();
    QTRY_VERIFY(other.read(lookupFamily(3)).hasValue());
    QCOMPARE(*other.read(lookupFamily(3)).value(), 6);
}

void ScopeTest::futureCompletesAndPublishes() {
    Scope scope;
    int notified = 0;
    auto sub = scope.watch(slowProvider, [&] { ++notified; });
    // By now the watch has started the coroutine and it is suspended on the trigger, so the signal
    // below finds it waiting.
    QVERIFY(scope.read(slowProvider).isLoading());
    Q_EMIT g_trigger.fire();
    QTRY_COMPARE(notified, 1);
    QCOMPARE(*scope.read(slowProvider).value(), 42);

    // This load throws before it suspends, so the error is already there on the first read, with
    // no waiting.
    const auto failed = scope.read(failingProvider);
    QVERIFY(failed.hasError());
    QCOMPARE(failed.errorMessage(), QStringLiteral("boom"));
}

void ScopeTest::errorsReachEveryReader() {
    Scope scope;
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, scope.read(brokenProvider));
    // Reading again must throw again: a failed creation may not leave behind a value that looks
    // usable.
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, scope.read(brokenProvider));
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, scope.read(dependsOnBroken));
}

void ScopeTest::overridesReplaceCreation() {
    Scope scope;
    // Set before the first read, so the throwing factory is not used here, and the dependent
    // computes 7 + 1.
    scope.overrideWith<int>(brokenProvider, [](Ref &) { return 7; });
    QCOMPARE(scope.read(dependsOnBroken), 8);
}

void ScopeTest::listenersRunOnChange() {
    Scope scope;
    int reactions = 0;
    const Provider<int> listener(QStringLiteral("listener"), [&reactions](Ref &ref) {
        ref.listen(counterProvider, [&reactions] { ++reactions; });
        return 1;
    });
    // Creating the value is what registers the listener, so this has to come before the bumps.
    auto sub = scope.watch(listener);
    scope.read(counterProvider)->bump();
    scope.read(counterProvider)->bump();
    // One reaction per bump; a call made on registration would have brought the count to 3.
    QCOMPARE(reactions, 2);
    QCOMPARE(scope.read(listener), 1); // listening does not recreate
}

QTEST_GUILESS_MAIN(ScopeTest)
#include "tst_scope.moc"
