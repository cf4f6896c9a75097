/*
 * Keeps an immutable snapshot of the saved titles and replaces it as a whole on each change.
 * Loading and changing titles follow one path: publish a busy state, await the service, then build
 * the next state from the snapshot current at that time. Each guard is taken before its await and
 * tied to the session epoch, so reset() makes pending requests resume without publishing. The page
 * counter lives outside the snapshot and tells which page comes next.
 */
#include "catalog/state/WatchLaterController.h"

#include "catalog/model/ContentReaders.h"
#include "catalog/services/ServiceSupport.h"
#include "catalog/services/WatchLaterService.h"
#include "core/LiveGuard.h"

#include <algorithm>

namespace kivo::catalog {
namespace {

// Gives the type text the service is sent for a kind that can be saved; nullopt makes add() refuse
// without a request.
std::optional<QString> contentTypeOf(MediaKind kind) {
    switch (kind) {
    case MediaKind::Movie:
        return QStringLiteral("Movie");
    case MediaKind::XMovie:
        return QStringLiteral("XMovie");
    default:
        return std::nullopt;
    }
}

} // namespace

WatchLaterController::WatchLaterController(std::shared_ptr<const WatchLaterService> service, QObject *parent)
    : QObject(parent), m_service(std::move(service)), m_state(std::make_shared<const WatchLaterState>()) {}

// Swaps in a new object instead of editing the old one, so a holder of an earlier state() pointer
// keeps an unchanged snapshot.
void WatchLaterController::publish(WatchLaterState state) {
    m_state = std::make_shared<const WatchLaterState>(std::move(state));
    Q_EMIT stateChanged();
}

bool WatchLaterController::isSaved(const QString &id) const {
    const auto &items = *m_state->items;
    return std::any_of(items.begin(), items.end(), [&](const ContentSummary &item) { return item.id == id; });
}

bool WatchLaterController::isPending(const QString &id) const { return m_state->pendingIds.contains(id); }

void WatchLaterController::reset() {
    // Requests still in flight hold guards of the old epoch; without this step they would publish
    // into the cleared state.
    m_sessions.advance();
    m_page = 0;
    publish(WatchLaterState{});
}

QCoro::Task<> WatchLaterController::loadAsync() {
    const SummaryList remembered = m_state->items;
    {
        auto next = *m_state;
        next.isLoading = true;
        next.errorMessage.reset();
        next.moreFailed = false;
        next.hasMore = true;
        publish(std::move(next));
    }

    const core::LiveGuard current(this, m_sessions);
    auto outcome = co_await capture(m_service->fetchPage(1));
    if (!current)
        co_return;

    auto next = *m_state;
    next.isLoading = false;
    if (outcome.failure) {
        next.items = remembered;
        next.errorMessage = failureMessage(outcome.failure, genericFailureText());
    } else {
        auto &page = *outcome.value;
        // An empty first page counts as no page loaded. If a title is then added and more may
        // exist, loadMoreAsync asks for page 1, not page 2.
        m_page = page.items.empty() ? 0 : 1;
        next.items = std::make_shared<const std::vector<ContentSummary>>(std::move(page.items));
        next.hasMore = page.hasMore;
        next.errorMessage.reset();
    }
    publish(std::move(next));
}

QCoro::Task<> WatchLaterController::loadMoreAsync() {
    const WatchLaterState &now = *m_state;
    // Also keeps overlapping calls from requesting the same page twice, since isLoadingMore is
    // published before the first suspension.
    if (now.isLoading || now.isLoadingMore || !now.hasMore || now.items->empty())
        co_return;
    // Ids listed before the request count as held even if their title is removed while it runs, so
    // a page that still contains such a title does not bring it back.
    QSet<QString> heldIds;
    for (const ContentSummary &item : *now.items)
        heldIds.insert(item.id);
    {
        auto next = *m_state;
        next.isLoadingMore = true;
        next.errorMessage.reset();
        next.moreFailed = false;
        publish(std::move(next));
    }

    const core::LiveGuard current(this, m_sessions);
    auto outcome = co_await capture(m_service->fetchPage(m_page + 1));
    if (!current)
        co_return;

    // Read again after the await, because an add or remove may have published a new list or new
    // pending ids meanwhile.
    auto next = *m_state;
    next.isLoadingMore = false;
    if (outcome.failure) {
        next.errorMessage = failureMessage(outcome.failure, genericFailureText());
        // m_page is left as it was, so a retry requests the same page.
        next.moreFailed = true;
        publish(std::move(next));
        co_return;
    }
    auto &page = *outcome.value;
    // Titles added meanwhile are listed already and are not appended twice.
    for (const ContentSummary &item : *next.items)
        heldIds.insert(item.id);
    // The published list is shared and const, so the new titles go into a copy.
    auto all = std::make_shared<std::vector<ContentSummary>>(*next.items);
    for (ContentSummary &item : page.items) {
        if (!heldIds.contains(item.id))
            all->push_back(std::move(item));
    }
    const bool fetchedAny = !page.items.empty();
    next.items = std::move(all);
    next.hasMore = page.hasMore;
    publish(std::move(next));
    // Advances on what the service returned, not on what was appended: a page made up of held
    // titles still counts, while an empty one does not.
    if (fetchedAny)
        m_page = m_page + 1;
}

// Shared path of add() and remove(). The id is pending before request() is called, and `apply`
// edits a copy of the state that is current after the await, so other changes made meanwhile
// survive. On failure `apply` is skipped and the list stays as it was.
QCoro::Task<bool> WatchLaterController::change(QString id, std::function<QCoro::Task<>()> request,
                                               std::function<void(WatchLaterState &)> apply) {
    {
        auto next = *m_state;
        next.pendingIds.insert(id);
        next.errorMessage.reset();
        publish(std::move(next));
    }
    const core::LiveGuard current(this, m_sessions);
    const Failure failure = co_await failureOf(request());
    if (current) {
        auto next = *m_state;
        next.pendingIds.remove(id);
        if (failure)
            next.errorMessage = failureMessage(failure.error, genericFailureText());
        else
            apply(next);
        publish(std::move(next));
    }
    co_return !failure;
}

QCoro::Task<bool> WatchLaterController::add(ContentDetail detail) {
    const auto contentType = contentTypeOf(detail.kind);
    if (!contentType) {
        auto next = *m_state;
        next.errorMessage = tr("This content cannot be saved for later.");
        publish(std::move(next));
        co_return false;
    }
    // The request holds its own reference to the service, so it does not reach through the
    // controller.
    const auto service = m_service;
    const ContentSummary summary = summaryFromDetail(detail);
    std::function<QCoro::Task<>()> request = [service, summary, type = *contentType] {
        return service->add(summary.id, type);
    };
    std::function<void(WatchLaterState &)> apply = [summary](WatchLaterState &next) {
        auto items = std::make_shared<std::vector<ContentSummary>>(*next.items);
        const auto same = std::find_if(items->begin(), items->end(),
                                       [&](const ContentSummary &item) { return item.id == summary.id; });
        // A listed title is refreshed in place, a new one goes to the front: with A, B listed,
        // adding B keeps the order A, B, while adding C gives C, A, B.
        if (same != items->end())
            *same = summary;
        else
            items->insert(items->begin(), summary);
        next.items = std::move(items);
    };
    const bool saved = co_await change(detail.id, std::move(request), std::move(apply));
    co_return saved;
}

QCoro::Task<bool> WatchLaterController::remove(QString id) {
    const auto service = m_service;
    std::function<QCoro::Task<>()> request = [service, id] { return service->remove(id); };
    std::function<void(WatchLaterState &)> apply = [id](WatchLaterState &next) {
        auto items = std::make_shared<std::vector<ContentSummary>>(*next.items);
        // An id that is not listed leaves the contents unchanged.
        std::erase_if(*items, [&](const ContentSummary &item) { return item.id == id; });
        next.items = std::move(items);
    };
    const bool removed = co_await change(id, std::move(request), std::move(apply));
    co_return removed;
}

} // namespace kivo::catalog
