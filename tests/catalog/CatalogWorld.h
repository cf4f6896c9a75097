#pragma once

// A root scope for catalogue tests: fake platform adapters, an ApiClient over
// the in-memory transport that answers by path, and a session the test signs
// in and out.

#include "account/AccountProviders.h"
#include "account/ServiceProviders.h"
#include "core/Json.h"
#include "core/Notifier.h"
#include "core/Scope.h"
#include "net/ApiClient.h"
#include "net/support/MemoryTransport.h"
#include "support/FakePlatform.h"

#include <QMap>
#include <QTest>
#include <QUrl>
#include <QUrlQuery>

#include <chrono>
#include <functional>
#include <memory>

namespace kivo::test {

using Responder = std::function<net::HttpResponse(const net::HttpRequest &)>;

inline net::HttpResponse jsonResponse(const Json &body, int status = 200) {
    return net::HttpResponse{status, QByteArray::fromStdString(body.dump()), "application/json"};
}

// The request's path exactly as sent (percent-encoding kept).
inline QString sentPath(const net::HttpRequest &request) { return request.url.path(QUrl::FullyEncoded); }

// An ApiClient over the transport; pins count as fresh, so requests go out alone.
inline std::shared_ptr<net::ApiClient> clientOver(std::shared_ptr<MemoryTransport> transport) {
    using namespace std::chrono;
    net::ApiSettings settings = net::ApiSettings::fromBuild();
    settings.baseUrl = QStringLiteral("https://api.kivo.test");
    settings.clientSecret = QStringLiteral("secret");
    auto pins = std::make_shared<net::PinSet>();
    pins->replace({}, {}, duration_cast<microseconds>(system_clock::now().time_since_epoch()));
    return std::make_shared<net::ApiClient>(nullptr, settings,
                                            net::ApiOptions{std::move(transport), pins, {}, seconds(25)});
}

// A session whose state the test sets.
class TestSession : public account::SessionController {
public:
    using SessionController::SessionController;
    void signIn(bool premium = false) {
        account::UserProfile user;
        user.id = QStringLiteral("u1");
        if (premium)
            user.subscription = account::Subscription{QStringLiteral("premium"), std::nullopt};
        setState(account::SessionState{account::AuthStatus::Authenticated,
                                       account::StoredSession{QStringLiteral("token"), QString(), user}, false,
                                       std::nullopt});
    }
    void signOut() {
        setState(account::SessionState{account::AuthStatus::Unauthenticated, std::nullopt, false, std::nullopt});
    }
};

// Library, search or watch-later items: {"_id": prefix+i, "title", "slug"}.
inline Json titles(int count, int first = 1, const std::string &prefix = "m") {
    Json items = Json::array();
    for (int i = first; i < first + count; ++i) {
        const std::string id = prefix + std::to_string(i);
        items.push_back(Json{{"_id", id}, {"title", "Title " + id}, {"slug", "slug-" + id}});
    }
    return items;
}

struct CatalogWorld {
    FakePlatform fakes;
    std::shared_ptr<MemoryTransport> transport = std::make_shared<MemoryTransport>();
    std::unique_ptr<core::Scope> scope;
    std::shared_ptr<TestSession> session;
    // Answers by exact sent path; anything else is a 404.
    QMap<QString, Responder> routes;

    CatalogWorld() {
        scope = std::make_unique<test::TestScope>(fakes.platform());
        auto client = clientOver(transport);
        scope->overrideWith<std::shared_ptr<net::ApiClient>>(account::apiClientProvider,
                                                             [client](core::Ref &) { return client; });
        scope->overrideWith<std::shared_ptr<account::SessionController>>(
            account::sessionProvider, [this](core::Ref &ref) {
                session = std::make_shared<TestSession>(ref.watch(account::secureStoreProvider), nullptr, nullptr);
                return std::static_pointer_cast<account::SessionController>(core::notifying(ref, session));
            });
        transport->respond = [this](const net::HttpRequest &request) {
            const auto route = routes.find(sentPath(request));
            if (route == routes.end())
                return jsonResponse(Json{{"message", "Not found"}}, 404);
            return (*route)(request);
        };
    }

    void route(const QString &path, Json body, int status = 200) {
        routes[path] = [body, status](const net::HttpRequest &) { return jsonResponse(body, status); };
    }
    void route(const QString &path, Responder responder) { routes[path] = std::move(responder); }

    // Creates the session and waits for its restore to end, then signs in.
    void signIn(bool premium = false) {
        scope->read(account::sessionProvider);
        QTRY_VERIFY(!session->state()->isLoading);
        session->signIn(premium);
    }

    int requestsTo(const QString &path) const { return int(transport->requestsTo(path).size()); }
};

// The "query" parameter of a search request, decoded.
inline QString searchQueryOf(const net::HttpRequest &request) {
    return QUrlQuery(request.url).queryItemValue(QStringLiteral("query"), QUrl::FullyDecoded);
}

// Search results named after the query's words: "a b" finds the titles a
// and b (each word is the id, title and slug).
inline net::HttpResponse wordsFound(const net::HttpRequest &request) {
    Json results = Json::array();
    for (const QString &word : searchQueryOf(request).split(u' ')) {
        const std::string w = word.toStdString();
        results.push_back(Json{{"_id", w}, {"title", w}, {"slug", w}});
    }
    return jsonResponse(results);
}

// The "page" query parameter of a request, 0 when absent.
inline int pageOf(const net::HttpRequest &request) {
    return QUrlQuery(request.url).queryItemValue(QStringLiteral("page")).toInt();
}

} // namespace kivo::test
