/*
 * Tests the settings a viewer keeps on the device: the adult mode flag behind a PIN, the choice of
 * playback engine, and the id and name derived for the device. Controllers sit on a
 * PreferenceStore over a FakePreferences, whose entries the tests fill beforehand and inspect
 * afterwards. The file opens asynchronously, so a test waits for loading to end before it acts,
 * then runs coroutines to completion with test::await. Building a second store over the same fake
 * plays the part of a restart, and a clock passed in lets the PIN test move time without waiting.
 */
#include "account/DeviceIdentity.h"
#include "account/StorageKeys.h"
#include "account/ViewerPreferences.h"
#include "playback/EnginePreference.h"
#include "support/Await.h"
#include "support/FakePlatform.h"

#include <QTest>

using namespace kivo;
using namespace kivo::account;
using namespace kivo::playback;

namespace {
// The fake is shared, so a test that keeps its own pointer can still read what the store has
// written. Two calls with one fake give two stores with separate state over the same entries.
std::shared_ptr<PreferenceStore> storeOver(std::shared_ptr<test::FakePreferences> file) {
    return std::make_shared<PreferenceStore>(std::move(file));
}

// A preference file whose writes fail.
class ReadOnlyPreferences : public test::FakePreferences {
public:
    // The unreachable co_return is what makes this function a coroutine. The error is therefore
    // held in the returned task and comes out when that is awaited; without the co_return it would
    // be thrown by the call itself.
    QCoro::Task<> setValue(QString, QVariant) override {
        throw platform::PlatformError(QStringLiteral("read-only"));
        co_return;
    }
};
} // namespace

// A slot with a partner of the same name ending in _data runs once for each row that partner adds.
// The class has no data members, so each slot builds its own fakes and can run alone.
class PreferencesTest : public QObject {
    Q_OBJECT
private slots:
    void adultModeLoad_data();
    void adultModeLoad();
    void enableRules();
    void disable();
    void pinPause_data();
    void pinPause();
    void pinLockMessages();
    void wrongPinsPauseAttempts();
    void engineIdentifiers();
    void engineChoice();
    void deviceIdentity_data();
    void deviceIdentity();
};

// An invalid QVariant stands for a missing entry. The enabled column is the flag after loading,
// which needs both a stored true and a premium plan.
void PreferencesTest::adultModeLoad_data() {
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<bool>("premium");
    QTest::addColumn<bool>("enabled");
    // clang-format off
    QTest::newRow("absent") << QVariant() << true << false;
    QTest::newRow("premium, on") << QVariant(true) << true << true;
    // The file must still hold true after this row, so the viewer's choice is there to be found if
    // the plan becomes premium again.
    QTest::newRow("downgraded keeps flag, shows nothing") << QVariant(true) << false << false;
    QTest::newRow("premium, off") << QVariant(false) << true << false;
    // clang-format on
}

void PreferencesTest::adultModeLoad() {
    QFETCH(QVariant, stored);
    QFETCH(bool, premium);
    auto file = std::make_shared<test::FakePreferences>();
    // Inserting an invalid QVariant would still create an entry, so the absent row has to skip the
    // insert.
    if (stored.isValid())
        file->entries.insert(keys::adultMode, stored);
    // Set before the controller is built, because loading starts without a further call. The held
    // opening keeps the controller in its loading state until release(), so the checks in between
    // do not depend on timing.
    file->holdOpening = true;
    AdultModeController controller(storeOver(file), premium, QStringLiteral("4321"));
    // Loading: hidden.
    QVERIFY(controller.isLoading());
    // Reads false here even in the rows that pass premium as true: the plan is not reported until
    // loading is over.
    QVERIFY(!controller.isPremium());
    QVERIFY(!controller.adultVisible());
    file->release();
    QTRY_VERIFY(!controller.isLoading());
    QTEST(controller.enabled(), "enabled");
    QCOMPARE(controller.isPremium(), premium);
    QCOMPARE(file->entries.value(keys::adultMode), stored); // never rewritten by loading
}

