#include "account/AccountProviders.h"

#include "app/Notifier.h"

namespace kivo::account {

const app::Provider<std::shared_ptr<PreferenceStore>> preferenceStoreProvider(
    QStringLiteral("preferenceStoreProvider"), [](app::Ref &ref) {
        return std::make_shared<PreferenceStore>(ref.scope().platform().preferences);
    });

const app::Provider<std::shared_ptr<SecureStore>> secureStoreProvider(
    QStringLiteral("secureStoreProvider"), [](app::Ref &ref) {
        return std::make_shared<SecureStore>(ref.scope().platform().secureStorage,
                                             ref.read(preferenceStoreProvider));
    });

const app::Provider<std::shared_ptr<SessionController>> sessionProvider(
    QStringLiteral("sessionProvider"), [](app::Ref &ref) {
        return app::notifying(ref, std::make_shared<SessionController>(ref.watch(secureStoreProvider)));
    });

} // namespace kivo::account
