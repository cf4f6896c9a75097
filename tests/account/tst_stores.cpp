/*
 * Tests how a session and the remembered credentials are kept in a keychain, with an encrypted
 * mirror of the session in the preferences file. SecureStore writes the token, refresh token and
 * user to both places, passing the mirror's text through StorageCipher, and on loading turns to
 * the mirror when the keychain has lost its entries. Fixture holds the two fakes, and each
 * launch() puts new stores over them, so a later launch works from persisted entries and not from
 * memory. Further tests cover the cipher itself, erasing a session during a save, and how
 * PreferenceStore opens its file.
 */
#include "account/SecureStore.h"
#include "account/StorageKeys.h"
#include "support/FakePlatform.h"

#include "support/Await.h"
#include <QRegularExpression>
#include <QTest>

using namespace kivo;
using namespace kivo::account;
using kivo::core::StorageCipher;
using kivo::test::FakePreferences;
using kivo::test::FakeSecureStorage;

namespace {

// Key and IV are plain ASCII of 32 and 16 characters, so normalising leaves them as they are. The
// known ciphertext in cipherRoundTripAndFailures() holds for exactly this pair.
const QString kKey = QStringLiteral("0123456789abcdef0123456789abcdef");
const QString kIv = QStringLiteral("fedcba9876543210");

// Gives equal sessions for equal arguments, so a test can compare a loaded session with a newly
// made sample. An empty refresh argument makes a session without a refresh token.
StoredSession sampleSession(QString refresh = QStringLiteral("refresh-1")) {
    UserProfile user;
    user.id = QStringLiteral("u1");
    user.email = QStringLiteral("ada@kivo.tv");
    user.profile.displayName = QStringLiteral("Ada");
    user.subscription = Subscription{QStringLiteral("premium"), std::nullopt};
    return StoredSession{QStringLiteral("token-1"), refresh, user};
}

// Plays the device: its keychain and file outlive the stores put over them. Tests also reach into
// the entries directly, to lose, damage or replace what a store has written.
struct Fixture {
    std::shared_ptr<FakeSecureStorage> keychain = std::make_shared<FakeSecureStorage>();
    std::shared_ptr<FakePreferences> prefsFile = std::make_shared<FakePreferences>();
    std::shared_ptr<const StorageCipher> cipher = StorageCipher::create(kKey, kIv);

    // A fresh store over the same persisted entries, as at the next launch.
    std::shared_ptr<SecureStore> launch(bool withCipher = true) {
        auto prefs = std::make_shared<PreferenceStore>(prefsFile);
        // A null cipher means that encryption is not configured, in which case saving keeps no
        // mirror.
        return std::make_shared<SecureStore>(keychain, prefs, withCipher ? cipher : nullptr);
    }
};

} // namespace

class StoresTest : public QObject {
    Q_OBJECT
private slots:
    void keyAndIvNormalisation_data();
    void keyAndIvNormalisation();
    void cipherRoundTripAndFailures();
    void saveWritesKeychainAndMirror();
    void emptyRefreshTokenIsNeverStored();
    void restoresFromMirrorWhenKeychainLost();
    void mirrorNeedsAllThreeEntries();
    void corruptedUserErasesSessionKeepsCredentials();
    void saveOvertakenByAnErasureLeavesNothing();
    void clearWithAndWithoutCredentials();
    void noEncryptionRemovesMirror();
    void rememberedCredentials();
    void preferenceOpeningSharedAndRetried();
};

