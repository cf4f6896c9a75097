#pragma once

// A paged library list (movies, series or adult movies): the first page on
// load, further pages on loadMore, all of it again on refresh.
//
// Two guards keep requests apart: a fetching guard makes a second load (not a
// refresh) return at once while one runs, and a loading-more guard lets only
// one further page be in flight. A pager whose provider discarded it
// (dispose()) still completes its requests but publishes nothing.

#include "catalog/model/ContentRecords.h"
#include "core/LiveGuard.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace kivo::catalog {

using SummaryList = std::shared_ptr<const std::vector<ContentSummary>>;

// The empty list every state starts from.
SummaryList emptySummaryList();

struct CatalogPageState {
    SummaryList items = emptySummaryList(); // all pages so far, service order
    bool isLoading = true;                  // first page or a refresh in progress
    bool isLoadingMore = false;             // a further page in progress
    bool hasMore = true;                    // another page may exist
    std::optional<QString> errorMessage;    // failure of the first page
    std::optional<QString> loadMoreError;   // failure of a further page
};

class CatalogPager : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Provided by the app")
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY stateChanged)
    Q_PROPERTY(bool isLoadingMore READ isLoadingMore NOTIFY stateChanged)
    Q_PROPERTY(bool hasMore READ hasMore NOTIFY stateChanged)
    Q_PROPERTY(QString errorMessage READ errorMessage NOTIFY stateChanged)
    Q_PROPERTY(QString loadMoreError READ loadMoreError NOTIFY stateChanged)
    Q_PROPERTY(int count READ count NOTIFY stateChanged)

public:
    // Fetches one page (page number from 1, limit).
    using PageFetch = std::function<QCoro::Task<std::vector<ContentSummary>>(int page, int limit)>;

    // Does not load; the provider starts the first load.
    explicit CatalogPager(PageFetch fetch, QObject *parent = nullptr);

    std::shared_ptr<const CatalogPageState> state() const { return m_state; }
    // The last page number loaded successfully; 0 before any.
    int page() const { return m_page; }
    bool isDisposed() const { return !m_undisposed; }

    bool isLoading() const { return m_state->isLoading; }
    bool isLoadingMore() const { return m_state->isLoadingMore; }
    bool hasMore() const { return m_state->hasMore; }
    QString errorMessage() const { return m_state->errorMessage.value_or(QString()); }
    QString loadMoreError() const { return m_state->loadMoreError.value_or(QString()); }
    int count() const { return int(m_state->items->size()); }

    // The first page (again). Without refresh it does nothing while a first
    // page is being fetched; with refresh it starts over from page 0.
    QCoro::Task<> loadAsync(bool refresh = false);
    // The next page, when no load runs, more may exist and none is in flight.
    QCoro::Task<> loadMoreAsync();
    QCoro::Task<> refreshAsync() { return loadAsync(true); }

    // The same, for screens: started without waiting.
    Q_INVOKABLE void load(bool refresh = false) { loadAsync(refresh); }
    Q_INVOKABLE void loadMore() { loadMoreAsync(); }
    Q_INVOKABLE void refresh() { loadAsync(true); }

    // Called when the provider discards the pager.
    void dispose() { m_disposals.advance(); }

Q_SIGNALS:
    void stateChanged();

private:
    void publish(CatalogPageState state);

    PageFetch m_fetch;
    std::shared_ptr<const CatalogPageState> m_state;
    int m_page = 0;
    bool m_fetching = false;
    bool m_loadingMoreGuard = false;
    // Goes stale for good on dispose(): a request copies it, so that one
    // answered after the pager was discarded, even one asked for after it,
    // publishes nothing.
    core::Epoch m_disposals;
    core::LiveGuard<CatalogPager> m_undisposed{this, m_disposals};
};

} // namespace kivo::catalog
