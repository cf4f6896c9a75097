/*
 * Turns what the OS reports about the computer into the id and name sent at sign-in, with fixed
 * fallbacks so that a failed query still yields an identity. The source awaits the device details,
 * passes them to the derivation and keeps the result in a shared slot that later calls copy.
 */
#include "account/DeviceIdentity.h"
#include "core/Log.h"

#include "account/Log.h"
#include "core/AsyncValue.h"
namespace kivo::account {

DeviceIdentity deviceIdentityFrom(const std::optional<platform::DeviceDetails> &details) {
    DeviceIdentity identity;
    identity.deviceName = details ? details->computerName.trimmed() : QString();
    if (identity.deviceName.isEmpty())
        identity.deviceName = QStringLiteral("Kivo TV");

    QString id = details ? details->systemGuid.trimmed().toLower() : QString();
    if (id.isEmpty() && details)
        id = details->hostName.trimmed().toLower();
    if (id.isEmpty())
        id = QStringLiteral("unknown-tv");
    id = id.trimmed().toLower();
    QString kept;
    kept.reserve(id.size());
    // Keeps only a to z, 0 to 9 and hyphens: "{4C4C-01}" becomes "4c4c-01", and an id with none of
    // these becomes "unknown-tv".
    for (const QChar c : std::as_const(id)) {
        if ((c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'-')
            kept.append(c);
    }
    identity.deviceId = kept.isEmpty() ? QStringLiteral("unknown-tv") : kept;
    return identity;
}

QCoro::Task<DeviceIdentity> DeviceIdentitySource::identity() {
    auto cached = m_cached;
    if (*cached)
        co_return DeviceIdentity(**cached);
    auto device = m_device;
    std::optional<platform::DeviceDetails> details;
    try {
        if (device)
            details = co_await device->details();
    } catch (...) {
        qCWarning(lcAccount) << "Device details unavailable:" << core::loggable(std::current_exception());
        details.reset();
    }
    // Two first calls may both have waited; the first to store wins, so both return the same
    // identity.
    if (!*cached)
        *cached = deviceIdentityFrom(details);
    co_return DeviceIdentity(**cached);
}

} // namespace kivo::account
