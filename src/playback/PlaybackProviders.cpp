#include "playback/PlaybackProviders.h"

#include "account/AccountProviders.h"
#include "account/ServiceProviders.h"
#include "core/Notifier.h"

namespace kivo::playback {

const core::Provider<std::shared_ptr<StreamResolver>>
    streamResolverProvider(QStringLiteral("streamResolverProvider"), [](core::Ref &ref) {
        return std::make_shared<StreamResolver>(ref.watch(account::apiClientProvider));
    });

const core::Provider<std::shared_ptr<PlayerPreferenceController>>
    playerPreferenceProvider(QStringLiteral("playerPreferenceProvider"), [](core::Ref &ref) {
        return core::notifying(
            ref, std::make_shared<PlayerPreferenceController>(ref.watch(account::secureStoreProvider)->preferences()));
    });

} // namespace kivo::playback
