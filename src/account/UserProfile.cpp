/*
 * Turns the service's user object into a UserProfile and back. The name and avatar may arrive at
 * the top level or inside "profile"; fromJson() merges the two sources into one DisplayProfile,
 * and toJson() writes the merged values to both places. The text variants wrap the same pair
 * through json::parse and json::dump, so the field rules live only in fromJson() and toJson().
 */
#include "account/UserProfile.h"

namespace kivo::account {
namespace {

using json::member;
using json::optText;
using json::textIfText;

// The profile's "displayName"/"avatar" as text (trimmed), strict on type.
std::optional<QString> profileText(const Json &profile, std::string_view key) {
    auto value = optText(profile, key);
    if (value)
        return value->trimmed();
    return std::nullopt;
}

} // namespace

bool UserProfile::isPremium() const {
    return subscription && subscription->status.toLower() == QLatin1String("premium");
}

UserProfile UserProfile::fromJson(const Json &object) {
    if (!object.is_object())
        json::typeError("user", "an object", object);

    const Json *profileObject = json::optObject(object, "profile");
    // An absent profile becomes an empty object, so the lookups below need no null check.
    const Json profile = profileObject ? *profileObject : Json::object();

    UserProfile user;

    // Display name: the profile's own unless it is empty, then the top-level one.
    // An empty top-level "displayName" gives way to "name".
    QString topName = textIfText(object, "displayName").value_or(QString()).trimmed();
    // Trimming comes before this test, so a "displayName" of blanks gives way to "name" just as an
    // empty one does.
    if (topName.isEmpty())
        topName = textIfText(object, "name").value_or(QString()).trimmed();
    const auto profileName = profileText(profile, "displayName");
    user.profile.displayName = profileName.value_or(QString());
    // With "  " in the profile and "Ann" at the top level the result is "Ann"; with "Bo" in the
    // profile, "Bo" stays.
    if (user.profile.displayName.isEmpty() && !topName.isEmpty())
        user.profile.displayName = topName;

    // Avatar: the profile's own unless missing or blank, then the top-level one.
    std::optional<QString> topAvatar = textIfText(object, "avatar");
    // Only a missing "avatar" leads to "profilePicture"; an empty one is still a value and ends
    // the search.
    if (!topAvatar)
        topAvatar = textIfText(object, "profilePicture");
    const QString topAvatarTrimmed = topAvatar.value_or(QString()).trimmed();
    user.profile.avatar = profileText(profile, "avatar");
    if ((!user.profile.avatar || user.profile.avatar->isEmpty()) && !topAvatarTrimmed.isEmpty())
        user.profile.avatar = topAvatarTrimmed;

    // An explicit count wins over the list: "deviceCount" 3 beside five devices gives 3, the list
    // alone gives 5, and neither leaves 0.
    if (const auto count = json::optTruncatedInteger(object, "deviceCount")) {
        user.deviceCount = *count;
    } else if (const Json *devices = member(object, "devices"); devices && devices->is_array()) {
        user.deviceCount = qint64(devices->size());
    }

    // The first key that yields text decides, in this order; with none of them the id stays empty.
    for (const char *key : {"_id", "id", "userId"}) {
        if (auto id = textIfText(object, key)) {
            user.id = *id;
            break;
        }
    }

    user.email = optText(object, "email").value_or(QString());
    user.role = optText(object, "role").value_or(QStringLiteral("user"));

    if (const Json *sub = json::optObject(object, "subscription")) {
        Subscription s;
        s.status = optText(*sub, "status").value_or(QStringLiteral("free"));
        if (auto expires = optText(*sub, "expiresAt"))
            s.expiresAt = parseIsoDateTime(*expires);
        user.subscription = s;
    }
    return user;
}

UserProfile UserProfile::fromJsonText(const QString &text) {
    const auto parsed = json::parse(text);
    // Broken syntax is raised as the same exception type as a wrong member type, so callers handle
    // a single kind of failure.
    if (!parsed)
        throw JsonTypeError("The user record is not valid JSON");
    return fromJson(*parsed);
}

// The id is written under both "_id" and "id". An absent avatar, expiry or subscription becomes an
// explicit null, so the keys are present in every record.
Json UserProfile::toJson() const {
    const auto text = [](const QString &s) { return json::fromQString(s); };
    const auto optional = [&](const std::optional<QString> &s) -> Json { return s ? Json(text(*s)) : Json(nullptr); };
    Json out = Json::object();
    out["_id"] = text(id);
    out["id"] = text(id);
    out["email"] = text(email);
    out["role"] = text(role);
    Json p = Json::object();
    p["displayName"] = text(profile.displayName);
    p["avatar"] = optional(profile.avatar);
    out["profile"] = p;
    if (subscription) {
        Json s = Json::object();
        s["status"] = text(subscription->status);
        s["expiresAt"] =
            subscription->expiresAt ? Json(text(formatIsoDateTime(*subscription->expiresAt))) : Json(nullptr);
        out["subscription"] = s;
    } else {
        out["subscription"] = nullptr;
    }
    out["deviceCount"] = deviceCount;
    out["displayName"] = text(profile.displayName);
    out["avatar"] = optional(profile.avatar);
    return out;
}

QString UserProfile::toJsonText() const { return json::dump(toJson()); }

} // namespace kivo::account
