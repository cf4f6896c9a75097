#pragma once

// The home feed: titled rows chosen by the service ("/api/v1/home"), and the
// rule that decides which rows and titles the home page may show.

#include "catalog/model/ContentRecords.h"
#include "net/ApiClient.h"

#include <QCoro/QCoroTask>

#include <memory>
#include <vector>

namespace kivo::catalog {

struct HomeSection {
    QString title;
    MediaKind kind = MediaKind::Unknown;
    std::vector<ContentSummary> items; // service order
    bool operator==(const HomeSection &) const = default;
};

class HomeService {
public:
    explicit HomeService(std::shared_ptr<net::ApiClient> api);

    // Authenticated GET "/api/v1/home", read with readHomeSections.
    QCoro::Task<std::vector<HomeSection>> fetchSections() const;

private:
    std::shared_ptr<net::ApiClient> m_api;
};

// The sections of a home response: "sections" (absent or null: none) must be
// an array of objects, each with "title" (default "Untitled"), "contentType"
// (the kind; absent: unknown) and "items" read with the home item reader.
// Sections stay in order, also when empty. A response that is not an object
// has no sections, but text that is not JSON (which the client hands over as
// a string) fails. Type errors throw JsonTypeError.
std::vector<HomeSection> readHomeSections(const net::ApiBody &body);

// A title hidden while adult content is not allowed: adult, or of kind xMovie.
bool isAdultTitle(const ContentSummary &item);

// The titles without the adult ones (isAdult). With `alsoXMovies` the titles
// of kind xMovie go too, as everywhere except the movies and series
// libraries.
std::vector<ContentSummary> withoutAdultTitles(const std::vector<ContentSummary> &items, bool alsoXMovies = true);

// What the home page shows: every section unchanged when adult content is
// allowed; otherwise each section without its adult titles, and sections left
// empty by that dropped.
std::vector<HomeSection> visibleHomeSections(const std::vector<HomeSection> &sections, bool adultAllowed);

} // namespace kivo::catalog
