#pragma once

// CatalogService: the title catalogue (library pages, details, season
// episodes, actors), the live listing and single live events, and search.
// Every call is an authenticated GET through the one ApiClient; envelopes are
// unwrapped here and every object is handed to the readers of
// catalog/model/ContentReaders.h. Failures of the client (ApiException,
// time-outs, network errors) and format errors of the readers (JsonTypeError)
// propagate unchanged. A response of an unexpected shape is not a failure: it
// gives an empty list or no record.

#include "catalog/model/ContentRecords.h"
#include "catalog/services/CatalogKeys.h"
#include "net/ApiClient.h"

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>
#include <vector>

namespace kivo::catalog {

// The live listing: matches and 24/7 channels, each in service order.
struct LiveLineup {
    std::vector<LiveEvent> matches;
    std::vector<LiveEvent> channels;
    bool operator==(const LiveLineup &) const = default;
};

class CatalogService {
public:
    explicit CatalogService(std::shared_ptr<net::ApiClient> api);

    // "/api/v1/movies", "/api/v1/series" or "/api/v1/x-movies" with "page"
    // and "limit".
    QCoro::Task<std::vector<ContentSummary>> fetchLibraryPage(MediaLibraryCategory category, int page, int limit) const;
    // "/api/v1/x-content/<slug>" for xMovie, else "/api/v1/content/<slug>".
    QCoro::Task<std::optional<ContentDetail>> fetchDetail(ContentKey key) const;
    // "/api/v1/x-seasons/<id>/episodes" when adult, else "/api/v1/seasons/...".
    QCoro::Task<std::vector<Episode>> fetchSeasonEpisodes(SeasonKey key) const;
    // "/api/v1/x-actors/<slug>" when adult, else "/api/v1/actors/<slug>".
    QCoro::Task<std::optional<ActorProfile>> fetchActor(ActorKey key) const;

    // "/api/v1/live".
    QCoro::Task<LiveLineup> fetchLiveLineup() const;
    // "/api/v1/live/<id>".
    QCoro::Task<std::optional<LiveEvent>> fetchLiveEvent(QString id) const;

    // "/api/v1/search/all" with "query" = the trimmed text; an empty trimmed
    // text gives no results without a request. Results without slug are left
    // out.
    QCoro::Task<std::vector<ContentSummary>> search(QString query) const;
    // The same over "/api/v1/search/x-all": kind xMovie unless a series, and
    // every result adult.
    QCoro::Task<std::vector<ContentSummary>> searchAdult(QString query) const;

    // The client, for the stream exchange that shares this service's client.
    const std::shared_ptr<net::ApiClient> &api() const { return m_api; }

private:
    std::shared_ptr<net::ApiClient> m_api;
};

// --- Response unwrapping, without I/O ----------------------------------------

// A library page: the list under "movies" ("series" for the series list),
// else "data", else "items"; a value that is not an array (or a response that
// is not an object) gives no items.
std::vector<ContentSummary> readLibraryPage(const net::ApiBody &body, MediaLibraryCategory category);

// The live listing: an object with a non-empty "matches" or "channels" array
// gives both; otherwise the first present of "items", "streams", "data" gives
// the matches; a bare array gives the matches; anything else nothing.
LiveLineup readLiveLineup(const net::ApiBody &body);

// A search response: an array of results read with the search item reader.
std::vector<ContentSummary> readSearchResults(const net::ApiBody &body, bool adultSearch);

} // namespace kivo::catalog
