/*
 * Builds what the players need from the app's providers and packs it into one PlayerServices
 * value. Its resolve, preference and season callbacks hold only a guarded pointer to the scope and
 * read their provider when called, not when the services are built. Each goes through a coroutine
 * that checks the scope first, so a call made after the scope is gone ends in an error or a
 * default. The window, wake lock, resume entry and track memory are taken once, when the services
 * are built.
 */
#include "playback/PlaybackProviders.h"

#include "account/AccountProviders.h"
#include "account/ServiceProviders.h"
#include "catalog/CatalogProviders.h"
#include "core/LiveGuard.h"
#include "core/Notifier.h"
#include "net/QtHttpTransport.h"
#include "platform/PlatformProvider.h"
#include "playback/StreamNotice.h"

#include <QCoro/QCoroSignal>
#include <QPointer>

namespace kivo::playback {
namespace {

QCoro::Task<PlaybackSource> resolveIn(QPointer<core::Scope> scope, catalog::VideoSource source, bool isAdult,
                                      catalog::MediaKind kind) {
    if (!scope)
        throw std::runtime_error("The app is closing");
    // The scope is used only before the first suspension; this local copy keeps the resolver alive
    // while its answer is awaited, even if the scope goes meanwhile.
    const auto resolver = scope->read(streamResolverProvider);
    PlaybackSource resolved = co_await resolver->resolveSource(std::move(source), isAdult, kind);
    co_return resolved;
}

QCoro::Task<PlayerPreference> preferenceIn(QPointer<core::Scope> scope) {
    // A preference has a usable fallback, so a missing scope gives the built-in engine here, where
    // the other two lookups throw.
    if (!scope)
        co_return PlayerPreference::BuiltInEngine;
    const PlayerPreference preference = co_await settledPreference(scope->read(playerPreferenceProvider));
    co_return preference;
}

// A season's episodes from the catalogue service (the detail page's lookup
// is cached per key but may be gone with its page).
QCoro::Task<std::shared_ptr<const std::vector<catalog::Episode>>> seasonEpisodesIn(QPointer<core::Scope> scope,
                                                                                   catalog::SeasonKey key) {
    if (!scope)
        throw std::runtime_error("The app is closing");
    const auto service = scope->read(catalog::catalogServiceProvider);
    std::vector<catalog::Episode> episodes = co_await service->fetchSeasonEpisodes(std::move(key));
    // Moved into one shared constant list, so holders pass the pointer around without copying
    // episodes and none of them can change it.
    co_return std::make_shared<const std::vector<catalog::Episode>>(std::move(episodes));
}

} // namespace

const core::Provider<std::shared_ptr<StreamResolver>>
    streamResolverProvider(QStringLiteral("streamResolverProvider"), [](core::Ref &ref) {
        return std::make_shared<StreamResolver>(ref.watch(account::apiClientProvider));
    });

const core::Provider<std::shared_ptr<PlayerPreferenceController>>
    playerPreferenceProvider(QStringLiteral("playerPreferenceProvider"), [](core::Ref &ref) {
        return core::notifying(
            ref, std::make_shared<PlayerPreferenceController>(ref.watch(account::secureStoreProvider)->preferences()));
    });

QCoro::Task<PlayerPreference> settledPreference(std::shared_ptr<PlayerPreferenceController> controller) {
    // The signal tells of a change, not that loading has ended, so the state is checked again
    // after each one. A controller that has already loaded answers without waiting. Taking the
    // shared pointer by value keeps the controller alive across the wait.
    while (controller->isLoading())
        co_await qCoro(controller.get(), &PlayerPreferenceController::stateChanged);
    co_return controller->preference();
}

const core::Provider<PlayerServices>
    playerServicesProvider(QStringLiteral("playerServicesProvider"), [](core::Ref &ref) {
        // The callbacks below can outlive the scope. The pointer turns null when the scope is
        // deleted, which is what the coroutines test for.
        const QPointer<core::Scope> scope(&ref.scope());
        const platform::Platform platform = ref.read(platform::platformProvider);
        PlayerServices services;
        services.resolve = [scope](catalog::VideoSource source, bool isAdult, catalog::MediaKind kind) {
            return resolveIn(scope, std::move(source), isAdult, kind);
        };
        services.preference = [scope] { return preferenceIn(scope); };
        services.seasonEpisodes = [scope](catalog::SeasonKey key) { return seasonEpisodesIn(scope, std::move(key)); };
        services.resume = ref.read(catalog::continueWatchingProvider);
        services.window = platform.window;
        services.engines = realEngineFactory();
        services.wakeLock = platform.wakeLock;
        // Copies of the services copy this pointer, so they share one track memory.
        services.trackMemory = std::make_shared<TrackMemory>(ref.watch(account::secureStoreProvider)->preferences());
        // Streams are not the API: no pins (the engines check none either).
        services.streamNotice = [transport = net::createPinnedTransport(nullptr, {})](PlaybackSource source) {
            // The transport was made once, with the services, and each call shares it.
            return askStreamHost(transport, std::move(source));
        };
        return services;
    });

} // namespace kivo::playback
