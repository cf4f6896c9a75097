/*
 * Fetches the home feed, turns the response into sections and filters them for viewers who may not
 * see adult titles. Fetching and reading apply no filter: visibleHomeSections does that
 * separately, on a list already read, so the same feed can be filtered again when the permission
 * changes.
 */
#include "catalog/services/HomeService.h"

#include "catalog/model/ContentReaders.h"

namespace kivo::catalog {
namespace {

// A free coroutine that takes the client by value: its frame then keeps the client alive, and the
// request does not depend on the HomeService that started it.
QCoro::Task<std::vector<HomeSection>> sections(std::shared_ptr<net::ApiClient> api) {
    const net::ApiBody body = co_await api->get(QStringLiteral("/api/v1/home"), true);
    co_return readHomeSections(body);
}

HomeSection readSection(const Json &object) {
    HomeSection section;
    section.title = json::optText(object, "title").value_or(untitledTitle());
    section.kind = parseMediaKind(json::optText(object, "contentType"));
    if (const Json *items = json::optObjectArray(object, "items")) {
        // The section's kind must be parsed before its items, because the item reader is given it
        // along with each item.
        const MediaKind kind = section.kind;
        section.items = readEach(*items, [kind](const Json &item) { return readHomeItem(item, kind); });
    }
    return section;
}

} // namespace

HomeService::HomeService(std::shared_ptr<net::ApiClient> api) : m_api(std::move(api)) {}

QCoro::Task<std::vector<HomeSection>> HomeService::fetchSections() const { return sections(m_api); }

std::vector<HomeSection> readHomeSections(const net::ApiBody &body) {
    // The client hands a body that is not JSON over as its text: a broken
    // answer, not an empty feed.
    if (body && body->is_string())
        throw JsonTypeError("the home feed is not JSON");
    // No body, or JSON such as an array or a number, counts as a feed without sections.
    if (!body || !body->is_object())
        return {};
    const Json *list = json::optObjectArray(*body, "sections");
    if (!list)
        return {};
    return readEach(*list, readSection);
}

bool isAdultTitle(const ContentSummary &item) { return item.isAdult || item.kind == MediaKind::XMovie; }

std::vector<ContentSummary> withoutAdultTitles(const std::vector<ContentSummary> &items, bool alsoXMovies) {
    std::vector<ContentSummary> kept;
    kept.reserve(items.size());
    for (const ContentSummary &item : items) {
        // The isAdult flag removes a title whatever alsoXMovies says; the switch only decides
        // about titles marked by their kind alone.
        if (item.isAdult || (alsoXMovies && item.kind == MediaKind::XMovie))
            continue;
        kept.push_back(item);
    }
    return kept;
}

std::vector<HomeSection> visibleHomeSections(const std::vector<HomeSection> &sections, bool adultAllowed) {
    if (adultAllowed)
        return sections;
    std::vector<HomeSection> visible;
    for (const HomeSection &section : sections) {
        auto items = withoutAdultTitles(section.items);
        // A section that arrived without items is dropped here too, although it is kept when adult
        // content is allowed.
        if (!items.empty())
            visible.push_back(HomeSection{section.title, section.kind, std::move(items)});
    }
    return visible;
}

} // namespace kivo::catalog
