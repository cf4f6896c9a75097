/*
 * Fails loudly when adapters are missing: the default builder throws, and provide() overrides it
 * in a scope with the given adapters.
 */
#include "platform/PlatformProvider.h"

namespace kivo::platform {

const core::Provider<Platform> platformProvider(QStringLiteral("platformProvider"), [](core::Ref &) -> Platform {
    throw core::ProviderError("No platform adapters were given to this scope");
});

void provide(core::Scope &scope, Platform platform) {
    scope.overrideWith<Platform>(platformProvider, [platform = std::move(platform)](core::Ref &) { return platform; });
}

} // namespace kivo::platform