void PreferencesTest::enableRules() {
    auto file = std::make_shared<test::FakePreferences>();
    {
        // The block ends this controller's life before the premium one opens the same file.
        AdultModeController free(storeOver(file), false, QStringLiteral("4321"));
        QTRY_VERIFY(!free.isLoading());
        // The PIN is not even looked at for a free plan.
        QCOMPARE(test::await(free.enable(QStringLiteral("4321"))), false);
        QCOMPARE(free.errorMessage(), QStringLiteral("Adult mode requires a premium plan."));
        free.clearError();
        QCOMPARE(free.errorMessage(), QString());
    }
    AdultModeController premium(storeOver(file), true, QStringLiteral("4321"));
    QTRY_VERIFY(!premium.isLoading());
    QCOMPARE(test::await(premium.enable(QStringLiteral("1234"))), false);
    QCOMPARE(premium.errorMessage(), QStringLiteral("Incorrect PIN. Try again."));
    QVERIFY(!premium.enabled());
    // Success also wipes the message left by the wrong PIN, without a call to clearError().
    QCOMPARE(test::await(premium.enable(QStringLiteral("4321"))), true);
    QVERIFY(premium.adultVisible());
    QCOMPARE(premium.errorMessage(), QString());
    QCOMPARE(file->entries.value(keys::adultMode), QVariant(true));

    // A storage failure reaches the caller after the loading state was set.
    auto readOnly = std::make_shared<ReadOnlyPreferences>();
    // Loading just reads, so it completes over a file that refuses writes. The right PIN on a
    // premium plan then takes enable() as far as the write, where setValue() fails.
    AdultModeController failing(storeOver(readOnly), true, QStringLiteral("4321"));
    QTRY_VERIFY(!failing.isLoading());
    QVERIFY_THROWS_EXCEPTION(platform::PlatformError, test::await(failing.enable(QStringLiteral("4321"))));
    QVERIFY(failing.isLoading());
}

// Starts from a stored true so that there is something to turn off. disable() asks for no PIN and
// writes false instead of removing the entry.
void PreferencesTest::disable() {
    auto file = std::make_shared<test::FakePreferences>();
    file->entries.insert(keys::adultMode, true);
    AdultModeController premium(storeOver(file), true, QStringLiteral("4321"));
    QTRY_VERIFY(premium.enabled());
    test::await(premium.disable());
    QVERIFY(!premium.enabled());
    QVERIFY(!premium.isLoading());
    QCOMPARE(file->entries.value(keys::adultMode), QVariant(false));
}

// The pause is in seconds: none for the first two failures, 30 for the third, then doubled for
// each further one. Doubling from 30 reaches 30 * 1024 = 30720 at failure 13, so the row with 40
// failures checks that growth stops there and does not overflow.
void PreferencesTest::pinPause_data() {
    QTest::addColumn<int>("failures");
    QTest::addColumn<qint64>("pause");
    // clang-format off
    QTest::newRow("first wrong PIN") << 1 << qint64(0);
    QTest::newRow("second") << 2 << qint64(0);
    QTest::newRow("third: 30 s") << 3 << qint64(30);
    QTest::newRow("fourth: doubled") << 4 << qint64(60);
    QTest::newRow("fifth") << 5 << qint64(120);
    QTest::newRow("far on: the ceiling") << 40 << qint64(30 * 1024);
    // clang-format on
}