// A key of 16 or 24 characters is a valid AES length and stays. Other short keys are filled up to
// 32 with the character 0, not with zero bytes, and longer ones are cut to 32. A key of 20
// therefore gains 12 characters and does not stop at 24. The IV is brought to 16 in the same way.
void StoresTest::keyAndIvNormalisation_data() {
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("normalisedKey");
    QTest::addColumn<QString>("iv");
    QTest::addColumn<QString>("normalisedIv");
    // clang-format off
    QTest::newRow("16/16 unchanged") << "0123456789abcdef" << "0123456789abcdef" << "0123456789abcdef" << "0123456789abcdef";
    QTest::newRow("24 unchanged") << QString(24, u'k') << QString(24, u'k') << "iv" << "iv00000000000000";
    QTest::newRow("short padded to 32") << "abc" << "abc" + QString(29, u'0') << "" << QString(16, u'0');
    QTest::newRow("20 padded to 32") << QString(20, u'k') << QString(20, u'k') + QString(12, u'0') << QString(20, u'v') << QString(16, u'v');
    QTest::newRow("long cut to 32") << QString(40, u'k') << QString(32, u'k') << "x" << "x000000000000000";
    // clang-format on
}

void StoresTest::keyAndIvNormalisation() {
    QFETCH(QString, key);
    QFETCH(QString, iv);
    QTEST(StorageCipher::normalizeKey(key), "normalisedKey");
    QTEST(StorageCipher::normalizeIv(iv), "normalisedIv");
}

void StoresTest::cipherRoundTripAndFailures() {
    const auto cipher = StorageCipher::create(kKey, kIv);
    QVERIFY(cipher);
    // The accented letters take two bytes each in UTF-8, so the round trip covers text with more
    // bytes than characters.
    const auto encrypted = cipher->encrypt(QStringLiteral("héllo wörld"));
    QVERIFY(encrypted);
    QCOMPARE(cipher->decrypt(*encrypted).value_or(QString()), QStringLiteral("héllo wörld"));
    // Known answer: AES-256-CBC, this key and IV, PKCS#7.
    QCOMPARE(cipher->encrypt(QStringLiteral("kivo")).value(), QStringLiteral("W2GBw9Jz1pJrSL4g0TsfZA=="));
    QVERIFY(!cipher->decrypt(QStringLiteral("not base64 at all!")));
    // Valid Base64, but it decodes to 3 bytes, which is no multiple of the 16-byte AES block. Like
    // the text before it, it gives an empty result and no exception.
    QVERIFY(!cipher->decrypt(QStringLiteral("AAAA")));
    // Without a key or an IV create() returns a null pointer, so a caller has to test the result
    // before using it.
    QVERIFY(!StorageCipher::create(QString(), kIv));
    QVERIFY(!StorageCipher::create(kKey, QString()));
    // A key of 32 characters but more than 32 bytes cannot be an AES key.
    QVERIFY(!StorageCipher::create(QString(32, QChar(0x00E9)), kIv));
}

void StoresTest::saveWritesKeychainAndMirror() {
    Fixture f;
    auto store = f.launch();
    const auto session = sampleSession();
    test::await(store->saveSession(session));
    QCOMPARE(f.keychain->entries.value(keys::token), QStringLiteral("token-1"));
    QCOMPARE(f.keychain->entries.value(keys::refreshToken), QStringLiteral("refresh-1"));
    // Compared as a parsed record, so the test does not depend on how the JSON text is laid out.
    QCOMPARE(UserProfile::fromJsonText(f.keychain->entries.value(keys::user)), session.user);
    // The mirror holds ciphertext, never the plain token.
    const QString mirrored = f.prefsFile->entries.value(keys::token).toString();
    QVERIFY(!mirrored.isEmpty());
    QVERIFY(mirrored != QStringLiteral("token-1"));
    QCOMPARE(f.cipher->decrypt(mirrored).value(), QStringLiteral("token-1"));
    QCOMPARE(store->heldSession(), std::optional<StoredSession>(session));

    // This store has nothing in memory yet, so its first load must rebuild the session from the
    // persisted entries.
    auto next = f.launch();
    QCOMPARE(test::await(next->loadSession()), std::optional<StoredSession>(session));
    // Loading again answers from memory and keeps the held session.
    QCOMPARE(test::await(next->loadSession()), std::optional<StoredSession>(session));
    QCOMPARE(next->heldSession(), std::optional<StoredSession>(session));
}

