#include "account/AccountProviders.h"

#include "app/Notifier.h"

#include <kivo/BuildConfig.h>

namespace kivo::account {

const app::Provider<std::shared_ptr<PreferenceStore>> preferenceStoreProvider(
    QStringLiteral("preferenceStoreProvider"), [](app::Ref &ref) {
        return std::make_shared<PreferenceStore>(ref.scope().platform().preferences);
    });

const app::Provider<std::shared_ptr<SecureStore>> secureStoreProvider(
    QStringLiteral("secureStoreProvider"), [](app::Ref &ref) {
        return std::make_shared<SecureStore>(ref.scope().platform().secureStorage,
                                             ref.watch(preferenceStoreProvider));
    });

const app::Provider<std::shared_ptr<AuthService>> authServiceProvider(
    QStringLiteral("authServiceProvider"), [](app::Ref &) { return std::shared_ptr<AuthService>(); });

const app::Provider<std::shared_ptr<DeviceIdentitySource>> deviceIdentityProvider(
    QStringLiteral("deviceIdentityProvider"), [](app::Ref &ref) {
        return std::make_shared<DeviceIdentitySource>(ref.scope().platform().device);
    });

const app::Provider<std::shared_ptr<SessionController>> sessionProvider(
    QStringLiteral("sessionProvider"), [](app::Ref &ref) {
        return app::notifying(ref, std::make_shared<SessionController>(ref.watch(secureStoreProvider),
                                                                       ref.watch(authServiceProvider),
                                                                       ref.read(deviceIdentityProvider)));
    });

const app::Provider<std::shared_ptr<AdultModeController>> adultModeProvider(
    QStringLiteral("adultModeProvider"), [](app::Ref &ref) {
        const auto session = ref.watch(sessionProvider)->state();
        const bool premium = session->session && session->session->user.isPremium();
        return app::notifying(ref, std::make_shared<AdultModeController>(
                                       ref.watch(secureStoreProvider)->preferences(), premium,
                                       QString::fromUtf8(build::adultPin)));
    });

const app::Provider<std::shared_ptr<PlayerPreferenceController>> playerPreferenceProvider(
    QStringLiteral("playerPreferenceProvider"), [](app::Ref &ref) {
        return app::notifying(ref, std::make_shared<PlayerPreferenceController>(
                                       ref.watch(secureStoreProvider)->preferences()));
    });

} // namespace kivo::account
