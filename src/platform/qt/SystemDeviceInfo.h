#pragma once

#include "platform/DeviceInfo.h"

namespace kivo::platform {

// DeviceInfo as the operating system reports it.
class SystemDeviceInfo final : public DeviceInfo {
public:
    QCoro::Task<DeviceDetails> details() override;
};

} // namespace kivo::platform
