#include "net/Bootstrap.h"
#include "core/Log.h"

#include "core/AsyncValue.h"
#include "net/ApiClient.h"
#include "net/Log.h"

#include <kivo/BuildConfig.h>

#include <cmath>
#include <limits>

namespace kivo::net {
namespace {

struct KeySet {
    const char *code;
    const char *force;
    const char *name;
};

constexpr KeySet kPlatformKeys{"windowsVersionCode", "windowsForceUpdate", "windowsVersionName"};
constexpr KeySet kGenericKeys{"versionCode", "isForceUpdate", "versionName"};

const Json *memberOf(const Json &object, const char *key) {
    const auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

} // namespace

std::optional<qint64> readVersionCode(const Json *value) {
    if (!value)
        return std::nullopt;
    if (value->is_number_integer()) {
        // Unsigned values above the qint64 range are clamped before the cast, since they would
        // otherwise turn negative and look older than the running version.
        if (value->is_number_unsigned()) {
            const auto u = value->get<std::uint64_t>();
            return qint64(std::min<std::uint64_t>(u, std::numeric_limits<qint64>::max()));
        }
        return value->get<std::int64_t>();
    }
    if (value->is_number_float()) {
        // Fractions are cut toward zero, so 12.9 gives 12. NaN and infinity are refused, and the
        // limits just inside the qint64 range keep the final cast defined.
        const double d = std::trunc(value->get<double>());
        if (!std::isfinite(d))
            return std::nullopt;
        if (d >= 9.2e18)
            return std::numeric_limits<qint64>::max();
        if (d <= -9.2e18)
            return std::numeric_limits<qint64>::min();
        return qint64(d);
    }
    if (value->is_string()) {
        bool ok = false;
        // Surrounding spaces are accepted, but the rest must be a whole decimal number: " 42 "
        // gives 42, while "1.5" or an out-of-range text gives nullopt instead of a clamped value.
        const qint64 code = json::toQString(value->get_ref<const std::string &>()).trimmed().toLongLong(&ok, 10);
        if (ok)
            return code;
    }
    return std::nullopt;
}

std::optional<bool> readForceFlag(const Json *value) {
    if (!value)
        return std::nullopt;
    if (value->is_boolean())
        return value->get<bool>();
    if (value->is_string()) {
        const QString text = json::toQString(value->get_ref<const std::string &>()).toLower();
        if (text == QLatin1String("true") || text == QLatin1String("1"))
            return true;
        if (text == QLatin1String("false") || text == QLatin1String("0"))
            return false;
        return std::nullopt;
    }
    if (value->is_number())
        return value->get<double>() != 0.0;
    return std::nullopt;
}

std::optional<QString> readVersionName(const Json *value) {
    if (!value || !value->is_string())
        return std::nullopt;
    const QString name = json::toQString(value->get_ref<const std::string &>()).trimmed();
    if (name.isEmpty())
        return std::nullopt;
    return name;
}

BootstrapConfig readBootstrapConfig(const ApiBody &body, qint64 ownVersionCode) {
    if (!body || !body->is_object())
        return BootstrapConfig::noUpdate();
    const Json *settings = memberOf(*body, "settings");
    if (!settings || !settings->is_object())
        return BootstrapConfig::noUpdate();
    const Json *version = memberOf(*settings, "version");
    if (!version || !version->is_object())
        return BootstrapConfig::noUpdate();

    for (const KeySet &keys : {kPlatformKeys, kGenericKeys}) {
        const auto code = readVersionCode(memberOf(*version, keys.code));
        if (!code)
            continue;
        // A readable code settles the matter even when it is not newer: with own code 50,
        // windowsVersionCode 50 and versionCode 60, the result is noUpdate() and the generic set
        // is not consulted.
        if (*code <= ownVersionCode)
            return BootstrapConfig::noUpdate();
        // A missing or unreadable flag makes the update optional.
        const bool forced = readForceFlag(memberOf(*version, keys.force)).value_or(false);
        return BootstrapConfig{forced ? AppUpdateType::Forced : AppUpdateType::Optional, *code,
                               readVersionName(memberOf(*version, keys.name))};
    }
    return BootstrapConfig::noUpdate();
}

BootstrapService::BootstrapService(std::shared_ptr<ApiClient> api, qint64 ownVersionCode)
    : m_api(std::move(api)), m_ownVersionCode(ownVersionCode) {}

BootstrapService::BootstrapService(std::shared_ptr<ApiClient> api)
    : BootstrapService(std::move(api), build::appVersionCode) {}

QCoro::Task<BootstrapConfig> BootstrapService::fetch() {
    auto api = m_api;
    const qint64 own = m_ownVersionCode;
    try {
        const ApiBody body = co_await api->get(QStringLiteral("/api/v1/bootstrap"));
        co_return readBootstrapConfig(body, own);
    } catch (...) {
        qCWarning(lcNet) << "Bootstrap failed; no update is announced:" << core::loggable(std::current_exception());
        co_return BootstrapConfig::noUpdate();
    }
}

} // namespace kivo::net
