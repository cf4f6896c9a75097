#pragma once

#include "account/PreferenceStore.h"
#include "account/SecureStore.h"
#include "account/SessionController.h"
#include "app/Scope.h"

namespace kivo::account {

// The one preference store of the process, over the host's preference file.
extern const app::Provider<std::shared_ptr<PreferenceStore>> preferenceStoreProvider;
extern const app::Provider<std::shared_ptr<SecureStore>> secureStoreProvider;
extern const app::Provider<std::shared_ptr<SessionController>> sessionProvider;

} // namespace kivo::account
