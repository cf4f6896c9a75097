#pragma once

#include "platform/DeviceInfo.h"

#include <QString>
#include <memory>
#include <optional>

namespace kivo::account {

// The identity of this computer sent at sign-in.
struct DeviceIdentity {
    QString deviceId;
    QString deviceName;
    bool operator==(const DeviceIdentity &) const = default;
};

// Derives the identity from what the OS reported (nullopt: the query failed).
DeviceIdentity deviceIdentityFrom(const std::optional<platform::DeviceDetails> &details);

// Asks the OS once and reuses the answer (one source lives for the process).
class DeviceIdentitySource {
public:
    explicit DeviceIdentitySource(std::shared_ptr<platform::DeviceInfo> device) : m_device(std::move(device)) {}
    QCoro::Task<DeviceIdentity> identity();

private:
    std::shared_ptr<platform::DeviceInfo> m_device;
    std::shared_ptr<std::optional<DeviceIdentity>> m_cached = std::make_shared<std::optional<DeviceIdentity>>();
};

} // namespace kivo::account
