#pragma once

#include "account/StoredSession.h"

#include <QObject>
#include <optional>

namespace kivo::account {
Q_NAMESPACE

enum class AuthStatus { Unknown, Authenticated, Unauthenticated };
Q_ENUM_NS(AuthStatus)

// The viewer's sign-in state. Immutable: every change is a new record.
struct SessionState {
    AuthStatus status = AuthStatus::Unknown;
    std::optional<StoredSession> session;
    bool isLoading = true;
    std::optional<QString> errorMessage;

    bool operator==(const SessionState &) const = default;
};

} // namespace kivo::account
