#pragma once

// The viewer's watch-later list on the service ("/api/v1/user/watch-later").

#include "catalog/model/ContentRecords.h"
#include "net/ApiClient.h"

#include <QCoro/QCoroTask>

#include <memory>
#include <vector>

namespace kivo::catalog {

struct WatchLaterPage {
    std::vector<ContentSummary> items;
    bool hasMore = false; // the page kept exactly a full page of items
    bool operator==(const WatchLaterPage &) const = default;
};

class WatchLaterService {
public:
    explicit WatchLaterService(std::shared_ptr<net::ApiClient> api);

    // GET with "page" (from 1) and "limit" 20.
    QCoro::Task<WatchLaterPage> fetchPage(int page) const;
    // POST {"contentId", "contentType"}; contentType "Movie" or "XMovie".
    QCoro::Task<> add(QString contentId, QString contentType) const;
    // DELETE ".../watch-later/<id>".
    QCoro::Task<> remove(QString contentId) const;

private:
    std::shared_ptr<net::ApiClient> m_api;
};

// A list page: an array of entries read with the watch-later entry reader,
// dropped entries left out; anything else is an empty last page.
WatchLaterPage readWatchLaterPage(const net::ApiBody &body);

} // namespace kivo::catalog
