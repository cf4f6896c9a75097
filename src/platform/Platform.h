#pragma once

#include "platform/BrowserLauncher.h"
#include "platform/DeviceInfo.h"
#include "platform/PreferenceBackend.h"
#include "platform/SecureStorage.h"
#include "platform/WakeLock.h"
#include "platform/WindowManager.h"

#include <memory>

namespace kivo::platform {

// What the host hands to the app library: one adapter per platform facility.
// The runner fills it with the real adapters, tests with fakes.
struct Platform {
    std::shared_ptr<SecureStorage> secureStorage;
    std::shared_ptr<PreferenceBackend> preferences;
    std::shared_ptr<WindowManager> window;
    std::shared_ptr<DeviceInfo> device;
    std::shared_ptr<BrowserLauncher> browser;
    std::shared_ptr<WakeLock> wakeLock;
};

} // namespace kivo::platform
