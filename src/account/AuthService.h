#pragma once

#include "account/StoredSession.h"

#include <QCoro/QCoroTask>

namespace kivo::account {

// The sign-in call: POST "/api/v1/auth/login". Raises the service client's
// error for refusals and transport failures, JsonTypeError for a malformed
// answer.
class AuthService {
public:
    virtual ~AuthService() = default;
    virtual QCoro::Task<StoredSession> login(QString deviceId, QString deviceName, QString email, QString password) = 0;
};

} // namespace kivo::account
