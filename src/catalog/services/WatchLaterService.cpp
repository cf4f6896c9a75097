/*
 * Reads, extends and shortens the viewer's watch-later list over HTTP. The service methods pass
 * the shared client to free coroutines, whose frames own it and their arguments until the request
 * ends.
 */
#include "catalog/services/WatchLaterService.h"

#include "catalog/model/ContentReaders.h"
#include "catalog/services/ServiceSupport.h"

namespace kivo::catalog {
namespace {

using ApiPtr = std::shared_ptr<net::ApiClient>;

const QString kPath = QStringLiteral("/api/v1/user/watch-later");

QCoro::Task<WatchLaterPage> page(ApiPtr api, int number) {
    net::QueryMap query;
    query.emplace_back(QStringLiteral("page"), number);
    // Must stay the same constant that readWatchLaterPage compares with, or hasMore would be
    // wrong.
    query.emplace_back(QStringLiteral("limit"), pageSize);
    const net::ApiBody body = co_await api->get(kPath, true, std::move(query));
    co_return readWatchLaterPage(body);
}

QCoro::Task<> addTitle(ApiPtr api, QString contentId, QString contentType) {
    Json body = Json::object();
    body["contentId"] = json::fromQString(contentId);
    body["contentType"] = json::fromQString(contentType);
    co_await api->post(kPath, std::move(body), true);
}

QCoro::Task<> removeTitle(ApiPtr api, QString contentId) {
    // The id is encoded before it joins the path; "." or ".." throws here and nothing is deleted.
    const QString path = kPath + u'/' + pathSegment(contentId);
    co_await api->del(path);
}

} // namespace

WatchLaterService::WatchLaterService(std::shared_ptr<net::ApiClient> api) : m_api(std::move(api)) {}

QCoro::Task<WatchLaterPage> WatchLaterService::fetchPage(int number) const { return page(m_api, number); }

QCoro::Task<> WatchLaterService::add(QString contentId, QString contentType) const {
    return addTitle(m_api, std::move(contentId), std::move(contentType));
}

QCoro::Task<> WatchLaterService::remove(QString contentId) const { return removeTitle(m_api, std::move(contentId)); }

WatchLaterPage readWatchLaterPage(const net::ApiBody &body) {
    WatchLaterPage result;
    refuseTextBody(body, "the watch-later list");
    if (!body || !body->is_array())
        return result;
    result.items = readEach(*body, readWatchLaterEntry);
    // Counts entries after reading: 20 kept promise another page, 19 end the list. A list of
    // exactly 40 therefore takes a third, empty page to end.
    result.hasMore = result.items.size() == std::size_t(pageSize);
    return result;
}

} // namespace kivo::catalog
