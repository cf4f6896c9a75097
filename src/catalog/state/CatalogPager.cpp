/*
 * Loads a list page by page and publishes each step as a new immutable state. Both loads follow
 * one pattern: set a guard, publish the busy state, await the page, check that the pager still
 * exists and is not disposed, then publish the result. m_page moves only when a page arrives or a
 * refresh resets it, so a failed further page can be asked for again.
 */
#include "catalog/state/CatalogPager.h"

#include "catalog/services/ServiceSupport.h"
#include "core/LiveGuard.h"

namespace kivo::catalog {

SummaryList emptySummaryList() {
    // One shared empty list serves all empty states, so resetting a state allocates no list.
    static const SummaryList empty = std::make_shared<const std::vector<ContentSummary>>();
    return empty;
}

CatalogPager::CatalogPager(PageFetch fetch, QObject *parent)
    : QObject(parent), m_fetch(std::move(fetch)), m_state(std::make_shared<const CatalogPageState>()) {}

void CatalogPager::publish(CatalogPageState state) {
    // The state is replaced, not changed, so a holder of an earlier state() keeps a consistent
    // snapshot. It is set before the signal because slots read it through the getters.
    m_state = std::make_shared<const CatalogPageState>(std::move(state));
    Q_EMIT stateChanged();
}

QCoro::Task<> CatalogPager::loadAsync(bool refresh) {
    if (m_fetching && !refresh)
        co_return;
    m_fetching = true;
    if (refresh) {
        m_page = 0;
        auto next = *m_state;
        next.items = emptySummaryList();
        next.loadMoreError.reset();
        publish(std::move(next));
    }
    {
        // Without refresh the items already held stay in place while the first page loads.
        auto next = *m_state;
        next.isLoading = true;
        next.errorMessage.reset();
        next.loadMoreError.reset();
        next.hasMore = true;
        publish(std::move(next));
    }

    const core::LiveGuard alive(this);
    const auto current = m_undisposed;
    // The copy keeps the callable alive in this frame for as long as its task runs, even if the
    // pager is destroyed meanwhile.
    const PageFetch fetch = m_fetch;
    auto outcome = co_await capture(fetch(1, pageSize));
    // Once the pager is destroyed no member may be touched, not even the guard flag; a disposed
    // pager still exists, so below its flag is reset.
    if (!alive)
        co_return;
    if (!current) {
        m_fetching = false;
        co_return;
    }

    auto next = *m_state;
    next.isLoading = false;
    if (outcome.failure) {
        next.errorMessage = failureMessage(outcome.failure, genericFailureText());
        next.items = emptySummaryList();
    } else {
        auto &items = *outcome.value;
        m_page = items.empty() ? 0 : 1;
        // A full page is the only hint that more exists. With 40 titles in all, pages 1 and 2 are
        // full and an empty page 3 ends the list.
        next.hasMore = items.size() == std::size_t(pageSize);
        next.errorMessage.reset();
        next.items = std::make_shared<const std::vector<ContentSummary>>(std::move(items));
    }
    publish(std::move(next));
    m_fetching = false;
}

QCoro::Task<> CatalogPager::loadMoreAsync() {
    if (m_state->isLoading || m_state->isLoadingMore || !m_state->hasMore || m_loadingMoreGuard)
        co_return;
    m_loadingMoreGuard = true;
    {
        auto next = *m_state;
        next.isLoadingMore = true;
        next.loadMoreError.reset();
        publish(std::move(next));
    }

    const core::LiveGuard alive(this);
    const auto current = m_undisposed;
    const PageFetch fetch = m_fetch;
    auto outcome = co_await capture(fetch(m_page + 1, pageSize));
    if (!alive)
        co_return;
    if (!current) {
        m_loadingMoreGuard = false;
        co_return;
    }

    auto next = *m_state;
    next.isLoadingMore = false;
    if (outcome.failure) {
        next.loadMoreError = failureMessage(outcome.failure, genericFailureText());
        publish(std::move(next));
    } else {
        auto &items = *outcome.value;
        const bool full = items.size() == std::size_t(pageSize);
        // The published list is const and may be shared, so the pages are joined in a new vector.
        auto all = std::make_shared<std::vector<ContentSummary>>();
        all->reserve(next.items->size() + items.size());
        all->insert(all->end(), next.items->begin(), next.items->end());
        all->insert(all->end(), std::make_move_iterator(items.begin()), std::make_move_iterator(items.end()));
        next.items = std::move(all);
        next.hasMore = full;
        next.loadMoreError.reset();
        publish(std::move(next));
        m_page = m_page + 1;
    }
    // Cleared last: a slot that calls loadMore during the publish above is turned away, as m_page
    // has not yet advanced then and the same page would be fetched twice.
    m_loadingMoreGuard = false;
}

} // namespace kivo::catalog
