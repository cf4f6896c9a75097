#pragma once

#include "account/PreferenceStore.h"
#include "account/StoredSession.h"
#include "core/LiveGuard.h"
#include "core/StorageCipher.h"
#include "net/SessionAccess.h"
#include "platform/SecureStorage.h"

#include <QObject>
#include <memory>
#include <optional>

namespace kivo::account {

// Holds the session (keychain, with an encrypted mirror in the preferences)
// and the remembered credentials. Keeps the current session in memory.
class SecureStore : public QObject, public net::SessionAccess, public std::enable_shared_from_this<SecureStore> {
    Q_OBJECT
public:
    SecureStore(std::shared_ptr<platform::SecureStorage> keychain, std::shared_ptr<PreferenceStore> preferences,
                std::shared_ptr<const core::StorageCipher> cipher = core::StorageCipher::shared(),
                QObject *parent = nullptr);

    QCoro::Task<std::optional<StoredSession>> loadSession();
    QCoro::Task<> saveSession(StoredSession session, bool mirror = true);
    QCoro::Task<> clear(bool keepCredentials = true);

    QCoro::Task<bool> rememberMe();
    QCoro::Task<> setRememberMe(bool value);
    QCoro::Task<std::optional<QString>> lastEmail();
    QCoro::Task<> setLastEmail(QString email);
    QCoro::Task<> removeLastEmail();
    QCoro::Task<std::optional<QString>> lastPassword();
    QCoro::Task<> setLastPassword(QString password);
    QCoro::Task<> removeLastPassword();

    // net::SessionAccess
    QCoro::Task<QString> bearerToken() override;
    void sessionRejected() override;

    // The session held in memory, without I/O.
    const std::optional<StoredSession> &heldSession() const { return m_held; }

    std::shared_ptr<PreferenceStore> preferences() const { return m_prefs; }
    bool encryptionAvailable() const { return m_cipher != nullptr; }

private:
    // `uncleared`: taken when the load began; no longer holds once a clear began.
    QCoro::Task<std::optional<StoredSession>> mirrorFallback(core::LiveGuard<SecureStore> uncleared);
    // Decrypts a mirror value; the text unchanged when it is not ciphertext.
    QString decodeStored(const QString &value) const;

    std::shared_ptr<platform::SecureStorage> m_keychain;
    std::shared_ptr<PreferenceStore> m_prefs;
    std::shared_ptr<const core::StorageCipher> m_cipher;
    std::optional<StoredSession> m_held;
    // Clears begun, and clears still running. A session that a clear erases
    // stays erased: a load or save that overlaps a clear holds nothing and
    // writes nothing back.
    core::Epoch m_clears;
    // Saves begun: a save that a clear overtook erases again only when no
    // newer save has begun.
    core::Epoch m_saves;
    int m_clearing = 0;
};

} // namespace kivo::account
