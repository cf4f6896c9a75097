#pragma once

#include "core/Json.h"

#include <QDateTime>
#include <QString>
#include <optional>

namespace kivo::account {

struct DisplayProfile {
    QString displayName;           // trimmed, empty when missing
    std::optional<QString> avatar; // trimmed, or absent
    bool operator==(const DisplayProfile &) const = default;
};

struct Subscription {
    QString status = QStringLiteral("free");
    std::optional<QDateTime> expiresAt;
    bool operator==(const Subscription &) const = default;
};

// The signed-in user as the service describes it. Immutable value.
struct UserProfile {
    QString id;
    QString email;
    QString role = QStringLiteral("user");
    DisplayProfile profile;
    std::optional<Subscription> subscription;
    qint64 deviceCount = 0;

    // Premium when a subscription is present and its status, lower-cased, is "premium".
    bool isPremium() const;

    // Decodes a user object; throws JsonTypeError on a member of the wrong type.
    static UserProfile fromJson(const Json &object);
    // Decodes user JSON text; throws JsonTypeError also when it is not an object.
    static UserProfile fromJsonText(const QString &text);
    Json toJson() const;
    QString toJsonText() const;

    bool operator==(const UserProfile &) const = default;
};

} // namespace kivo::account
