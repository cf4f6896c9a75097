#pragma once

#include "core/AsyncValue.h"
#include "core/Scope.h"
#include "net/ApiClient.h"
#include "net/Bootstrap.h"

#include <memory>

namespace kivo::account {

// The one ApiClient, over the secure store's session (here, where both are
// known). Reading it fails with the StateError of an invalid base URL (and so
// does every provider built from it).
extern const core::Provider<std::shared_ptr<net::ApiClient>> apiClientProvider;
extern const core::Provider<std::shared_ptr<net::BootstrapService>> bootstrapServiceProvider;
// Fetched once, on the first read (the update gate, first frame); never fails.
extern const core::FutureProvider<net::BootstrapConfig> bootstrapConfigProvider;

} // namespace kivo::account