void PreferencesTest::pinPause() {
    QFETCH(int, failures);
    QFETCH(qint64, pause);
    // A fixed time in milliseconds keeps the result independent of the machine's clock.
    const qint64 now = 1'700'000'000'000;
    PinLockout lockout;
    // afterWrongPin() hands back the next state, which has to be fed in again. All failures fall
    // on the same instant, so the last pause starts at now and can be compared at its full length.
    for (int i = 0; i < failures; ++i)
        lockout = afterWrongPin(lockout, now);
    QCOMPARE(lockout.failures, failures);
    QCOMPARE(pinLockWait(lockout, now), pause);
    QCOMPARE(lockout.lockedUntilMs.has_value(), pause > 0);
    if (pause == 0)
        return;
    // In the row of 30 s this asks at now + 28500 ms; the 1500 ms left round up to 2 s. At the
    // exact end the wait is 0, so that millisecond already belongs to the time after the pause.
    QCOMPARE(pinLockWait(lockout, now + pause * 1000 - 1500), qint64(2)); // whole seconds, rounded up
    QCOMPARE(pinLockWait(lockout, now + pause * 1000), qint64(0));
    // A clock set back an hour does not lengthen the pause.
    QCOMPARE(pinLockWait(lockout, now - 3'600'000), pause);
}

// Up to 119 the tested waits are given in seconds, with a singular form for 1. Minutes are rounded
// up: 121 s is two minutes and one second, which reads as 3 minutes.
void PreferencesTest::pinLockMessages() {
    QCOMPARE(pinLockMessage(30), QStringLiteral("Too many wrong PINs. Try again in 30 seconds."));
    QCOMPARE(pinLockMessage(1), QStringLiteral("Too many wrong PINs. Try again in 1 second."));
    QCOMPARE(pinLockMessage(119), QStringLiteral("Too many wrong PINs. Try again in 119 seconds."));
    QCOMPARE(pinLockMessage(121), QStringLiteral("Too many wrong PINs. Try again in 3 minutes."));
    QVERIFY(pinHasOnlyDigits(QStringLiteral("0123")));
    QVERIFY(!pinHasOnlyDigits(QStringLiteral("12a4")));
    // QChar::isDigit() accepts decimal digits of other scripts too, so pinHasOnlyDigits() has to
    // be narrower than that.
    QVERIFY(!pinHasOnlyDigits(QString::fromUtf8("12\u0663"
                                                "4"))); // an Arabic-Indic three
}

