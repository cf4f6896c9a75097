#pragma once

#include "core/Scope.h"
#include "platform/Platform.h"

namespace kivo::platform {

// The host's adapters. Set once at the root (provide) before anything reads
// it; reading it in a scope that was given none fails with a ProviderError.
extern const core::Provider<Platform> platformProvider;

// Gives the scope the host's adapters.
void provide(core::Scope &scope, Platform platform);

} // namespace kivo::platform