void StoresTest::emptyRefreshTokenIsNeverStored() {
    Fixture f;
    // An entry left by an earlier session has to be removed by the save, not merely left
    // unwritten; otherwise a later load would pair the new token with the old refresh token.
    f.keychain->entries.insert(keys::refreshToken, QStringLiteral("stale"));
    // The temporary store lives until the end of the full expression, so it outlasts the save that
    // is awaited here.
    test::await(f.launch()->saveSession(sampleSession(QString())));
    QVERIFY(!f.keychain->entries.contains(keys::refreshToken));
    QVERIFY(!f.prefsFile->entries.contains(keys::refreshToken));
    // Without all three mirror entries a lost keychain cannot be restored.
    f.keychain->entries.clear();
    QCOMPARE(test::await(f.launch()->loadSession()), std::nullopt);
}

void StoresTest::restoresFromMirrorWhenKeychainLost() {
    Fixture f;
    test::await(f.launch()->saveSession(sampleSession()));
    // The mirror is left untouched, so it is the one source the next launch can restore from.
    f.keychain->entries.clear();

    auto next = f.launch();
    const auto restored = test::await(next->loadSession());
    QCOMPARE(restored, std::optional<StoredSession>(sampleSession()));
    // The keychain entries are written again.
    QCOMPARE(f.keychain->entries.value(keys::token), QStringLiteral("token-1"));
    QVERIFY(f.keychain->entries.contains(keys::user));

    // Mirror entries stored as plain text are read as they are.
    f.keychain->entries.clear();
    // The restore above refilled the keychain, which is why it was emptied again. Just the token
    // is replaced; the refresh token and the user stay encrypted, so plain and encrypted entries
    // must be able to stand side by side in one mirror.
    f.prefsFile->entries.insert(keys::token, QStringLiteral("plain-token"));
    const auto plain = test::await(f.launch()->loadSession());
    QVERIFY(plain);
    QCOMPARE(plain->token, QStringLiteral("plain-token"));
}

void StoresTest::mirrorNeedsAllThreeEntries() {
    Fixture f;
    test::await(f.launch()->saveSession(sampleSession()));
    f.keychain->entries.clear();
    // The token and the refresh token are still there and readable, yet they must not produce a
    // partial session.
    f.prefsFile->entries.remove(keys::user);
    QCOMPARE(test::await(f.launch()->loadSession()), std::nullopt);

    // Mirror user text that is not a user record gives no session.
    Fixture g;
    // Plain values are accepted as they stand, so all three entries count as present and the
    // unreadable user text is what decides.
    g.prefsFile->entries.insert(keys::token, QStringLiteral("t"));
    g.prefsFile->entries.insert(keys::refreshToken, QStringLiteral("r"));
    g.prefsFile->entries.insert(keys::user, QStringLiteral("garbage"));
    QCOMPARE(test::await(g.launch()->loadSession()), std::nullopt);
}

void StoresTest::corruptedUserErasesSessionKeepsCredentials() {
    Fixture f;
    auto store = f.launch();
    test::await(store->saveSession(sampleSession()));
    test::await(store->setLastEmail(QStringLiteral("ada@kivo.tv")));
    // The trailing blank must come back too: a password is not trimmed.
    test::await(store->setLastPassword(QStringLiteral("secret ")));
    // This is valid JSON, but the e-mail is a number, which UserProfile refuses.
    f.keychain->entries.insert(keys::user, QStringLiteral(R"({"email":42})"));

    auto next = f.launch();
    // Has to be set before the load that logs the warning. It also makes the test fail if the
    // warning does not come.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("stored user record is unreadable")));
    // The mirror still holds a readable user at this point, but it is not used to repair the
    // record. A user entry that is present and unreadable ends the session in both places, so the
    // next launch cannot revive it.
    QCOMPARE(test::await(next->loadSession()), std::nullopt);
    QVERIFY(!f.keychain->entries.contains(keys::token));
    QVERIFY(!f.keychain->entries.contains(keys::user));
    QVERIFY(!f.prefsFile->entries.contains(keys::token));
    QCOMPARE(test::await(next->lastEmail()).value_or(QString()), QStringLiteral("ada@kivo.tv"));
    QCOMPARE(test::await(next->lastPassword()).value_or(QString()), QStringLiteral("secret "));
}