// Follows one history of attempts through time: two failures without a pause, a pause of 30 s, a
// restart in the middle of it, a doubled pause, and finally the right PIN. Later steps rely on the
// count and the time left by earlier ones, so their order matters.
void PreferencesTest::wrongPinsPauseAttempts() {
    auto file = std::make_shared<test::FakePreferences>();
    qint64 nowMs = 1'700'000'000'000;
    // Captures nowMs by reference, so changing the variable moves time for controllers that
    // already exist. The clock speaks microseconds while the lockout counts milliseconds, hence
    // the factor of 1000.
    const net::Clock clock = [&nowMs] { return std::chrono::microseconds(nowMs * 1000); };
    const QString pin = QStringLiteral("4321");
    const QString wrong = QStringLiteral("1111");
    // A new controller over a new store reads the file again, as after a restart.
    auto start = [&](bool premium = true) {
        auto controller = std::make_unique<AdultModeController>(storeOver(file), premium, pin, clock);
        // QTRY_VERIFY contains a plain return, which a lambda that returns a pointer cannot have,
        // so the wait and the failure are written out.
        if (!QTest::qWaitFor([&] { return !controller->isLoading(); }))
            qFatal("adult mode did not load");
        return controller;
    };

    auto adult = start();
    for (int i = 1; i <= 2; ++i) {
        QCOMPARE(test::await(adult->tryEnable(wrong)), AdultPinOutcome::WrongPin);
        QCOMPARE(adult->errorMessage(), QStringLiteral("Incorrect PIN. Try again."));
        QCOMPARE(adult->pinLockWait(), qint64(0));
    }
    // The count is stored from the first failures on, but no end time is, since no pause has
    // begun.
    QCOMPARE(file->entries.value(keys::adultPinFailures).toString(), QStringLiteral("2"));
    QVERIFY(!file->entries.contains(keys::adultPinLockedUntil));

    // The third wrong PIN starts a pause of 30 s, which refuses even the right PIN.
    QCOMPARE(test::await(adult->tryEnable(wrong)), AdultPinOutcome::WrongPin);
    QCOMPARE(adult->errorMessage(), QStringLiteral("Too many wrong PINs. Try again in 30 seconds."));
    // The file holds the moment the pause ends, not its length, so the pause goes on running while
    // the application is closed.
    QCOMPARE(file->entries.value(keys::adultPinLockedUntil).toString(), QString::number(nowMs + 30000));
    nowMs += 5000;
    // Compared after the next attempt, this snapshot shows that a try refused during a pause is
    // neither counted nor makes the pause longer.
    QVariantMap before = file->entries;
    QCOMPARE(test::await(adult->tryEnable(pin)), AdultPinOutcome::Locked);
    QCOMPARE(adult->errorMessage(), QStringLiteral("Too many wrong PINs. Try again in 25 seconds."));
    QVERIFY(!adult->enabled());
    QCOMPARE(file->entries, before);

    // A restart keeps the count and the pause.
    nowMs += 5000;
    // Ten of the 30 seconds have passed, so the new controller must report 20. It can know the
    // count and the end time from the file alone.
    adult = start();
    QCOMPARE(adult->pinLockout().failures, 3);
    QVERIFY(adult->refuseWhileLocked());
    QCOMPARE(adult->errorMessage(), QStringLiteral("Too many wrong PINs. Try again in 20 seconds."));

    // Once it is over, the next wrong PIN doubles it.
    nowMs += 20000;
    // The clock now stands exactly 30 s after the third failure, where attempts open again. The
    // count of 3 is kept past the pause, so the next wrong PIN is the fourth and costs 60 s.
    adult->clearError();
    QVERIFY(!adult->refuseWhileLocked());
    QCOMPARE(test::await(adult->tryEnable(wrong)), AdultPinOutcome::WrongPin);
    QCOMPARE(adult->pinLockWait(), qint64(60));
    // Steps over the second pause, so that the refusals below come from their own rules and not
    // from the lock.
    nowMs += 60000;

    // A character other than a digit, or a free plan: their own message, nothing stored.
    before = file->entries;
    QCOMPARE(test::await(adult->tryEnable(QStringLiteral("12a4"))), AdultPinOutcome::NotDigits);
    QCOMPARE(adult->errorMessage(), QStringLiteral("A PIN is made of digits only."));
    QCOMPARE(file->entries, before);
    {
        auto free = start(false);
        QCOMPARE(test::await(free->tryEnable(wrong)), AdultPinOutcome::NotPremium);
        QCOMPARE(free->errorMessage(), QStringLiteral("Adult mode requires a premium plan."));
        QCOMPARE(file->entries, before);
    }

    // The right PIN clears the count, here and in the file.
    QCOMPARE(test::await(adult->tryEnable(pin)), AdultPinOutcome::Enabled);
    QVERIFY(adult->enabled());
    QCOMPARE(adult->pinLockout(), PinLockout{});
    QVERIFY(!file->entries.contains(keys::adultPinFailures));
    QVERIFY(!file->entries.contains(keys::adultPinLockedUntil));
    QCOMPARE(start()->pinLockout(), PinLockout{});
}

// Both engines survive the way to text and back. An unknown, empty or missing id gives
// BuiltInEngine, so a damaged entry still yields a usable choice.
void PreferencesTest::engineIdentifiers() {
    QCOMPARE(playerPreferenceFromId(playerPreferenceId(PlayerPreference::MpvEngine)), PlayerPreference::MpvEngine);
    QCOMPARE(playerPreferenceFromId(playerPreferenceId(PlayerPreference::BuiltInEngine)),
             PlayerPreference::BuiltInEngine);
    QCOMPARE(playerPreferenceFromId(QStringLiteral("vlc")), PlayerPreference::BuiltInEngine);
    QCOMPARE(playerPreferenceFromId(QString()), PlayerPreference::BuiltInEngine);
    QCOMPARE(playerPreferenceFromId(std::nullopt), PlayerPreference::BuiltInEngine);
}

