/*
 * Keeps sign-ins, registered devices and watch-later lists in memory and mirrors them to one JSON
 * file. The constructor sets up the fixed accounts before load() runs, because load() drops
 * sessions whose account it cannot find. signIn() hands out random tokens but keeps just their
 * SHA-256 digests; checkToken() hashes the presented token and searches for the same digest.
 * Changes go to disk at once: signIn(), addWatchLater() and removeWatchLater() end in save(),
 * which rewrites the whole file, while lookups are answered from memory.
 */
#include "Store.h"

#include "Crypto.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

#include <algorithm>

namespace kivo::demo {

namespace {

std::string s(const QString &text) { return text.toStdString(); }
// Gives an empty string for a missing or non-string member, so a damaged entry costs one field
// instead of throwing a type error out of load().
QString q(const Json &value) {
    return value.is_string() ? QString::fromStdString(value.get<std::string>()) : QString();
}
// Gives 0 for anything but an integer. A session without a usable expiresAt therefore counts as
// expired, since 0 <= nowMs.
qint64 n(const Json &value) { return value.is_number_integer() ? value.get<qint64>() : 0; }

// The demo accounts. Their passwords (listed in the README) are stored only
// as salted PBKDF2 digests.
QList<Account> demoAccounts() {
    // The ids are used as keys in the state file: after a change, load() drops the account's saved
    // sessions, and its devices and watch-later entries are no longer found. Salt, iterations and
    // passwordHash belong together, so changing one of them means computing the digest again.
    Account free;
    free.id = QStringLiteral("65f0c1a2b3c4d5e6f7a8b901");
    free.email = QStringLiteral("free@kivo.test");
    free.name = QStringLiteral("Frankie Free");
    free.role = QStringLiteral("user");
    free.salt = "9c2f1d7e4a6b8c03e5f7a9b1d3c5e7f9";
    free.passwordHash = "ffefb52485fb8894cbff7b54cca14beac723822b9fc7991c11f153a1bfa08314";
    free.iterations = 120000;
    Account premium;
    premium.id = QStringLiteral("65f0c1a2b3c4d5e6f7a8b902");
    premium.email = QStringLiteral("premium@kivo.test");
    premium.name = QStringLiteral("Pat Premium");
    premium.role = QStringLiteral("user");
    premium.premium = true;
    premium.salt = "4e8a2c6f0b3d5e7a9c1b3d5f7e9a0c2e";
    premium.passwordHash = "ba1a851c1415c677bc3ba5603af047e79dd693963a02f17e956f097fca976d1f";
    premium.iterations = 120000;
    return {free, premium};
}

} // namespace

// The lifetime is kept in milliseconds to match the nowMs arguments; 30 days are 2,592,000,000 ms,
// more than 32 bits hold, hence qint64.
Store::Store(const QString &dataDir, qint64 tokenTtlSeconds)
    : m_file(QDir(dataDir).filePath(QStringLiteral("state.json"))), m_ttlMs(tokenTtlSeconds * 1000),
      m_accounts(demoAccounts()) {
    QDir().mkpath(dataDir);
    load();
}

// The pointer leads into m_accounts, so it must not outlive the store.
const Account *Store::accountById(const QString &id) const {
    for (const Account &a : m_accounts) {
        if (a.id == id)
            return &a;
    }
    return nullptr;
}

std::optional<Store::SignIn> Store::signIn(const QString &email, const QString &password, const QString &deviceId,
                                           const QString &deviceName, qint64 nowMs) {
    // Surrounding spaces and letter case of the address are ignored. An unknown address is checked
    // against the first account, so the account list must not be empty; the !found test below then
    // refuses it even if the password fits that account. The timing is equal only while the
    // accounts share one iteration count.
    const Account *found = nullptr;
    for (const Account &a : m_accounts) {
        if (a.email.compare(email.trimmed(), Qt::CaseInsensitive) == 0)
            found = &a;
    }
    // Hash even for unknown addresses, so both failures take the same time.
    const Account &check = found ? *found : m_accounts.first();
    const QByteArray digest = pbkdf2Sha256Hex(password.toUtf8(), QByteArray::fromHex(check.salt), check.iterations);
    if (!found || !constantTimeEquals(digest, check.passwordHash))
        return std::nullopt;

    // A device is registered once per account: signing in again with the same id updates its name
    // and time, so deviceCount does not grow. Devices stay listed after their sessions have
    // lapsed.
    QList<Device> &devices = m_devices[found->id];
    bool known = false;
    for (Device &d : devices) {
        if (d.id == deviceId) {
            d.name = deviceName;
            d.lastSeenMs = nowMs;
            known = true;
        }
    }
    if (!known)
        devices.append({deviceId, deviceName, nowMs});

    SignIn result;
    result.account = found;
    result.token = randomToken(32);
    result.refreshToken = randomToken(32);
    // Expired sessions are removed here and not in checkToken(). A stale token is reported as
    // Expired until someone signs in, and as Unknown afterwards.
    m_sessions.erase(std::remove_if(m_sessions.begin(), m_sessions.end(),
                                    [nowMs](const Session &s) { return s.expiresMs <= nowMs; }),
                     m_sessions.end());
    m_sessions.append({sha256Hex(result.token), sha256Hex(result.refreshToken), found->id, deviceId, nowMs + m_ttlMs});
    // Keep the newest sessions of an account; older sign-ins lapse.
    constexpr qsizetype kSessionsPerAccount = 50;
    qsizetype kept = 0;
    // New sessions are appended, so walking from the end meets the newest first, and removeAt(i)
    // shifts only entries already visited. With 51 sessions of one account, kept reaches 51 at the
    // oldest, which is removed. Other accounts' sessions are not counted.
    for (qsizetype i = m_sessions.size() - 1; i >= 0; --i) {
        if (m_sessions[i].accountId == found->id && ++kept > kSessionsPerAccount)
            m_sessions.removeAt(i);
    }
    save();
    return result;
}

Store::TokenCheck Store::checkToken(const QByteArray &token, qint64 nowMs, const Account **account) const {
    if (token.isEmpty())
        return TokenCheck::Unknown;
    const QByteArray digest = sha256Hex(token);
    for (const Session &session : m_sessions) {
        if (!constantTimeEquals(session.tokenDigest, digest))
            continue;
        // The expiry instant itself is already too late: with a 60 s lifetime, a token issued at
        // 1000 ms is valid at 60999 and expired at 61000. *account is written only for Valid.
        if (session.expiresMs <= nowMs)
            return TokenCheck::Expired;
        const Account *a = accountById(session.accountId);
        if (!a)
            return TokenCheck::Unknown;
        *account = a;
        return TokenCheck::Valid;
    }
    return TokenCheck::Unknown;
}

bool Store::addWatchLater(const QString &accountId, const QString &contentId, const QString &onModel, qint64 nowMs) {
    QList<WatchLaterEntry> &list = m_watchLater[accountId];
    // A title already listed keeps its place and its original time.
    for (const WatchLaterEntry &e : list) {
        if (e.contentId == contentId)
            return false;
    }
    // Prepending keeps the list newest first; save() and load() preserve that order.
    list.prepend({contentId, onModel, nowMs});
    save();
    return true;
}

bool Store::removeWatchLater(const QString &accountId, const QString &contentId) {
    QList<WatchLaterEntry> &list = m_watchLater[accountId];
    const auto removed = list.removeIf([&](const WatchLaterEntry &e) { return e.contentId == contentId; });
    if (removed)
        save();
    return removed > 0;
}

Json Store::userJson(const Account &a) const {
    const qsizetype deviceCount = m_devices.value(a.id).size();
    Json devices = Json::array();
    for (const Device &d : m_devices.value(a.id))
        devices.push_back({{"deviceId", s(d.id)}, {"deviceName", s(d.name)}});
    Json subscription{{"status", a.premium ? "premium" : "free"}};
    if (a.premium)
        subscription["expiresAt"] = "2099-12-31T23:59:59.000Z";
    return Json{{"_id", s(a.id)},
                {"email", s(a.email)},
                {"role", s(a.role)},
                {"name", s(a.name)},
                {"profile", {{"displayName", s(a.name)}}},
                {"subscription", subscription},
                {"deviceCount", deviceCount},
                {"devices", devices}};
}

void Store::load() {
    QFile file(m_file);
    if (!file.exists())
        return;
    if (!file.open(QIODevice::ReadOnly)) {
        logLine(QStringLiteral("cannot read %1; starting with an empty state").arg(m_file));
        return;
    }
    // With exceptions off, broken JSON yields a discarded value, which fails is_object() just as a
    // valid array or number does.
    const Json state = Json::parse(file.readAll().toStdString(), nullptr, false);
    if (!state.is_object()) {
        // Keep the unreadable file for inspection instead of overwriting it.
        const QString aside = m_file + QStringLiteral(".unreadable");
        // QFile::rename() does not replace an existing file, so an earlier copy has to go first;
        // only the latest unreadable file is kept.
        QFile::remove(aside);
        file.close();
        QFile::rename(m_file, aside);
        logLine(QStringLiteral("state file was unreadable; moved it to %1").arg(aside));
        return;
    }
    if (const auto it = state.find("sessions"); it != state.end() && it->is_array()) {
        for (const Json &j : *it) {
            if (!j.is_object())
                continue;
            Session session{q(j.value("tokenSha256", Json())).toLatin1(),
                            q(j.value("refreshSha256", Json())).toLatin1(), q(j.value("accountId", Json())),
                            q(j.value("deviceId", Json())), n(j.value("expiresAt", Json()))};
            // Without a digest the entry could match no token, and without a known account it
            // could not be answered for.
            if (!session.tokenDigest.isEmpty() && accountById(session.accountId))
                m_sessions.append(session);
        }
    }
    if (const auto it = state.find("devices"); it != state.end() && it->is_object()) {
        for (const auto &[accountId, list] : it->items()) {
            if (!list.is_array())
                continue;
            for (const Json &j : list) {
                if (j.is_object())
                    m_devices[QString::fromStdString(accountId)].append(
                        {q(j.value("id", Json())), q(j.value("name", Json())), n(j.value("lastSeen", Json()))});
            }
        }
    }
    if (const auto it = state.find("watchLater"); it != state.end() && it->is_object()) {
        for (const auto &[accountId, list] : it->items()) {
            if (!list.is_array())
                continue;
            for (const Json &j : list) {
                // The type test also proves that the key exists, which the plain j["contentId"] on
                // a const object below relies on.
                if (j.is_object() && j.value("contentId", Json()).is_string())
                    m_watchLater[QString::fromStdString(accountId)].append(
                        {q(j["contentId"]), q(j.value("onModel", Json())), n(j.value("addedAt", Json()))});
            }
        }
    }
}

void Store::save() const {
    Json sessions = Json::array();
    for (const Session &session : m_sessions)
        sessions.push_back({{"tokenSha256", session.tokenDigest.toStdString()},
                            {"refreshSha256", session.refreshDigest.toStdString()},
                            {"accountId", s(session.accountId)},
                            {"deviceId", s(session.deviceId)},
                            {"expiresAt", session.expiresMs}});
    Json devices = Json::object();
    for (auto it = m_devices.cbegin(); it != m_devices.cend(); ++it) {
        Json list = Json::array();
        for (const Device &d : it.value())
            list.push_back({{"id", s(d.id)}, {"name", s(d.name)}, {"lastSeen", d.lastSeenMs}});
        devices[s(it.key())] = list;
    }
    Json watchLater = Json::object();
    for (auto it = m_watchLater.cbegin(); it != m_watchLater.cend(); ++it) {
        Json list = Json::array();
        for (const WatchLaterEntry &e : it.value())
            list.push_back({{"contentId", s(e.contentId)}, {"onModel", s(e.onModel)}, {"addedAt", e.addedMs}});
        watchLater[s(it.key())] = list;
    }
    const Json state{{"version", 1}, {"sessions", sessions}, {"devices", devices}, {"watchLater", watchLater}};

    // QSaveFile writes to a temporary file and replaces the old state in commit(), so a crash
    // halfway leaves the previous file whole. A failed write also makes commit() return false,
    // which is why write() is not checked. On failure the change lives on in memory until the next
    // successful save.
    QSaveFile file(m_file);
    if (!file.open(QIODevice::WriteOnly)) {
        logLine(QStringLiteral("cannot write %1").arg(m_file));
        return;
    }
    file.write(QByteArray::fromStdString(state.dump(2)));
    if (!file.commit())
        logLine(QStringLiteral("cannot write %1").arg(m_file));
    // The file holds session digests and device names, so only its owner may read it.
    QFile::setPermissions(m_file, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

} // namespace kivo::demo
