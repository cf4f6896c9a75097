#pragma once

#include "app/AsyncValue.h"
#include "app/Scope.h"
#include "net/ApiClient.h"
#include "net/Bootstrap.h"

#include <memory>

namespace kivo::net {

// The one ApiClient, over the secure store's session. Reading it fails with
// the StateError of an invalid base URL (and so does every provider built
// from it).
extern const app::Provider<std::shared_ptr<ApiClient>> apiClientProvider;
extern const app::Provider<std::shared_ptr<BootstrapService>> bootstrapServiceProvider;
// Fetched once, on the first read (the update gate, first frame); never fails.
extern const app::FutureProvider<BootstrapConfig> bootstrapConfigProvider;

} // namespace kivo::net
