#pragma once

#include "core/Scope.h"
#include "playback/EnginePreference.h"
#include "playback/StreamResolver.h"

#include <memory>

namespace kivo::playback {

extern const core::Provider<std::shared_ptr<StreamResolver>> streamResolverProvider;
// The viewer's preferred engine, stored in the preferences.
extern const core::Provider<std::shared_ptr<PlayerPreferenceController>> playerPreferenceProvider;

} // namespace kivo::playback
