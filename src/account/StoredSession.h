#pragma once

#include "account/UserProfile.h"

namespace kivo::account {

struct StoredSession {
    QString token;
    QString refreshToken; // may be empty
    UserProfile user;
    bool operator==(const StoredSession &) const = default;
};

} // namespace kivo::account
