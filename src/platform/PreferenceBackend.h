#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <QVariant>
#include <QVariantMap>

namespace kivo::platform {

// A plain persistent preference file. open() loads every entry; the store in
// front of it keeps them in memory. Failures are raised as PlatformError.
class PreferenceBackend {
public:
    virtual ~PreferenceBackend() = default;
    virtual QCoro::Task<QVariantMap> open() = 0;
    virtual QCoro::Task<> setValue(QString key, QVariant value) = 0;
    virtual QCoro::Task<> remove(QString key) = 0;
};

} // namespace kivo::platform
