// The stores against the real Secret Service and a real preference file.

#include "account/SecureStore.h"
#include "account/StorageKeys.h"
#include "platform/qt/KeychainStorage.h"
#include "platform/qt/SettingsPreferences.h"

#include "support/Await.h"
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

using namespace kivo;
using namespace kivo::account;
using kivo::core::StorageCipher;

// Every case goes through launch(), or straight to m_keychain, to tell what a store returns from
// what the keychain really holds.
class KeychainTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void readWriteDelete();
    void sessionSurvivesLaunchAndMirrorRestores();
    void clearRemovesEverything();

private:
    // Each call builds a new store over the same keychain and the same preferences.ini, so a value
    // that a second launch() returns was persisted, not remembered by the first store. The
    // cipher's key and IV stay fixed so that one launch can decrypt what another encrypted.
    std::shared_ptr<SecureStore> launch() {
        auto prefs = std::make_shared<PreferenceStore>(
            std::make_shared<platform::SettingsPreferences>(m_dir->filePath("preferences.ini")));
        return std::make_shared<SecureStore>(m_keychain, prefs,
                                             StorageCipher::create(QStringLiteral("integration-key"),
                                                                   QStringLiteral("integration-iv")));
    }
    std::unique_ptr<QTemporaryDir> m_dir;
    std::shared_ptr<platform::KeychainStorage> m_keychain;
};

// Qt Test runs this before each test function. Replacing m_dir deletes the previous folder, so no
// preferences carry over either.
void KeychainTest::init() {
    m_dir = std::make_unique<QTemporaryDir>();
    // A service name of its own per test keeps runs apart.
    m_keychain = std::make_shared<platform::KeychainStorage>(
        QStringLiteral("tv.kivo.test.") + QUuid::createUuid().toString(QUuid::WithoutBraces));
}

void KeychainTest::readWriteDelete() {
    // A missing entry reads as nullopt, which differs from a stored empty string.
    QCOMPARE(test::await(m_keychain->read(QStringLiteral("missing"))), std::nullopt);
    test::await(m_keychain->write(QStringLiteral("k"), QStringLiteral("välue, with comma")));
    QCOMPARE(test::await(m_keychain->read(QStringLiteral("k"))).value(), QStringLiteral("välue, with comma"));
    test::await(m_keychain->remove(QStringLiteral("k")));
    QCOMPARE(test::await(m_keychain->read(QStringLiteral("k"))), std::nullopt);
    test::await(m_keychain->remove(QStringLiteral("k"))); // deleting nothing is fine
}

void KeychainTest::sessionSurvivesLaunchAndMirrorRestores() {
    UserProfile user;
    user.id = QStringLiteral("u1");
    user.email = QStringLiteral("ada@kivo.tv");
    const StoredSession session{QStringLiteral("tok"), QStringLiteral("ref"), user};
    // The saving store is a temporary that launch() hands out for this statement; the next line
    // loads through another one.
    test::await(launch()->saveSession(session));
    QCOMPARE(test::await(launch()->loadSession()), std::optional<StoredSession>(session));

    // Keychain entries deleted behind the app's back: the mirror restores them.
    for (const auto &key : {keys::token, keys::refreshToken, keys::user})
        test::await(m_keychain->remove(key));
    // With the three entries gone, an equal session can only come from the preference file.
    QCOMPARE(test::await(launch()->loadSession()), std::optional<StoredSession>(session));
    // Read past the store: loading has also written the token back to the keychain.
    QCOMPARE(test::await(m_keychain->read(keys::token)).value_or(QString()), QStringLiteral("tok"));
}

void KeychainTest::clearRemovesEverything() {
    auto store = launch();
    UserProfile user;
    test::await(store->saveSession(StoredSession{QStringLiteral("tok"), QString(), user}));
    test::await(store->setLastPassword(QStringLiteral("pw")));
    test::await(store->setLastEmail(QStringLiteral("a@b.c")));
    test::await(store->clear(false));
    QCOMPARE(test::await(m_keychain->read(keys::token)), std::nullopt);
    QCOMPARE(test::await(m_keychain->read(keys::lastPassword)), std::nullopt);
    // A fresh store, so leftovers in the preference file would show here, even if the cleared
    // store had merely forgotten them.
    auto next = launch();
    QCOMPARE(test::await(next->loadSession()), std::nullopt);
    QCOMPARE(test::await(next->lastEmail()), std::nullopt);
}

QTEST_GUILESS_MAIN(KeychainTest)
#include "tst_keychain.moc"
