#pragma once

// Free-text search over the catalogue: the regular results, followed (when
// adult mode is on) by the adult ones, deduplicated by kind and slug.
//
// Only the newest search publishes: a search that completes after a later one
// started (or after the query was cleared) leaves the state alone, so a slow
// earlier query never replaces the results of the one on screen.

#include "catalog/state/CatalogPager.h"

#include "core/LiveGuard.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>

namespace kivo::catalog {

class CatalogService;

struct SearchState {
    QString query; // trimmed query of the last search
    SummaryList results = emptySummaryList();
    bool isLoading = false;
    std::optional<QString> errorMessage;
};

// Keeps the first of each (kind, slug), in order.
std::vector<ContentSummary> dedupByKindAndSlug(std::vector<ContentSummary> items);

class SearchController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Provided by the app")
    Q_PROPERTY(QString query READ query NOTIFY stateChanged)
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY stateChanged)
    Q_PROPERTY(QString errorMessage READ errorMessage NOTIFY stateChanged)
    Q_PROPERTY(int count READ count NOTIFY stateChanged)

public:
    explicit SearchController(std::shared_ptr<const CatalogService> service, QObject *parent = nullptr);

    std::shared_ptr<const SearchState> state() const { return m_state; }
    QString query() const { return m_state->query; }
    bool isLoading() const { return m_state->isLoading; }
    QString errorMessage() const { return m_state->errorMessage.value_or(QString()); }
    int count() const { return int(m_state->results->size()); }

    // Searches the trimmed text; an empty one returns to the idle state.
    // includeAdult (adult mode as the page sees it) adds the adult results.
    QCoro::Task<> searchAsync(QString text, bool includeAdult);
    Q_INVOKABLE void search(const QString &text, bool includeAdult) { searchAsync(text, includeAdult); }

Q_SIGNALS:
    void stateChanged();

private:
    void publish(SearchState state);

    std::shared_ptr<const CatalogService> m_service;
    std::shared_ptr<const SearchState> m_state;
    core::Epoch m_searches; // only the newest search publishes
};

} // namespace kivo::catalog
