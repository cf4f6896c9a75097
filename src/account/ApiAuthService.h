#pragma once

#include "account/AuthService.h"
#include "net/ApiClient.h"

#include <memory>

namespace kivo::account {

// Reads a login answer: the user, the access token and the refresh token
// (each also under "tokens"). Throws JsonTypeError when it is not an object
// or a member has the wrong type.
StoredSession readLoginResponse(const net::ApiBody &body);

// The sign-in call over the service client.
class ApiAuthService : public AuthService {
public:
    explicit ApiAuthService(std::shared_ptr<net::ApiClient> api) : m_api(std::move(api)) {}
    QCoro::Task<StoredSession> login(QString deviceId, QString deviceName, QString email, QString password) override;

private:
    std::shared_ptr<net::ApiClient> m_api;
};

} // namespace kivo::account
