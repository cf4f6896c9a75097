// The stores against the real Secret Service and a real preference file.

#include "account/SecureStore.h"
#include "account/StorageKeys.h"
#include "platform/qt/KeychainStorage.h"
#include "platform/qt/SettingsPreferences.h"

#include "support/Await.h"
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

#include <sys/stat.h>

using namespace kivo;
using namespace kivo::account;
using kivo::core::StorageCipher;

// Each test plays one or more app launches: launch() builds new stores over the keychain and
// preference file that init() prepared. What a later launch finds must therefore have come from
// storage and not from the memory of an earlier store.
class KeychainTest : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls this before every test function, so no test sees what another one stored.
    void init();
    void readWriteDelete();
    void sessionSurvivesLaunchAndMirrorRestores();
    void clearRemovesEverything();
    void preferenceFileIsOwnerOnly();

private:
    // The file path, the keychain and the cipher's key and start value are the same in each call.
    // If the cipher differed, one launch could not read what the launch before it had encrypted.
    std::shared_ptr<SecureStore> launch() {
        auto prefs = std::make_shared<PreferenceStore>(
            std::make_shared<platform::SettingsPreferences>(m_dir->filePath("preferences.ini")));
        return std::make_shared<SecureStore>(
            m_keychain, prefs,
            StorageCipher::create(QStringLiteral("integration-key"), QStringLiteral("integration-iv")));
    }
    std::unique_ptr<QTemporaryDir> m_dir;
    std::shared_ptr<platform::KeychainStorage> m_keychain;
};

// Assigning a new folder destroys the old one, and QTemporaryDir deletes its contents with it.
void KeychainTest::init() {
    m_dir = std::make_unique<QTemporaryDir>();
    // A service name of its own per test keeps runs apart.
    m_keychain = std::make_shared<platform::KeychainStorage>(QStringLiteral("tv.kivo.test.") +
                                                             QUuid::createUuid().toString(QUuid::WithoutBraces));
}

void KeychainTest::readWriteDelete() {
    // A key that was never written is an empty result and not an exception.
    QCOMPARE(test::await(m_keychain->read(QStringLiteral("missing"))), std::nullopt);
    // The non-ASCII letter and the comma show that the text comes back unchanged after encoding.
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
    // The temporary store lives until the end of the full statement, so the save is finished
    // before it goes.
    test::await(launch()->saveSession(session));
    QCOMPARE(test::await(launch()->loadSession()), std::optional<StoredSession>(session));

    // Keychain entries deleted behind the app's back: the mirror restores them.
    for (const auto &key : {keys::token, keys::refreshToken, keys::user})
        test::await(m_keychain->remove(key));
    QCOMPARE(test::await(launch()->loadSession()), std::optional<StoredSession>(session));
    // Reads the keychain directly: loading must have written the entries back, not just answered
    // from the mirror.
    QCOMPARE(test::await(m_keychain->read(keys::token)).value_or(QString()), QStringLiteral("tok"));
}

void KeychainTest::clearRemovesEverything() {
    auto store = launch();
    UserProfile user;
    test::await(store->saveSession(StoredSession{QStringLiteral("tok"), QString(), user}));
    test::await(store->setLastPassword(QStringLiteral("pw")));
    test::await(store->setLastEmail(QStringLiteral("a@b.c")));
    // Called with false, this drops the last e-mail and password as well as the session, as the
    // checks below show.
    test::await(store->clear(false));
    QCOMPARE(test::await(m_keychain->read(keys::token)), std::nullopt);
    QCOMPARE(test::await(m_keychain->read(keys::lastPassword)), std::nullopt);
    // A fresh store has nothing in memory, so an empty result means that neither the keychain nor
    // the mirror still holds the session.
    auto next = launch();
    QCOMPARE(test::await(next->loadSession()), std::nullopt);
    QCOMPARE(test::await(next->lastEmail()), std::nullopt);
}

namespace {

// The permission bits of a file or folder, or -1 when it cannot be read.
int modeOf(const QString &path) {
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return -1;
    // The mask removes the file type and keeps the permission and special bits: a regular file
    // with mode 0100600 gives 0600.
    return int(info.st_mode & 07777);
}

} // namespace

void KeychainTest::preferenceFileIsOwnerOnly() {
    // The adapter's default location, under a home of its own.
    QTemporaryDir home;
    const QByteArray oldHome = qgetenv("HOME");
    const QByteArray oldConfig = qgetenv("XDG_CONFIG_HOME");
    const QString oldOrganization = QCoreApplication::organizationName();
    // Declared after the saved values it refers to, so it runs while they still exist. The
    // temporary home is declared earlier still and is deleted last.
    const auto restore = qScopeGuard([&] {
        qputenv("HOME", oldHome);
        qputenv("XDG_CONFIG_HOME", oldConfig);
        QCoreApplication::setOrganizationName(oldOrganization);
    });
    qputenv("HOME", QFile::encodeName(home.path()));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath(QStringLiteral("config"))));
    QCoreApplication::setOrganizationName(QStringLiteral("Kivo"));
    // Asked for only after the variables and the organization name are set, since the answer is
    // built from them.
    const QString appFolder = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
    const QString organizationFolder = home.filePath(QStringLiteral("config/Kivo"));
    // Stops the test before anything is written if the location is not under the temporary home.
    // The added slash demands a folder inside "Kivo", so "Kivo2" would not pass.
    QVERIFY2(appFolder.startsWith(organizationFolder + u'/'), qPrintable(appFolder));

    {
        platform::SettingsPreferences prefs;
        QCOMPARE(prefs.path(), appFolder + QStringLiteral("/preferences.ini"));
        test::await(prefs.open());
        test::await(prefs.setValue(keys::token, QStringLiteral("mirror")));
        // 0600 lets only the owner read and write the file. The folders need 0700, because
        // entering a folder takes the execute bit.
        QCOMPARE(modeOf(prefs.path()), 0600);
        QCOMPARE(modeOf(appFolder), 0700);
        QCOMPARE(modeOf(organizationFolder), 0700);
    }

    // A file left readable by all, as an earlier version wrote it.
    QVERIFY(QFile::setPermissions(appFolder + QStringLiteral("/preferences.ini"),
                                  QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther));
    {
        // A new adapter has to read the old entry and then tighten the mode. The file starts at
        // 0644 here, and the mode is checked after a write.
        platform::SettingsPreferences prefs;
        const QVariantMap entries = test::await(prefs.open());
        QCOMPARE(entries.value(keys::token).toString(), QStringLiteral("mirror"));
        test::await(prefs.setValue(keys::user, QStringLiteral("user")));
        QCOMPARE(modeOf(prefs.path()), 0600);
    }
}

QTEST_GUILESS_MAIN(KeychainTest)
#include "tst_keychain.moc"
