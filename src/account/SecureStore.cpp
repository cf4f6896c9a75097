/*
 * Keeps the signed-in session in three places, memory, keychain and an encrypted copy in the
 * preferences, and the remembered credentials beside it. Loads try them in that order and repair
 * the keychain from the copy; saves write keychain, copy, then memory. These operations wait on
 * I/O and can overlap, so two epochs and a counter settle conflicts: an erasure beats the loads
 * and saves that began before it. After each wait the code therefore checks that the store still
 * exists and that no erasure has begun.
 */
#include "account/SecureStore.h"
#include "core/Log.h"

#include "account/Log.h"
#include "account/StorageKeys.h"
#include "core/AsyncValue.h"
#include "core/LiveGuard.h"

#include <QCoreApplication>
#include <QScopeGuard>

namespace kivo::account {
namespace {

// Turns a parse failure into an empty result, so callers can treat a damaged record as no session.
std::optional<UserProfile> tryParseUser(const QString &text) {
    try {
        return UserProfile::fromJsonText(text);
    } catch (const std::exception &) {
        return std::nullopt;
    }
}

// Thrown when the store went away while one of its operations waited.
struct StoreGone : std::runtime_error {
    StoreGone() : std::runtime_error(QCoreApplication::translate("SecureStore", "Secure store closed").toStdString()) {}
};

// Thrown by a save that an erasure overtook (a rejected session, a
// sign-out): it writes nothing more.
struct SessionErased : std::runtime_error {
    SessionErased()
        : std::runtime_error(
              QCoreApplication::translate("SecureStore", "The session was erased while it was being saved")
                  .toStdString()) {}
};

} // namespace

SecureStore::SecureStore(std::shared_ptr<platform::SecureStorage> keychain,
                         std::shared_ptr<PreferenceStore> preferences,
                         std::shared_ptr<const core::StorageCipher> cipher, QObject *parent)
    : QObject(parent), m_keychain(std::move(keychain)), m_prefs(std::move(preferences)), m_cipher(std::move(cipher)) {}

// Looks in memory, then the keychain, then the encrypted copy, and holds what it finds so that
// later calls need no I/O. An empty result means signed out; a store destroyed during the wait
// raises StoreGone instead.
QCoro::Task<std::optional<StoredSession>> SecureStore::loadSession() {
    if (m_held)
        co_return std::optional<StoredSession>(m_held); // a copy: see core/LiveGuard.h
    // While the session is being erased there is none, whatever the
    // keychain or the mirror still hold.
    if (m_clearing > 0)
        co_return std::nullopt;
    const core::LiveGuard alive(this);
    // Tied to the current count of clears, so it stops holding as soon as clear() advances
    // m_clears.
    const core::LiveGuard uncleared(this, m_clears);
    // The local pointer keeps the keychain alive if the store is destroyed while a read waits.
    auto keychain = m_keychain;
    const auto token = co_await keychain->read(keys::token);
    const auto refresh = co_await keychain->read(keys::refreshToken);
    const auto userJson = co_await keychain->read(keys::user);
    if (!alive)
        throw StoreGone();
    if (!uncleared)
        co_return std::nullopt;

    // A missing refresh token alone does not lead to the copy: such a session is accepted below
    // with an empty refresh token. Only a missing token or user record does.
    if (!token || token->isEmpty() || !userJson || userJson->isEmpty()) {
        auto restored = co_await mirrorFallback(uncleared);
        if (!alive)
            throw StoreGone();
        if (!uncleared)
            co_return std::nullopt;
        m_held = restored;
        co_return restored;
    }

    const auto user = tryParseUser(*userJson);
    if (!user) {
        // An unreadable user record ends the session; credentials stay.
        qCWarning(lcAccount) << "The stored user record is unreadable; the session ends, the remembered "
                                "credentials stay";
        co_await clear(true);
        co_return std::nullopt;
    }
    m_held = StoredSession{*token, refresh.value_or(QString()), *user};
    co_return std::optional<StoredSession>(m_held);
}

QString SecureStore::decodeStored(const QString &value) const {
    if (m_cipher) {
        if (auto plain = m_cipher->decrypt(value))
            return *plain;
    }
    return value;
}

// Rebuilds the session from the copy in the preferences, and returns nothing if an erasure began,
// an entry is missing or the user record cannot be parsed. The guard comes from loadSession(), so
// an erasure during the earlier keychain reads counts as well.
QCoro::Task<std::optional<StoredSession>> SecureStore::mirrorFallback(core::LiveGuard<SecureStore> uncleared) {
    const core::LiveGuard alive(this);
    auto prefs = m_prefs;
    const auto token = co_await prefs->getString(keys::token);
    const auto refresh = co_await prefs->getString(keys::refreshToken);
    const auto userJson = co_await prefs->getString(keys::user);
    if (!alive)
        throw StoreGone();
    if (!uncleared || !token || !refresh || !userJson)
        co_return std::nullopt;

    const QString plainToken = decodeStored(*token);
    const QString plainRefresh = decodeStored(*refresh);
    const QString plainUser = decodeStored(*userJson);
    // Tested again after decoding, since an entry that is not empty may still decrypt to empty
    // text.
    if (plainToken.isEmpty() || plainUser.isEmpty())
        co_return std::nullopt;
    const auto user = tryParseUser(plainUser);
    if (!user) {
        qCWarning(lcAccount) << "The user record of the session's copy is unreadable; no session is restored";
        co_return std::nullopt;
    }
    StoredSession session{plainToken, plainRefresh, *user};
    // Writing it back restores the keychain entries.
    try {
        // Only an overtaking erasure is turned into "no session"; another failure of the save goes
        // on to the caller of loadSession().
        co_await saveSession(session, true);
    } catch (const SessionErased &) {
        co_return std::nullopt;
    }
    co_return session;
}

// Writes the keychain first, then the encrypted copy, and sets m_held last, so memory never shows
// a session whose writes failed. With mirror false the copy is removed instead of written.
QCoro::Task<> SecureStore::saveSession(StoredSession session, bool mirror) {
    const core::LiveGuard alive(this);
    auto keychain = m_keychain;
    auto prefs = m_prefs;
    const auto cipher = m_cipher;
    const QString userJson = session.user.toJsonText();
    // Advanced before the guard is taken, so that `latest` stands for this save and breaks when
    // another begins. If saves A and B are both overtaken by one clear, A finds `latest` broken
    // and leaves the second erasure to B.
    m_saves.advance();
    const core::LiveGuard latest(this, m_saves);
    const core::LiveGuard uncleared(this, m_clears);
    // An erasure that begins meanwhile (a rejected session, a sign-out)
    // wins: nothing is written after it began, or the erased session would
    // come back at the next launch.
    const auto goOn = [&alive, &uncleared] {
        if (!alive)
            throw StoreGone();
        if (!uncleared)
            throw SessionErased();
    };

    bool overtaken = false;
    try {
        co_await keychain->write(keys::token, session.token);
        goOn();
        // An empty refresh token must remove the old entry, or the previous session's refresh
        // token would stay beside the new access token.
        if (!session.refreshToken.isEmpty())
            co_await keychain->write(keys::refreshToken, session.refreshToken);
        else
            co_await keychain->remove(keys::refreshToken);
        goOn();
        co_await keychain->write(keys::user, userJson);
        goOn();

        if (mirror && cipher) {
            const auto token = cipher->encrypt(session.token);
            const auto refresh = cipher->encrypt(session.refreshToken);
            const auto user = cipher->encrypt(userJson);
            // A value that could not be encrypted has its entry removed, so neither plain text nor
            // a value from an earlier session stays in the copy.
            if (token)
                co_await prefs->setString(keys::token, *token);
            else
                co_await prefs->remove(keys::token);
            goOn();
            if (!session.refreshToken.isEmpty() && refresh)
                co_await prefs->setString(keys::refreshToken, *refresh);
            else
                co_await prefs->remove(keys::refreshToken);
            goOn();
            if (user)
                co_await prefs->setString(keys::user, *user);
            else
                co_await prefs->remove(keys::user);
        } else {
            // An older copy has to go, or mirrorFallback() could bring back an earlier session
            // when the keychain entries are missing.
            co_await prefs->remove(keys::token);
            co_await prefs->remove(keys::refreshToken);
            co_await prefs->remove(keys::user);
        }
        // Catches an erasure that began during the last write, before the session would be held in
        // memory.
        goOn();
    } catch (const SessionErased &) {
        overtaken = true;
    }
    if (overtaken) {
        // A write that was under way when the erasure began may have landed
        // after it (the keychain promises no order): the erasure runs once
        // more, unless a newer save has begun since.
        qCWarning(lcAccount) << "The session was erased while it was being saved; what was written goes too";
        if (latest)
            co_await clear(true);
        throw SessionErased();
    }
    m_held = std::move(session);
}

// Drops the held session and advances m_clears before the first wait, so overlapping loads and
// saves notice at once. The remembered e-mail and password go only when keepCredentials is false;
// the remember-me flag stays in either case.
QCoro::Task<> SecureStore::clear(bool keepCredentials) {
    m_held.reset();
    m_clears.advance();
    // A count rather than a flag, because clears can overlap: with two running, the first to
    // finish lowers it to 1 and loadSession() still reports no session.
    ++m_clearing;
    const core::LiveGuard alive(this);
    // Lowers the count when a removal throws too, or loadSession() would report no stored session
    // from then on. The guard is declared after `alive` and so runs while `alive` still exists.
    const auto finished = qScopeGuard([this, &alive] {
        if (alive)
            --m_clearing;
    });
    auto keychain = m_keychain;
    auto prefs = m_prefs;
    co_await keychain->remove(keys::token);
    co_await keychain->remove(keys::refreshToken);
    co_await keychain->remove(keys::user);
    if (!keepCredentials)
        co_await keychain->remove(keys::lastPassword);
    co_await prefs->remove(keys::token);
    co_await prefs->remove(keys::refreshToken);
    co_await prefs->remove(keys::user);
    co_await prefs->remove(keys::lastWatched);
    if (!keepCredentials)
        co_await prefs->remove(keys::lastEmail);
}

QCoro::Task<bool> SecureStore::rememberMe() {
    auto prefs = m_prefs;
    const auto value = co_await prefs->getBool(keys::rememberMe);
    // Nothing stored yet, or an unreadable value, counts as remember.
    co_return value.value_or(true);
}

QCoro::Task<> SecureStore::setRememberMe(bool value) {
    auto prefs = m_prefs;
    co_await prefs->setBool(keys::rememberMe, value);
}

QCoro::Task<std::optional<QString>> SecureStore::lastEmail() {
    const core::LiveGuard alive(this);
    auto prefs = m_prefs;
    const auto stored = co_await prefs->getString(keys::lastEmail);
    // decodeStored() uses the cipher member, so a destroyed store has to end here.
    if (!stored || !alive)
        co_return std::nullopt;
    QString email = decodeStored(*stored);
    if (email.isEmpty())
        co_return std::nullopt;
    co_return email;
}

QCoro::Task<> SecureStore::setLastEmail(QString email) {
    // An empty value leaves the stored one untouched; forgetting it takes removeLastEmail().
    if (email.isEmpty())
        co_return;
    auto prefs = m_prefs;
    co_await prefs->setString(keys::lastEmail, email);
}

QCoro::Task<> SecureStore::removeLastEmail() {
    auto prefs = m_prefs;
    co_await prefs->remove(keys::lastEmail);
}

QCoro::Task<std::optional<QString>> SecureStore::lastPassword() {
    auto keychain = m_keychain;
    auto password = co_await keychain->read(keys::lastPassword);
    if (password && password->isEmpty())
        co_return std::nullopt;
    co_return password;
}

QCoro::Task<> SecureStore::setLastPassword(QString password) {
    if (password.isEmpty())
        co_return;
    auto keychain = m_keychain;
    co_await keychain->write(keys::lastPassword, password);
}

QCoro::Task<> SecureStore::removeLastPassword() {
    auto keychain = m_keychain;
    co_await keychain->remove(keys::lastPassword);
}

// Gives the held session's token, loading the session first if none is held, and an empty string
// when there is none. The store must be owned by a shared_ptr, since shared_from_this() keeps it
// alive during the load.
QCoro::Task<QString> SecureStore::bearerToken() {
    auto self = shared_from_this();
    std::optional<StoredSession> session = self->heldSession();
    if (!session)
        session = co_await self->loadSession();
    co_return session ? session->token : QString();
}

void SecureStore::sessionRejected() {
    // Erases the stored session, keeping the remembered credentials. Nobody
    // waits for it; a failure to erase is logged and dropped.
    [](std::shared_ptr<SecureStore> self) -> QCoro::Task<> {
        try {
            co_await self->clear(true);
        } catch (...) {
            qCWarning(lcAccount) << "Could not erase the rejected session:" << core::loggable(std::current_exception());
        }
    }(shared_from_this());
}

} // namespace kivo::account
