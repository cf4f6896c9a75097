/*
 * Runs one search at a time to the screen: the text is trimmed, both result sources are awaited in
 * turn, and the deduplicated list goes into a fresh immutable SearchState. Advancing the search
 * epoch first is what makes older searches drop their outcome when they resume. Results already
 * shown stay during loading and after a failure.
 */
#include "catalog/state/SearchController.h"

#include "catalog/services/CatalogService.h"
#include "catalog/services/ServiceSupport.h"
#include "core/LiveGuard.h"

#include <set>
#include <utility>

namespace kivo::catalog {
namespace {

// The regular results, then (only once those arrived) the adult ones,
// deduplicated.
QCoro::Task<std::vector<ContentSummary>> resultsFor(std::shared_ptr<const CatalogService> service, QString query,
                                                    bool includeAdult) {
    // The two requests run in sequence and an exception from either ends the coroutine, so a
    // failed adult search also discards the regular results.
    std::vector<ContentSummary> results = co_await service->search(query);
    if (includeAdult) {
        auto adult = co_await service->searchAdult(query);
        results.insert(results.end(), std::make_move_iterator(adult.begin()), std::make_move_iterator(adult.end()));
    }
    co_return dedupByKindAndSlug(std::move(results));
}

} // namespace

std::vector<ContentSummary> dedupByKindAndSlug(std::vector<ContentSummary> items) {
    // Two empty optionals compare equal, so among items of one kind without a slug just the first
    // is kept.
    std::set<std::pair<MediaKind, std::optional<QString>>> seen;
    std::vector<ContentSummary> kept;
    kept.reserve(items.size());
    for (ContentSummary &item : items) {
        if (seen.insert({item.kind, item.slug}).second)
            kept.push_back(std::move(item));
    }
    return kept;
}

SearchController::SearchController(std::shared_ptr<const CatalogService> service, QObject *parent)
    : QObject(parent), m_service(std::move(service)), m_state(std::make_shared<const SearchState>()) {}

void SearchController::publish(SearchState state) {
    m_state = std::make_shared<const SearchState>(std::move(state));
    Q_EMIT stateChanged();
}

QCoro::Task<> SearchController::searchAsync(QString text, bool includeAdult) {
    // Must precede the guard, which is tied to the new epoch, and the empty check, so that
    // clearing the text also retires a running search.
    m_searches.advance();
    const core::LiveGuard current(this, m_searches);
    const QString query = text.trimmed();
    if (query.isEmpty()) {
        publish(SearchState{});
        co_return;
    }
    {
        auto next = *m_state;
        next.query = query;
        next.errorMessage.reset();
        next.isLoading = true;
        publish(std::move(next));
    }

    auto outcome = co_await capture(resultsFor(m_service, query, includeAdult));
    if (!current)
        co_return;

    auto next = *m_state;
    next.isLoading = false;
    if (outcome.failure) {
        next.errorMessage = failureMessage(outcome.failure, tr("Search failed. Please try again."));
    } else {
        next.results = std::make_shared<const std::vector<ContentSummary>>(std::move(*outcome.value));
    }
    publish(std::move(next));
}

} // namespace kivo::catalog
