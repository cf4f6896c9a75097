/*
 * Wires the network services into the provider graph: the secure store feeds the API client, the
 * client feeds the bootstrap service, and that service's fetch() supplies the update
 * configuration.
 */
#include "net/NetProviders.h"

#include "account/AccountProviders.h"

namespace kivo::net {

const app::Provider<std::shared_ptr<ApiClient>> apiClientProvider(
    QStringLiteral("apiClientProvider"), [](app::Ref &ref) {
        return std::make_shared<ApiClient>(ref.watch(account::secureStoreProvider));
    });

const app::Provider<std::shared_ptr<BootstrapService>> bootstrapServiceProvider(
    QStringLiteral("bootstrapServiceProvider"), [](app::Ref &ref) {
        return std::make_shared<BootstrapService>(ref.watch(apiClientProvider));
    });

const app::FutureProvider<BootstrapConfig> bootstrapConfigProvider(
    QStringLiteral("bootstrapConfigProvider"),
    app::futureFactory<BootstrapConfig>([](app::Ref &ref) -> QCoro::Task<BootstrapConfig> {
        // The local shared pointer keeps the service alive in the coroutine frame until fetch()
        // has completed.
        auto service = ref.watch(bootstrapServiceProvider);
        // Awaited into a local first: GCC 12 mishandles `co_return co_await`.
        BootstrapConfig config = co_await service->fetch();
        co_return config;
    }));

} // namespace kivo::net
