#pragma once

// Accounts, sign-in sessions and watch-later lists. Sessions (token digests
// only), registered devices and watch-later lists are kept in one JSON file in
// the data folder and survive restarts.

#include "Http.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>

#include <optional>

namespace kivo::demo {

struct Account {
    QString id;
    QString email;
    QString name;
    QString role;
    bool premium = false;
    QByteArray salt;         // hex
    QByteArray passwordHash; // hex PBKDF2-HMAC-SHA256
    int iterations = 0;
};

struct Device {
    QString id;
    QString name;
    qint64 lastSeenMs = 0;
};

struct WatchLaterEntry {
    QString contentId;
    QString onModel; // "Movie" or "XMovie"
    qint64 addedMs = 0;
};

class Store {
public:
    // Reads the state file of the folder (created when missing).
    Store(const QString &dataDir, qint64 tokenTtlSeconds);

    const QList<Account> &accounts() const { return m_accounts; }
    const Account *accountById(const QString &id) const;

    // Checks the credentials; on success registers the device and opens a
    // session. Returns the account, the access token and the refresh token.
    struct SignIn {
        const Account *account = nullptr;
        QByteArray token;
        QByteArray refreshToken;
    };
    std::optional<SignIn> signIn(const QString &email, const QString &password, const QString &deviceId,
                                 const QString &deviceName, qint64 nowMs);

    enum class TokenCheck { Valid, Unknown, Expired };
    TokenCheck checkToken(const QByteArray &token, qint64 nowMs, const Account **account) const;

    QList<Device> devices(const QString &accountId) const { return m_devices.value(accountId); }

    // Watch later, newest first.
    QList<WatchLaterEntry> watchLater(const QString &accountId) const { return m_watchLater.value(accountId); }
    // False when the title was already listed.
    bool addWatchLater(const QString &accountId, const QString &contentId, const QString &onModel, qint64 nowMs);
    bool removeWatchLater(const QString &accountId, const QString &contentId);

    Json userJson(const Account &account) const;
    QString stateFile() const { return m_file; }

private:
    struct Session {
        QByteArray tokenDigest;
        QByteArray refreshDigest;
        QString accountId;
        QString deviceId;
        qint64 expiresMs = 0;
    };

    void load();
    void save() const;

    QString m_file;
    qint64 m_ttlMs;
    QList<Account> m_accounts;
    QList<Session> m_sessions;
    QHash<QString, QList<Device>> m_devices;
    QHash<QString, QList<WatchLaterEntry>> m_watchLater;
};

} // namespace kivo::demo
