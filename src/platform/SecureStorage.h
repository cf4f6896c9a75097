#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <optional>

namespace kivo::platform {

// Secure key-value storage (the system keychain). Every call is asynchronous;
// failures are raised as PlatformError.
class SecureStorage {
public:
    virtual ~SecureStorage() = default;
    virtual QCoro::Task<std::optional<QString>> read(QString key) = 0;
    virtual QCoro::Task<> write(QString key, QString value) = 0;
    virtual QCoro::Task<> remove(QString key) = 0;
};

} // namespace kivo::platform
