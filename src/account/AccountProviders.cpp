/*
 * Wires the account services together, each provider building its object from those of other
 * providers. The chain runs from the platform's storage through the preference and secure stores
 * to the session, and from the session to adult mode. The lambdas refer to providers defined in
 * other source files; since they touch them only when run, the initialization order of these
 * globals does not matter as long as none is run before main().
 */
#include "account/AccountProviders.h"

#include "account/ApiAuthService.h"
#include "account/ServiceProviders.h"
#include "core/Notifier.h"
#include "platform/PlatformProvider.h"

#include <kivo/BuildConfig.h>

namespace kivo::account {

const core::Provider<std::shared_ptr<PreferenceStore>>
    preferenceStoreProvider(QStringLiteral("preferenceStoreProvider"), [](core::Ref &ref) {
        return std::make_shared<PreferenceStore>(ref.watch(platform::platformProvider).preferences);
    });

const core::Provider<std::shared_ptr<SecureStore>>
    secureStoreProvider(QStringLiteral("secureStoreProvider"), [](core::Ref &ref) {
        return std::make_shared<SecureStore>(ref.watch(platform::platformProvider).secureStorage,
                                             ref.watch(preferenceStoreProvider));
    });

const core::Provider<std::shared_ptr<AuthService>>
    authServiceProvider(QStringLiteral("authServiceProvider"), [](core::Ref &ref) -> std::shared_ptr<AuthService> {
        return std::make_shared<ApiAuthService>(ref.watch(apiClientProvider));
    });

const core::Provider<std::shared_ptr<DeviceIdentitySource>>
    deviceIdentityProvider(QStringLiteral("deviceIdentityProvider"), [](core::Ref &ref) {
        return std::make_shared<DeviceIdentitySource>(ref.watch(platform::platformProvider).device);
    });

const core::Provider<std::shared_ptr<SessionController>>
    sessionProvider(QStringLiteral("sessionProvider"), [](core::Ref &ref) {
        return core::notifying(ref, std::make_shared<SessionController>(ref.watch(secureStoreProvider),
                                                                        ref.watch(authServiceProvider),
                                                                        ref.read(deviceIdentityProvider)));
    });

const core::Provider<std::shared_ptr<AdultModeController>>
    adultModeProvider(QStringLiteral("adultModeProvider"), [](core::Ref &ref) {
        const auto session = ref.watch(sessionProvider)->state();
        // Signed out means no session object, so the pointer is tested before the user is read and
        // the result is false.
        const bool premium = session->session && session->session->user.isPremium();
        // The preferences are taken from the secure store, which was built on
        // preferenceStoreProvider.
        return core::notifying(ref, std::make_shared<AdultModeController>(ref.watch(secureStoreProvider)->preferences(),
                                                                          premium, QString::fromUtf8(build::adultPin)));
    });

} // namespace kivo::account
