#pragma once

// The bootstrap document and the update policy it announces.
//
// GET "/api/v1/bootstrap" (signed, not authenticated) answers
// {"settings": {"version": {...}}}. The version object is read with the
// platform key set ("windowsVersionCode", "windowsForceUpdate",
// "windowsVersionName") and, only when that set gives no version code, the
// generic set ("versionCode", "isForceUpdate", "versionName"); a set is used
// as a whole. An announced code above the client's own version code is an
// update: forced when the set's force flag is true, optional otherwise.

#include "core/Json.h"
#include "net/ApiException.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <memory>
#include <optional>

namespace kivo::net {

class ApiClient;

enum class AppUpdateType { None, Optional, Forced };

struct BootstrapConfig {
    AppUpdateType updateType = AppUpdateType::None;
    qint64 latestVersionCode = 0; // 0 when nothing usable was announced
    std::optional<QString> latestVersionName;

    static BootstrapConfig noUpdate() { return {}; }
    bool operator==(const BootstrapConfig &) const = default;
};

// Reads a bootstrap response body against the client's own version code.
// Never throws: any other shape gives noUpdate().
BootstrapConfig readBootstrapConfig(const ApiBody &body, qint64 ownVersionCode);

// The value rules of the version object's members.
std::optional<qint64> readVersionCode(const Json *value);
std::optional<bool> readForceFlag(const Json *value);
std::optional<QString> readVersionName(const Json *value);

class BootstrapService {
public:
    explicit BootstrapService(std::shared_ptr<ApiClient> api, qint64 ownVersionCode);
    // With the build's version code.
    explicit BootstrapService(std::shared_ptr<ApiClient> api);

    // Never fails: every error (network, time-out, ApiException,
    // configuration) gives noUpdate().
    QCoro::Task<BootstrapConfig> fetch();

private:
    std::shared_ptr<ApiClient> m_api;
    qint64 m_ownVersionCode;
};

} // namespace kivo::net
