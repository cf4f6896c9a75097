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
std::shared_ptr<PreferenceStore> storeOver(std::shared_ptr<test::FakePreferences> file) {
    return std::make_shared<PreferenceStore>(std::move(file));
}

// A preference file whose writes fail.
class ReadOnlyPreferences : public test::FakePreferences {
public:
    QCoro::Task<> setValue(QString, QVariant) override {
        throw platform::PlatformError(QStringLiteral("read-only"));
        co_return;
    }
};
} // namespace

class PreferencesTest : public QObject {
    Q_OBJECT
private slots:
    void adultModeLoad_data();
    void adultModeLoad();
    void enableRules();
    void disable();
    void engineIdentifiers();
    void engineChoice();
    void deviceIdentity_data();
    void deviceIdentity();
};

void PreferencesTest::adultModeLoad_data() {
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<bool>("premium");
    QTest::addColumn<bool>("enabled");
    QTest::newRow("absent") << QVariant() << true << false;
    QTest::newRow("premium, on") << QVariant(true) << true << true;
    QTest::newRow("downgraded keeps flag, shows nothing") << QVariant(true) << false << false;
    QTest::newRow("premium, off") << QVariant(false) << true << false;
}

void PreferencesTest::adultModeLoad() {
    QFETCH(QVariant, stored);
    QFETCH(bool, premium);
    auto file = std::make_shared<test::FakePreferences>();
    if (stored.isValid())
        file->entries.insert(keys::adultMode, stored);
    file->holdOpening = true;
    AdultModeController controller(storeOver(file), premium, QStringLiteral("4321"));
    // Loading: hidden.
    QVERIFY(controller.isLoading());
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
    QCOMPARE(test::await(premium.enable(QStringLiteral("4321"))), true);
    QVERIFY(premium.adultVisible());
    QCOMPARE(premium.errorMessage(), QString());
    QCOMPARE(file->entries.value(keys::adultMode), QVariant(true));

    // A storage failure reaches the caller after the loading state was set.
    auto readOnly = std::make_shared<ReadOnlyPreferences>();
    AdultModeController failing(storeOver(readOnly), true, QStringLiteral("4321"));
    QTRY_VERIFY(!failing.isLoading());
    QVERIFY_THROWS_EXCEPTION(platform::PlatformError, test::await(failing.enable(QStringLiteral("4321"))));
    QVERIFY(failing.isLoading());
}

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
    connect(&controller, &PlayerPreferenceController::stateChanged, this, [&] { ++changes; });
    test::await(controller.setPreference(PlayerPreference::MpvEngine)); // same engine: nothing
    QCOMPARE(changes, 0);
    test::await(controller.setPreference(PlayerPreference::BuiltInEngine));
    QCOMPARE(controller.preference(), PlayerPreference::BuiltInEngine);
    QVERIFY(!controller.isSaving());
    QCOMPARE(file->entries.value(keys::preferredPlayer).toString(),
             playerPreferenceId(PlayerPreference::BuiltInEngine));

    // A failed save rolls the choice back.
    auto readOnly = std::make_shared<ReadOnlyPreferences>();
    PlayerPreferenceController failing(storeOver(readOnly));
    QTRY_VERIFY(!failing.isLoading());
    test::await(failing.setPreference(PlayerPreference::MpvEngine));
    QCOMPARE(failing.preference(), PlayerPreference::BuiltInEngine);
    QVERIFY(!failing.isSaving());
}

void PreferencesTest::deviceIdentity_data() {
    QTest::addColumn<bool>("available");
    QTest::addColumn<QString>("computer");
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("guid");
    QTest::addColumn<QString>("deviceId");
    QTest::addColumn<QString>("deviceName");
    QTest::newRow("trimmed name, guid lower-cased, underscores dropped") << true << "  Living Room  "
                                                                         << "host"
                                                                         << " AB_CD-12_Ef "
                                                                         << "abcd-12ef"
                                                                         << "Living Room";
    QTest::newRow("no guid: host name") << true << "Den"
                                        << " My.Host_1 "
                                        << ""
                                        << "myhost1"
                                        << "Den";
    QTest::newRow("nothing: defaults") << true << "  "
                                       << ""
                                       << ""
                                       << "unknown-tv"
                                       << "Kivo TV";
    QTest::newRow("only symbols") << true << "x"
                                  << ""
                                  << "___"
                                  << "unknown-tv"
                                  << "x";
    QTest::newRow("query failed") << false << ""
                                  << ""
                                  << ""
                                  << "unknown-tv"
                                  << "Kivo TV";
}

void PreferencesTest::deviceIdentity() {
    QFETCH(bool, available);
    QFETCH(QString, computer);
    QFETCH(QString, host);
    QFETCH(QString, guid);
    std::optional<platform::DeviceDetails> details;
    if (available)
        details = platform::DeviceDetails{computer, host, guid};
    const auto identity = deviceIdentityFrom(details);
    QTEST(identity.deviceId, "deviceId");
    QTEST(identity.deviceName, "deviceName");
}

QTEST_GUILESS_MAIN(PreferencesTest)
#include "tst_preferences.moc"
