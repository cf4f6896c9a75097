#pragma once

#include "platform/PreferenceBackend.h"

#include <QObject>
#include <exception>
#include <memory>
#include <optional>

namespace kivo::account {

// The plain preference store: opened once on first use, all entries kept in
// memory, every write passed through to the backend. Concurrent first calls
// share one opening; a failed opening is reported to its callers and retried
// by the next call.
class PreferenceStore : public QObject {
    Q_OBJECT
public:
    explicit PreferenceStore(std::shared_ptr<platform::PreferenceBackend> backend, QObject *parent = nullptr);

    QCoro::Task<std::optional<QString>> getString(QString key);
    QCoro::Task<std::optional<bool>> getBool(QString key);
    QCoro::Task<> setString(QString key, QString value);
    QCoro::Task<> setBool(QString key, bool value);
    QCoro::Task<> remove(QString key);

Q_SIGNALS:
    void openingFinished();

private:
    QCoro::Task<> ensureOpen();
    QCoro::Task<> set(QString key, QVariant value);

    std::shared_ptr<platform::PreferenceBackend> m_backend;
    std::optional<QVariantMap> m_entries;
    bool m_opening = false;
    std::exception_ptr m_openError;
};

} // namespace kivo::account