void PreferencesTest::engineChoice() {
    auto file = std::make_shared<test::FakePreferences>();
    file->entries.insert(keys::preferredPlayer, playerPreferenceId(PlayerPreference::MpvEngine));
    PlayerPreferenceController controller(storeOver(file));
    QTRY_VERIFY(!controller.isLoading());
    QCOMPARE(controller.preference(), PlayerPreference::MpvEngine);

    int changes = 0;
    // Connected once loading is over, so a signal sent by loading cannot be counted.
    connect(&controller, &PlayerPreferenceController::stateChanged, this, [&] { ++changes; });
    QVERIFY(test::await(controller.setPreference(PlayerPreference::MpvEngine))); // same engine: nothing
    QCOMPARE(changes, 0);
    QVERIFY(test::await(controller.setPreference(PlayerPreference::BuiltInEngine)));
    QCOMPARE(controller.preference(), PlayerPreference::BuiltInEngine);
    QVERIFY(!controller.isSaving());
    QCOMPARE(file->entries.value(keys::preferredPlayer).toString(),
             playerPreferenceId(PlayerPreference::BuiltInEngine));

    // A failed save rolls the choice back.
    auto readOnly = std::make_shared<ReadOnlyPreferences>();
    // With nothing stored this controller starts at BuiltInEngine, which makes MpvEngine a real
    // change that gets as far as the write.
    PlayerPreferenceController failing(storeOver(readOnly));
    QTRY_VERIFY(!failing.isLoading());
    // Unlike enable(), setPreference() reports a storage error by answering false and does not let
    // the exception through.
    QVERIFY(!test::await(failing.setPreference(PlayerPreference::MpvEngine)));
    QCOMPARE(failing.preference(), PlayerPreference::BuiltInEngine);
    QVERIFY(!failing.isSaving());
}

// The id is taken from the guid, or from the host name when the guid is empty, then lower-cased
// and stripped of blanks, dots and underscores, while dashes stay. The name is the trimmed
// computer name. Each has its own default for when nothing is left.
void PreferencesTest::deviceIdentity_data() {
    QTest::addColumn<bool>("available");
    QTest::addColumn<QString>("computer");
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("guid");
    QTest::addColumn<QString>("deviceId");
    QTest::addColumn<QString>("deviceName");
    // clang-format off
    QTest::newRow("trimmed name, guid lower-cased, underscores dropped") << true << "  Living Room  " << "host" << " AB_CD-12_Ef " << "abcd-12ef" << "Living Room";
    QTest::newRow("no guid: host name") << true << "Den" << " My.Host_1 " << "" << "myhost1" << "Den";
    QTest::newRow("nothing: defaults") << true << "  " << "" << "" << "unknown-tv" << "Kivo TV";
    // The guid is not empty here, but none of its characters survive the filter, so the default
    // must be chosen after filtering and not before.
    QTest::newRow("only symbols") << true << "x" << "" << "___" << "unknown-tv" << "x";
    QTest::newRow("query failed") << false << "" << "" << "" << "unknown-tv" << "Kivo TV";
    // clang-format on
}

void PreferencesTest::deviceIdentity() {
    QFETCH(bool, available);
    QFETCH(QString, computer);
    QFETCH(QString, host);
    QFETCH(QString, guid);
    // Left empty when available is false, which stands for a device query that gave no answer.
    std::optional<platform::DeviceDetails> details;
    if (available)
        details = platform::DeviceDetails{computer, host, guid};
    const auto identity = deviceIdentityFrom(details);
    QTEST(identity.deviceId, "deviceId");
    QTEST(identity.deviceName, "deviceName");
}

// Runs on a QCoreApplication, which needs no display but still provides the event loop for the
// waits above. The moc output is included below because the Q_OBJECT class is defined in a source
// file.
QTEST_GUILESS_MAIN(PreferencesTest)
#include "tst_preferences.moc"
