/*
 * Wires the catalogue's services, lookups, pagers and state holders together as providers.
 * Services are built on the API client, and the lookups, pagers and most controllers on those
 * services, so a request runs from a provider's factory through a service and comes back as a
 * shared record. The session provider steers the rest: its status decides when a failed home feed
 * is fetched again, when watch later is reset and what continue watching is told. refreshLive()
 * joins the single events and the live listing into one refresh that can be awaited.
 */
#include "catalog/CatalogProviders.h"

#include "account/AccountProviders.h"
#include "account/ServiceProviders.h"
#include "core/Notifier.h"

#include <QCoro/QCoroSignal>
#include <QObject>
#include <QPointer>

#include <set>

namespace kivo::catalog {
namespace {

using ServicePtr = std::shared_ptr<CatalogService>;

// --- Loads of the future providers (free coroutines: they own their inputs) ---

QCoro::Task<DetailValue> loadDetail(ServicePtr service, ContentKey key) {
    // An absent detail becomes a null pointer, which is a result and not a failure; an exception
    // from the service leaves through the task instead.
    auto detail = co_await service->fetchDetail(std::move(key));
    co_return detail ? std::make_shared<const ContentDetail>(std::move(*detail)) : DetailValue();
}

// Values are built in named locals: no temporaries around co_await in a
// co_return (GCC 12 mishandles them).

QCoro::Task<EpisodesValue> loadEpisodes(ServicePtr service, SeasonKey key) {
    // A season without episodes gives a pointer to an empty list, never null.
    auto episodes = co_await service->fetchSeasonEpisodes(std::move(key));
    co_return std::make_shared<const std::vector<Episode>>(std::move(episodes));
}

QCoro::Task<ActorValue> loadActor(ServicePtr service, ActorKey key) {
    // As with a detail, null stands for an actor that was not found.
    auto actor = co_await service->fetchActor(std::move(key));
    co_return actor ? std::make_shared<const ActorProfile>(std::move(*actor)) : ActorValue();
}

QCoro::Task<LiveLineupValue> loadLineup(ServicePtr service) {
    auto lineup = co_await service->fetchLiveLineup();
    co_return std::make_shared<const LiveLineup>(std::move(lineup));
}

QCoro::Task<LiveEventValue> loadLiveEvent(ServicePtr service, QString id) {
    auto event = co_await service->fetchLiveEvent(std::move(id));
    co_return event ? std::make_shared<const LiveEvent>(std::move(*event)) : LiveEventValue();
}

QCoro::Task<HomeSectionsValue> loadHome(std::shared_ptr<HomeService> service) {
    auto sections = co_await service->fetchSections();
    co_return std::make_shared<const std::vector<HomeSection>>(std::move(sections));
}

// A family member whose value is a load over the catalogue service.
template<typename Value, typename Key>
auto catalogLookup(QCoro::Task<Value> (*load)(ServicePtr, Key)) {
    // Value and Key are deduced from the function passed in: &loadDetail gives DetailValue and
    // ContentKey. The key arrives by reference, so the inner factory takes its own copy.
    return [load](core::Ref &ref, const Key &key) {
        // futureFactory builds a factory, and the trailing call runs it at once with this member's
        // ref. The service is watched inside it, on the ref the load is given.
        return core::futureFactory<Value>(
            [load, key](core::Ref &r) { return load(r.watch(catalogServiceProvider), key); })(ref);
    };
}

core::Provider<std::shared_ptr<CatalogPager>>::Factory pagerOf(MediaLibraryCategory category) {
    return [category](core::Ref &ref) {
        const ServicePtr service = ref.watch(catalogServiceProvider);
        // The callback shares ownership of the service, so pages can be fetched for as long as the
        // pager exists.
        auto pager = core::notifying(ref, std::make_shared<CatalogPager>([service, category](int page, int limit) {
                                         return service->fetchLibraryPage(category, page, limit);
                                     }));
        // A weak pointer, because a shared one would let the stored callback itself keep the pager
        // alive.
        ref.onDispose([weak = std::weak_ptr<CatalogPager>(pager)] {
            if (const auto held = weak.lock())
                held->dispose();
        });
        // The first load starts only after the dispose callback is in place.
        pager->load();
        return pager;
    };
}

// The session status as the session provider holds it now.
account::AuthStatus sessionStatus(core::Scope &scope) { return scope.read(account::sessionProvider)->state()->status; }

class Arrival : public QObject {
    Q_OBJECT
Q_SIGNALS:
    void arrived();
};

// Waits, watching the listing meanwhile, until it is no longer loading.
QCoro::Task<> untilListingSettles(core::Scope &scope) {
    // Lives in the coroutine's frame, so the pointer taken from it stays valid across the wait.
    // Declared before the watch, it is also destroyed after it, and the callback cannot reach a
    // dead object.
    Arrival arrival;
    Arrival *signal = &arrival;
    core::Scope *where = &scope;
    const auto watch = scope.watch(liveEventsProvider, [where, signal] {
        if (!where->read(liveEventsProvider).isLoading())
            Q_EMIT signal->arrived();
    });
    // Tested after the watch is set up: a listing that has already settled may send no further
    // change, and waiting for the signal would then never end.
    if (!scope.read(liveEventsProvider).isLoading())
        co_return;
    co_await qCoro(signal, &Arrival::arrived);
}

} // namespace

// --- Services -----------------------------------------------------------------

const core::Provider<std::shared_ptr<CatalogService>>
    catalogServiceProvider(QStringLiteral("catalogServiceProvider"), [](core::Ref &ref) {
        // Watched rather than read once, so the service is tied to the client it was built on.
        return std::make_shared<CatalogService>(ref.watch(account::apiClientProvider));
    });

const core::Provider<std::shared_ptr<HomeService>>
    homeServiceProvider(QStringLiteral("homeServiceProvider"), [](core::Ref &ref) {
        return std::make_shared<HomeService>(ref.watch(account::apiClientProvider));
    });

const core::Provider<std::shared_ptr<WatchLaterService>>
    watchLaterServiceProvider(QStringLiteral("watchLaterServiceProvider"), [](core::Ref &ref) {
        return std::make_shared<WatchLaterService>(ref.watch(account::apiClientProvider));
    });

// --- Library pagers and lookups ---------------------------------------------------------

const core::Provider<std::shared_ptr<CatalogPager>> moviesPagerProvider(QStringLiteral("moviesPagerProvider"),
                                                                        pagerOf(MediaLibraryCategory::Movies), true);
// The last argument, true, makes a provider auto-disposed; those without it are kept for the run.
const core::Provider<std::shared_ptr<CatalogPager>> seriesPagerProvider(QStringLiteral("seriesPagerProvider"),
                                                                        pagerOf(MediaLibraryCategory::Series), true);
const core::Provider<std::shared_ptr<CatalogPager>>
    adultMoviesPagerProvider(QStringLiteral("adultMoviesPagerProvider"), pagerOf(MediaLibraryCategory::XMovies), true);

// Returns a reference to one of the global providers, not a copy. The switch has no default:
// Movies leaves it by break and shares the final return with values it does not name.
const core::Provider<std::shared_ptr<CatalogPager>> &pagerProviderFor(MediaLibraryCategory category) {
    switch (category) {
    case MediaLibraryCategory::Series:
        return seriesPagerProvider;
    case MediaLibraryCategory::XMovies:
        return adultMoviesPagerProvider;
    case MediaLibraryCategory::Movies:
        break;
    }
    return moviesPagerProvider;
}

const core::Family<ContentKey, core::AsyncValue<DetailValue>>
    contentDetailProvider(QStringLiteral("contentDetailProvider"), catalogLookup(&loadDetail));

const core::Family<SeasonKey, core::AsyncValue<EpisodesValue>>
    seasonEpisodesProvider(QStringLiteral("seasonEpisodesProvider"), catalogLookup(&loadEpisodes));

const core::Family<ActorKey, core::AsyncValue<ActorValue>> actorProvider(QStringLiteral("actorProvider"),
                                                                         catalogLookup(&loadActor), true);

// --- Home and live -------------------------------------------------------------------

// Kept for the run, except that a new sign-in does not inherit a failure
// from before it (an expired session's "Invalid access token." would stay
// on Home for good): signed in again after a failed feed, it is fetched anew.
const core::FutureProvider<HomeSectionsValue> homeSectionsProvider(
    QStringLiteral("homeSectionsProvider"), core::futureFactory<HomeSectionsValue>([](core::Ref &ref) {
        // Guarded, because the queued call below may run after the scope has been destroyed.
        const QPointer<core::Scope> scope(&ref.scope());
        // Listened to and not watched: a session change should not by itself discard a feed that
        // loaded well.
        ref.listen(account::sessionProvider, [scope] {
            if (!scope || sessionStatus(*scope) != account::AuthStatus::Authenticated)
                return;
            // Not from within the provider's own reaction.
            QMetaObject::invokeMethod(
                scope.data(),
                [scope] {
                    // The state is tested when the queued call runs, not when it was posted.
                    // isCreated() comes first so that the read does not create the feed just to
                    // inspect it. A feed still loading or loaded has no error and is left as it
                    // is.
                    if (scope && scope->isCreated(homeSectionsProvider) && scope->read(homeSectionsProvider).hasError())
                        scope->invalidate(homeSectionsProvider);
                },
                Qt::QueuedConnection);
        });
        // Each run of this factory, also one after an invalidation, sets up its own session
        // listener before it starts the fetch.
        return loadHome(ref.watch(homeServiceProvider));
    }));

const core::FutureProvider<LiveLineupValue> liveEventsProvider(QStringLiteral("liveEventsProvider"),
                                                               core::futureFactory<LiveLineupValue>([](core::Ref &ref) {
                                                                   return loadLineup(ref.watch(catalogServiceProvider));
                                                               }),
                                                               true);

const core::Family<QString, core::AsyncValue<LiveEventValue>> liveEventProvider(QStringLiteral("liveEventProvider"),
                                                                                catalogLookup(&loadLiveEvent), true);

// The scope is held by reference across the wait, so the caller must keep it alive until the task
// completes.
QCoro::Task<> refreshLive(core::Scope &scope) {
    // The family holds a member for each event some scope still has.
    for (const QString &id : liveEventProvider.keys()) {
        // The family is shared between scopes, so a key may belong to another one; members this
        // scope never created are skipped.
        if (scope.isCreated(liveEventProvider(id)))
            scope.invalidate(liveEventProvider(id));
    }
    // Must come before the wait, or the old, settled listing would end it at once. A failed fetch
    // also ends the wait, since only loading is tested, and its error stays in the provider's
    // value.
    scope.invalidate(liveEventsProvider);
    co_await untilListingSettles(scope);
}

// --- State holders ----------------------------------------------------------------------

const core::Provider<std::shared_ptr<SearchController>>
    searchProvider(QStringLiteral("searchProvider"), [](core::Ref &ref) {
        return core::notifying(ref, std::make_shared<SearchController>(ref.watch(catalogServiceProvider)));
    });

const core::Provider<std::shared_ptr<WatchLaterController>>
    watchLaterProvider(QStringLiteral("watchLaterProvider"), [](core::Ref &ref) {
        auto controller =
            core::notifying(ref, std::make_shared<WatchLaterController>(ref.watch(watchLaterServiceProvider)));
        // The first page is requested without waiting, so the provider hands out the controller
        // while the load is under way.
        controller->load();
        core::Scope *scope = &ref.scope();
        // The listener holds the controller weakly, so it does not extend its life, and does
        // nothing once the controller is gone.
        ref.listen(account::sessionProvider, [scope, weak = std::weak_ptr<WatchLaterController>(controller)] {
            const auto held = weak.lock();
            // Any status but Authenticated resets the list, Unknown included.
            if (held && sessionStatus(*scope) != account::AuthStatus::Authenticated)
                held->reset();
        });
        return controller;
    });

const core::Provider<std::shared_ptr<ContinueWatchingController>>
    continueWatchingProvider(QStringLiteral("continueWatchingProvider"), [](core::Ref &ref) {
        auto store = core::notifying(
            ref, std::make_shared<ContinueWatchingController>(ref.watch(account::secureStoreProvider)->preferences()));
        // Not awaited: the store is returned at once and the restored entry may arrive later.
        store->restoreAsync();
        core::Scope *scope = &ref.scope();
        ref.listen(account::sessionProvider, [scope, weak = std::weak_ptr<ContinueWatchingController>(store)] {
            // Unlike watch later, the status is passed on unfiltered, signed in or not, and the
            // controller itself decides what to do with it.
            if (const auto held = weak.lock())
                held->onSessionChanged(sessionStatus(*scope));
        });
        return store;
    });

} // namespace kivo::catalog

#include "CatalogProviders.moc"
