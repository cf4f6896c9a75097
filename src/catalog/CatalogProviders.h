#pragma once

// The catalogue's providers in the root scope.
//
// Kept for the run: the services, search, watch later, continue watching, the
// home feed, and the detail and season lookups (one cached result per key,
// failures included; nothing refreshes them). Discarded when nothing watches
// them, and loaded afresh on the next watch: the three library pagers, the
// live listing, single live events, and actor lookups (each opening of an
// actor page has its own key, so its value goes with its page).

#include "catalog/services/CatalogKeys.h"
#include "catalog/services/CatalogService.h"
#include "catalog/services/HomeService.h"
#include "catalog/services/WatchLaterService.h"
#include "catalog/state/CatalogPager.h"
#include "catalog/state/ContinueWatchingController.h"
#include "catalog/state/SearchController.h"
#include "catalog/state/WatchLaterController.h"
#include "core/AsyncValue.h"
#include "core/Scope.h"

#include <QCoro/QCoroTask>

#include <memory>
#include <vector>

namespace kivo::catalog {

// Lookup values: shared read-only records; null means "none".
using DetailValue = std::shared_ptr<const ContentDetail>;
using EpisodesValue = std::shared_ptr<const std::vector<Episode>>;
using ActorValue = std::shared_ptr<const ActorProfile>;
using LiveLineupValue = std::shared_ptr<const LiveLineup>;
using LiveEventValue = std::shared_ptr<const LiveEvent>;
using HomeSectionsValue = std::shared_ptr<const std::vector<HomeSection>>;

extern const core::Provider<std::shared_ptr<CatalogService>> catalogServiceProvider;
extern const core::Provider<std::shared_ptr<HomeService>> homeServiceProvider;
extern const core::Provider<std::shared_ptr<WatchLaterService>> watchLaterServiceProvider;

// Library pagers (auto-disposed); each loads its first page when created.
extern const core::Provider<std::shared_ptr<CatalogPager>> moviesPagerProvider;
extern const core::Provider<std::shared_ptr<CatalogPager>> seriesPagerProvider;
extern const core::Provider<std::shared_ptr<CatalogPager>> adultMoviesPagerProvider;
// The pager of a library screen's category.
const core::Provider<std::shared_ptr<CatalogPager>> &pagerProviderFor(MediaLibraryCategory category);

extern const core::Family<ContentKey, core::AsyncValue<DetailValue>> contentDetailProvider;
extern const core::Family<SeasonKey, core::AsyncValue<EpisodesValue>> seasonEpisodesProvider;
// Auto-disposed per key: the value goes when its actor page goes.
extern const core::Family<ActorKey, core::AsyncValue<ActorValue>> actorProvider;

// Fetched once per run.
extern const core::FutureProvider<HomeSectionsValue> homeSectionsProvider;

// The live listing (auto-disposed) and single events by id (auto-disposed).
extern const core::FutureProvider<LiveLineupValue> liveEventsProvider;
extern const core::Family<QString, core::AsyncValue<LiveEventValue>> liveEventProvider;
// Invalidates every single event, fetches the listing again and completes
// when the new listing (or its failure) is there.
QCoro::Task<> refreshLive(core::Scope &scope);

extern const core::Provider<std::shared_ptr<SearchController>> searchProvider;
// Loads the first page when created; reset whenever the session is not
// signed in.
extern const core::Provider<std::shared_ptr<WatchLaterController>> watchLaterProvider;
// Restores the entry when created; reloads it on each signed-in session
// state, clears it on any other.
extern const core::Provider<std::shared_ptr<ContinueWatchingController>> continueWatchingProvider;

} // namespace kivo::catalog
