/*
 * Signs a viewer in by posting the credentials and device identity as JSON, then turns the answer
 * into a StoredSession. The reading is a separate function that needs no network, and it accepts
 * tokens at the top level or inside a "tokens" object.
 */
#include "account/ApiAuthService.h"

#include <QCoreApplication>

namespace kivo::account {
namespace {

// The text of `key` in `object`, else of `key` inside "tokens", else empty.
QString tokenText(const Json &object, std::string_view key) {
    if (auto direct = json::optText(object, key))
        return *direct;
    if (const Json *tokens = json::optObject(object, "tokens")) {
        if (auto nested = json::optText(*tokens, key))
            return *nested;
    }
    // A missing token is no error here; the caller gets an empty string.
    return {};
}

} // namespace

StoredSession readLoginResponse(const net::ApiBody &body) {
    if (!body || !body->is_object())
        throw JsonTypeError(
            QCoreApplication::translate("AuthService", "The login response is not a JSON object").toStdString());
    const Json &object = *body;
    const Json *user = json::optObject(object, "user");
    StoredSession session;
    // Without a user object the profile is read from an empty one, so the session is still built.
    session.user = UserProfile::fromJson(user ? *user : Json::object());
    session.token = tokenText(object, "token");
    session.refreshToken = tokenText(object, "refreshToken");
    return session;
}

QCoro::Task<StoredSession> ApiAuthService::login(QString deviceId, QString deviceName, QString email,
                                                 QString password) {
    // The copy lives in the coroutine frame, so nothing after the suspension reads a member.
    auto api = m_api;
    Json request = Json::object();
    request["email"] = email.toStdString();
    request["password"] = password.toStdString();
    request["deviceId"] = deviceId.toStdString();
    request["deviceName"] = deviceName.toStdString();
    const auto answer = co_await api->post(QStringLiteral("/api/v1/auth/login"), std::move(request), false);
    co_return readLoginResponse(answer);
}

} // namespace kivo::account
