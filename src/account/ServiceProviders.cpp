/*
 * Chains the network services as providers: the secure store feeds the API client, the client
 * feeds the bootstrap service, and the service fetches the configuration. Other providers are
 * named only inside the factory bodies, so defining these objects does not depend on
 * secureStoreProvider being constructed first.
 */
#include "account/ServiceProviders.h"

#include "account/AccountProviders.h"

namespace kivo::account {

const core::Provider<std::shared_ptr<net::ApiClient>>
    apiClientProvider(QStringLiteral("apiClientProvider"),
                      [](core::Ref &ref) { return std::make_shared<net::ApiClient>(ref.watch(secureStoreProvider)); });

const core::Provider<std::shared_ptr<net::BootstrapService>>
    bootstrapServiceProvider(QStringLiteral("bootstrapServiceProvider"), [](core::Ref &ref) {
        return std::make_shared<net::BootstrapService>(ref.watch(apiClientProvider));
    });

const core::FutureProvider<net::BootstrapConfig> bootstrapConfigProvider(
    QStringLiteral("bootstrapConfigProvider"),
    core::futureFactory<net::BootstrapConfig>([](core::Ref &ref) -> QCoro::Task<net::BootstrapConfig> {
        // ref is used only before the await; the local pointer then keeps the service alive until
        // fetch() finishes.
        auto service = ref.watch(bootstrapServiceProvider);
        // Awaited into a local first: GCC 12 mishandles `co_return co_await`.
        net::BootstrapConfig config = co_await service->fetch();
        co_return config;
    }));

} // namespace kivo::account
