/*
 * Runs the catalogue's authenticated GET requests and turns their JSON bodies into records. The
 * fetch and search methods only hand the shared client and their arguments to a free coroutine,
 * which prepares the request, awaits the client and passes the body to a reader. Library pages,
 * the live listing and searches go through unwrapping functions that do no I/O and so work on any
 * body given to them. Nothing here catches exceptions, so a failure of the client or a reader
 * reaches whoever awaits the task.
 */
#include "catalog/services/CatalogService.h"

#include "catalog/model/ContentReaders.h"
#include "catalog/services/ServiceSupport.h"

namespace kivo::catalog {

// Two keys built from the same slug differ, because each construction through here takes the next
// counter value: the first gets 1, the second 2. A copy keeps its token and so stays equal to its
// source.
ActorKey::ActorKey(QString actor, bool isAdult) : identifier(std::move(actor)), adult(isAdult) {
    static quint64 next = 0;
    m_token = ++next;
}

namespace {

using ApiPtr = std::shared_ptr<net::ApiClient>;

QString libraryPath(MediaLibraryCategory category) {
    switch (category) {
    case MediaLibraryCategory::Movies:
        return QStringLiteral("/api/v1/movies");
    case MediaLibraryCategory::Series:
        return QStringLiteral("/api/v1/series");
    case MediaLibraryCategory::XMovies:
        return QStringLiteral("/api/v1/x-movies");
    }
    // Reached only by a value that no case above names; it falls back to the movies list.
    return QStringLiteral("/api/v1/movies");
}

// Events read from a value: an array of objects gives them in order, any
// other value none.
std::vector<LiveEvent> eventsFrom(const Json *value) {
    // A null pointer stands for a key that was not found, so callers can pass a lookup result
    // without testing it first.
    if (!value || !value->is_array())
        return {};
    return readEach(*value, readLiveEvent);
}

bool isNonEmptyArray(const Json *value) { return value && value->is_array() && !value->empty(); }

// The coroutines hold their own reference to the client, so a request
// outlives the service object that started it.

QCoro::Task<std::vector<ContentSummary>> libraryRequest(ApiPtr api, MediaLibraryCategory category, int page,
                                                        int limit) {
    net::QueryMap query;
    query.emplace_back(QStringLiteral("page"), page);
    query.emplace_back(QStringLiteral("limit"), limit);
    const net::ApiBody body = co_await api->get(libraryPath(category), true, std::move(query));
    co_return readLibraryPage(body, category);
}

QCoro::Task<std::optional<ContentDetail>> detailRequest(ApiPtr api, ContentKey key) {
    // Decides both the path and the kind handed to the reader. A key of kind Series therefore
    // takes the ordinary content path, and the reader is given Movie.
    const bool adult = key.kind == MediaKind::XMovie;
    // pathSegment throws for "." and "..". As this runs inside the coroutine, the exception is
    // stored in the task and surfaces when it is awaited, before any request was made.
    const QString path =
        (adult ? QStringLiteral("/api/v1/x-content/") : QStringLiteral("/api/v1/content/")) + pathSegment(key.slug);
    const net::ApiBody body = co_await api->get(path, true);
    if (!body || !body->is_object())
        co_return std::nullopt;
    co_return readContentDetail(*body, adult ? MediaKind::XMovie : MediaKind::Movie);
}

QCoro::Task<std::vector<Episode>> episodesRequest(ApiPtr api, SeasonKey key) {
    const QString path = (key.adult ? QStringLiteral("/api/v1/x-seasons/") : QStringLiteral("/api/v1/seasons/")) +
                         pathSegment(key.seasonId) + QStringLiteral("/episodes");
    const net::ApiBody body = co_await api->get(path, true);
    if (!body || !body->is_array())
        co_return std::vector<Episode>{};
    co_return readEach(*body, readEpisode);
}

QCoro::Task<std::optional<ActorProfile>> actorRequest(ApiPtr api, ActorKey key) {
    const QString path = (key.adult ? QStringLiteral("/api/v1/x-actors/") : QStringLiteral("/api/v1/actors/")) +
                         pathSegment(key.identifier);
    const net::ApiBody body = co_await api->get(path, true);
    if (!body || !body->is_object())
        co_return std::nullopt;
    // The reader also gets the slug and the adult flag of the key, since it is told about the
    // request as well as the body.
    co_return readActorProfile(*body, key.identifier, key.adult);
}

QCoro::Task<LiveLineup> lineupRequest(ApiPtr api) {
    const net::ApiBody body = co_await api->get(QStringLiteral("/api/v1/live"), true);
    co_return readLiveLineup(body);
}

QCoro::Task<std::optional<LiveEvent>> eventRequest(ApiPtr api, QString id) {
    const QString path = QStringLiteral("/api/v1/live/") + pathSegment(id);
    const net::ApiBody body = co_await api->get(path, true);
    if (!body || !body->is_object())
        co_return std::nullopt;
    co_return readLiveEvent(*body);
}

// Serves both searches: the path selects the endpoint, while the flag only tells the reader how to
// treat the results.
QCoro::Task<std::vector<ContentSummary>> searchOn(ApiPtr api, QString path, QString query, bool adult) {
    const QString trimmed = query.trimmed();
    // Tested after trimming, so a query of three spaces ends here without a request, while " dune
    // " is sent as "dune".
    if (trimmed.isEmpty())
        co_return std::vector<ContentSummary>{};
    net::QueryMap parameters;
    parameters.emplace_back(QStringLiteral("query"), trimmed);
    const net::ApiBody body = co_await api->get(path, true, std::move(parameters));
    co_return readSearchResults(body, adult);
}

} // namespace

CatalogService::CatalogService(std::shared_ptr<net::ApiClient> api) : m_api(std::move(api)) {}

QCoro::Task<std::vector<ContentSummary>> CatalogService::fetchLibraryPage(MediaLibraryCategory category, int page,
                                                                          int limit) const {
    // A plain function that returns the coroutine's task. Were this member a coroutine itself, its
    // frame would hold `this` and depend on the service staying alive.
    return libraryRequest(m_api, category, page, limit);
}

QCoro::Task<std::optional<ContentDetail>> CatalogService::fetchDetail(ContentKey key) const {
    return detailRequest(m_api, std::move(key));
}

QCoro::Task<std::vector<Episode>> CatalogService::fetchSeasonEpisodes(SeasonKey key) const {
    return episodesRequest(m_api, std::move(key));
}

QCoro::Task<std::optional<ActorProfile>> CatalogService::fetchActor(ActorKey key) const {
    return actorRequest(m_api, std::move(key));
}

QCoro::Task<LiveLineup> CatalogService::fetchLiveLineup() const { return lineupRequest(m_api); }

QCoro::Task<std::optional<LiveEvent>> CatalogService::fetchLiveEvent(QString id) const {
    return eventRequest(m_api, std::move(id));
}

QCoro::Task<std::vector<ContentSummary>> CatalogService::search(QString query) const {
    return searchOn(m_api, QStringLiteral("/api/v1/search/all"), std::move(query), false);
}

QCoro::Task<std::vector<ContentSummary>> CatalogService::searchAdult(QString query) const {
    return searchOn(m_api, QStringLiteral("/api/v1/search/x-all"), std::move(query), true);
}

// --- Unwrapping ------------------------------------------------------------------

std::vector<ContentSummary> readLibraryPage(const net::ApiBody &body, MediaLibraryCategory category) {
    if (!body || !body->is_object())
        return {};
    // Adult movies are listed under "movies" too; only the series list has its own key.
    const char *listKey = category == MediaLibraryCategory::Series ? "series" : "movies";
    const Json *list = json::member(*body, listKey);
    // The fallbacks depend on the key being missing, not on its value: a "movies" entry that is
    // found but is no array ends in an empty list, even if "data" holds one.
    if (!list)
        list = json::member(*body, "data");
    if (!list)
        list = json::member(*body, "items");
    if (!list || !list->is_array())
        return {};
    return readLibraryItems(*list, libraryItemKind(category));
}

LiveLineup readLiveLineup(const net::ApiBody &body) {
    LiveLineup lineup;
    if (!body)
        return lineup;
    if (body->is_array()) {
        lineup.matches = eventsFrom(&*body);
        return lineup;
    }
    if (!body->is_object())
        return lineup;
    const Json *matches = json::member(*body, "matches");
    const Json *channels = json::member(*body, "channels");
    // One non-empty array is enough to settle on this form, and the other list may then be empty.
    // With both empty or missing, the keys below are tried instead.
    if (isNonEmptyArray(matches) || isNonEmptyArray(channels)) {
        lineup.matches = eventsFrom(matches);
        lineup.channels = eventsFrom(channels);
        return lineup;
    }
    for (const char *key : {"items", "streams", "data"}) {
        if (const Json *value = json::member(*body, key)) {
            lineup.matches = eventsFrom(value);
            // The first key found wins whatever it holds: an empty "items" next to a filled "data"
            // gives no matches.
            break;
        }
    }
    return lineup;
}

std::vector<ContentSummary> readSearchResults(const net::ApiBody &body, bool adultSearch) {
    // Must come before the shape check, which would turn a text body into an empty result.
    refuseTextBody(body, "the search results");
    if (!body || !body->is_array())
        return {};
    return readEach(*body, [adultSearch](const Json &item) { return readSearchItem(item, adultSearch); });
}

} // namespace kivo::catalog
