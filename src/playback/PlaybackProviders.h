#pragma once

#include "core/Scope.h"
#include "playback/EnginePreference.h"
#include "playback/OnDemandPlayer.h"
#include "playback/StreamResolver.h"

#include <memory>

namespace kivo::playback {

extern const core::Provider<std::shared_ptr<StreamResolver>> streamResolverProvider;
// The viewer's preferred engine, stored in the preferences.
extern const core::Provider<std::shared_ptr<PlayerPreferenceController>> playerPreferenceProvider;
// What every player is built with: the resolver, the preference (read at each
// start, once it is loaded), the resume entry, the window, the real engines,
// the wake lock and the seasons' episodes (for Up next). Tests override it with fakes.
extern const core::Provider<PlayerServices> playerServicesProvider;

// The preference once it has been read from the store.
QCoro::Task<PlayerPreference> settledPreference(std::shared_ptr<PlayerPreferenceController> controller);

} // namespace kivo::playback
