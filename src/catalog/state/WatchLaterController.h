#pragma once

// The client's copy of the viewer's watch-later list: pages loaded so far,
// titles being added or removed (pendingIds), and the last failure.
//
// The list changes only after the service confirmed. A reset (sign-out)
// returns to the initial state; requests started before it still complete
// (add and remove report their outcome) but publish nothing, so a list of
// the previous viewer never reappears.

#include "catalog/model/ContentRecords.h"
#include "catalog/state/CatalogPager.h"

#include "core/LiveGuard.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QSet>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>

namespace kivo::catalog {

class WatchLaterService;

struct WatchLaterState {
    SummaryList items = emptySummaryList(); // newest additions first, then service order
    bool isLoading = false;
    bool isLoadingMore = false;
    bool hasMore = true;
    std::optional<QString> errorMessage;
    bool moreFailed = false;  // the last further page failed (errorMessage says why)
    QSet<QString> pendingIds; // ids with an add or remove in flight
};

class WatchLaterController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Provided by the app")
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY stateChanged)
    Q_PROPERTY(bool isLoadingMore READ isLoadingMore NOTIFY stateChanged)
    Q_PROPERTY(bool hasMore READ hasMore NOTIFY stateChanged)
    Q_PROPERTY(QString errorMessage READ errorMessage NOTIFY stateChanged)
    Q_PROPERTY(int count READ count NOTIFY stateChanged)

public:
    // Does not load; the provider starts the first load.
    explicit WatchLaterController(std::shared_ptr<const WatchLaterService> service, QObject *parent = nullptr);

    std::shared_ptr<const WatchLaterState> state() const { return m_state; }
    int page() const { return m_page; }

    bool isLoading() const { return m_state->isLoading; }
    bool isLoadingMore() const { return m_state->isLoadingMore; }
    bool hasMore() const { return m_state->hasMore; }
    QString errorMessage() const { return m_state->errorMessage.value_or(QString()); }
    int count() const { return int(m_state->items->size()); }

    // Saved: an entry with this id is listed. Pending: an add or remove runs.
    Q_INVOKABLE bool isSaved(const QString &id) const;
    Q_INVOKABLE bool isPending(const QString &id) const;

    // The first page, replacing the list (no guard: the page disables its
    // refresh while loading).
    QCoro::Task<> loadAsync();
    // The next page, when nothing loads, more may exist and items are listed.
    QCoro::Task<> loadMoreAsync();
    Q_INVOKABLE void load() { loadAsync(); }
    Q_INVOKABLE void loadMore() { loadMoreAsync(); }

    // Saves a film (kind movie or xMovie); true when the service confirmed.
    QCoro::Task<bool> add(ContentDetail detail);
    // Removes every entry with the id; true when the service confirmed.
    QCoro::Task<bool> remove(QString id);

    // Back to the initial state (sign-out).
    void reset();

Q_SIGNALS:
    void stateChanged();

private:
    void publish(WatchLaterState state);
    // An add or remove: the id pending while the request runs, then the
    // change applied or the failure shown. True when the request succeeded.
    QCoro::Task<bool> change(QString id, std::function<QCoro::Task<>()> request,
                             std::function<void(WatchLaterState &)> apply);

    std::shared_ptr<const WatchLaterService> m_service;
    std::shared_ptr<const WatchLaterState> m_state;
    int m_page = 0;
    core::Epoch m_sessions; // advanced by reset(): older requests publish nothing
};

} // namespace kivo::catalog
