#pragma once

#include "platform/SecureStorage.h"

namespace kivo::platform {

// SecureStorage over the system keychain (Secret Service on Linux, the
// keychain on macOS) through qtkeychain. Never falls back to plain files.
class KeychainStorage final : public SecureStorage {
public:
    explicit KeychainStorage(QString service = QStringLiteral("tv.kivo.app"));
    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<> write(QString key, QString value) override;
    QCoro::Task<> remove(QString key) override;

private:
    QString m_service;
};

} // namespace kivo::platform