// A session rejected (a 401) while a sign-in's save is under way: the save
// writes nothing more, and what it wrote goes, even when its write lands
// after the erasure; the next launch finds no session.
void StoresTest::saveOvertakenByAnErasureLeavesNothing() {
    Fixture f;
    auto store = f.launch();
    // Parks the save at a keychain write, which lets the test place the erasure in the middle of
    // it.
    f.keychain->holdWrites = true;
    bool failed = false;
    // The store and the flag are parameters and not captures. Parameters are copied into the
    // coroutine's frame, while captures would live in the lambda object, a temporary that is gone
    // after this statement, long before the save resumes.
    auto saving = [](std::shared_ptr<SecureStore> s, bool *out) -> QCoro::Task<> {
        try {
            co_await s->saveSession(sampleSession());
        } catch (const std::exception &) {
            *out = true;
        }
    }(store, &failed);
    store->sessionRejected();
    // Registered before the writes are let go, because the save goes on from there and then logs
    // the warning.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("erased while it was being saved")));
    f.keychain->releaseWrites();
    test::await(std::move(saving));
    // The overtaken save ends in an exception, so a sign-in cannot take it for a success.
    QVERIFY(failed);
    QCOMPARE(store->heldSession(), std::nullopt);
    for (const QString &key : {keys::token, keys::refreshToken, keys::user}) {
        QVERIFY2(!f.keychain->entries.contains(key), qPrintable(key));
        QVERIFY2(!f.prefsFile->entries.contains(key), qPrintable(key));
    }
    QCOMPARE(test::await(f.launch()->loadSession()), std::nullopt);
}

void StoresTest::clearWithAndWithoutCredentials() {
    // Each pass has its own Fixture, so the second does not see entries left by the first.
    for (const bool keep : {true, false}) {
        Fixture f;
        auto store = f.launch();
        test::await(store->saveSession(sampleSession()));
        test::await(store->setLastEmail(QStringLiteral("ada@kivo.tv")));
        test::await(store->setLastPassword(QStringLiteral("pw")));
        // False is used because a missing entry reads as true: if clear() dropped this setting,
        // the last check would notice.
        test::await(store->setRememberMe(false));
        f.prefsFile->entries.insert(keys::lastWatched, QStringLiteral("{}"));

        test::await(store->clear(keep));
        QVERIFY(!store->heldSession());
        for (const auto &key : {keys::token, keys::refreshToken, keys::user}) {
            QVERIFY(!f.keychain->entries.contains(key));
            QVERIFY(!f.prefsFile->entries.contains(key));
        }
        QVERIFY(!f.prefsFile->entries.contains(keys::lastWatched));
        // The two credentials live apart, the e-mail in the preferences file and the password in
        // the keychain, so clear() has to treat both places. The last watched entry goes and the
        // remember-me setting stays whatever keep says.
        QCOMPARE(f.prefsFile->entries.contains(keys::lastEmail), keep);
        QCOMPARE(f.keychain->entries.contains(keys::lastPassword), keep);
        QVERIFY(f.prefsFile->entries.contains(keys::rememberMe));
        QCOMPARE(test::await(store->rememberMe()), false);
    }
}

