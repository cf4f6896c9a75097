#pragma once

#include "account/PreferenceStore.h"
#include "account/SecureStore.h"
#include "account/SessionController.h"
#include "account/ViewerPreferences.h"
#include "core/Scope.h"

namespace kivo::account {

// The one preference store of the process, over the host's preference file.
extern const core::Provider<std::shared_ptr<PreferenceStore>> preferenceStoreProvider;
extern const core::Provider<std::shared_ptr<SecureStore>> secureStoreProvider;
// The sign-in call over the service client.
extern const core::Provider<std::shared_ptr<AuthService>> authServiceProvider;
// This computer's identity, asked once per process.
extern const core::Provider<std::shared_ptr<DeviceIdentitySource>> deviceIdentityProvider;
extern const core::Provider<std::shared_ptr<SessionController>> sessionProvider;
// Rebuilt on every session change, with the plan of the session's user.
extern const core::Provider<std::shared_ptr<AdultModeController>> adultModeProvider;

} // namespace kivo::account