void StoresTest::noEncryptionRemovesMirror() {
    Fixture f;
    // Saves with a cipher first, so that there is a mirror to remove. If the save without one left
    // it in place, a lost keychain would later bring back an outdated session.
    test::await(f.launch()->saveSession(sampleSession()));
    QVERIFY(f.prefsFile->entries.contains(keys::token));
    test::await(f.launch(false)->saveSession(sampleSession()));
    QVERIFY(!f.prefsFile->entries.contains(keys::token));
    QVERIFY(!f.prefsFile->entries.contains(keys::refreshToken));
    QVERIFY(!f.prefsFile->entries.contains(keys::user));
    // mirror = false removes it as well.
    test::await(f.launch()->saveSession(sampleSession()));
    // Here the cipher is present, so the argument alone must be enough to drop the mirror.
    test::await(f.launch()->saveSession(sampleSession(), false));
    QVERIFY(!f.prefsFile->entries.contains(keys::user));
}

void StoresTest::rememberedCredentials() {
    Fixture f;
    auto store = f.launch();
    QCOMPARE(test::await(store->rememberMe()), true); // absent means true
    QCOMPARE(test::await(store->lastEmail()), std::nullopt);
    // An empty e-mail or password is not stored as an empty entry; the key stays absent, which is
    // what reads back as no value.
    test::await(store->setLastEmail(QString()));
    QVERIFY(!f.prefsFile->entries.contains(keys::lastEmail));
    test::await(store->setLastPassword(QString()));
    QVERIFY(!f.keychain->entries.contains(keys::lastPassword));

    // Plain e-mail returned unchanged even with encryption configured;
    // an encrypted one is decrypted.
    f.prefsFile->entries.insert(keys::lastEmail, QStringLiteral("plain@kivo.tv"));
    QCOMPARE(test::await(f.launch()->lastEmail()).value(), QStringLiteral("plain@kivo.tv"));
    // Plain and encrypted e-mails share one key, so the reader has to tell them apart by whether
    // the text decrypts.
    f.prefsFile->entries.insert(keys::lastEmail, f.cipher->encrypt(QStringLiteral("enc@kivo.tv")).value());
    QCOMPARE(test::await(f.launch()->lastEmail()).value(), QStringLiteral("enc@kivo.tv"));
    // The password lives in the keychain only.
    test::await(store->setLastPassword(QStringLiteral("pw")));
    QVERIFY(!f.prefsFile->entries.values().contains(QVariant(QStringLiteral("pw"))));
}

void StoresTest::preferenceOpeningSharedAndRetried() {
    auto file = std::make_shared<FakePreferences>();
    file->entries.insert(keys::adultMode, true);
    file->holdOpening = true;
    PreferenceStore prefs(file);

    // Two first calls while the opening is held share it.
    auto first = prefs.getBool(keys::adultMode);
    // A QCoro task runs at once up to its first suspension, so both calls are already waiting for
    // the file when the openings are counted. A store that opened the file for each call would
    // show 2 here.
    auto second = prefs.getString(keys::preferredPlayer);
    QCOMPARE(file->opens, 1);
    file->release();
    QCOMPARE(test::await(std::move(first)), std::optional<bool>(true));
    QCOMPARE(test::await(std::move(second)), std::nullopt);
    QCOMPARE(file->opens, 1);

    // A failed opening reaches its caller; the next call tries again.
    auto failing = std::make_shared<FakePreferences>();
    // Makes the first opening fail and lets the second through.
    failing->failOpens = 1;
    PreferenceStore retry(failing);
    QVERIFY_THROWS_EXCEPTION(platform::PlatformError, test::await(retry.getString(keys::lastEmail)));
    // Had the store kept the failed opening as its shared result, this write would fail as well.
    // The count of 2 shows that it opened the file anew.
    test::await(retry.setBool(keys::rememberMe, false));
    QCOMPARE(failing->opens, 2);
    QCOMPARE(test::await(retry.getBool(keys::rememberMe)), std::optional<bool>(false));
}

QTEST_GUILESS_MAIN(StoresTest)
#include "tst_stores.moc"
