#include "platform/qt/SettingsPreferences.h"

#include "platform/PlatformError.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace kivo::platform {

SettingsPreferences::SettingsPreferences(QString path) : m_path(std::move(path)) {
    if (m_path.isEmpty()) {
        m_path = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation)
                 + QStringLiteral("/preferences.ini");
    }
}

QCoro::Task<QVariantMap> SettingsPreferences::open() {
    const QFileInfo info(m_path);
    if (!QDir().mkpath(info.absolutePath()))
        throw PlatformError(QStringLiteral("Cannot create the preference folder"));
    auto settings = std::make_unique<QSettings>(m_path, QSettings::IniFormat);
    if (settings->status() != QSettings::NoError)
        throw PlatformError(QStringLiteral("Cannot read the preference file"));
    QVariantMap entries;
    const auto keys = settings->allKeys();
    for (const auto &key : keys)
        entries.insert(key, settings->value(key));
    m_settings = std::move(settings);
    co_return entries;
}

void SettingsPreferences::commit() {
    m_settings->sync();
    if (m_settings->status() != QSettings::NoError)
        throw PlatformError(QStringLiteral("Cannot write the preference file"));
}

QCoro::Task<> SettingsPreferences::setValue(QString key, QVariant value) {
    if (!m_settings)
        co_await open();
    m_settings->setValue(key, value);
    commit();
}

QCoro::Task<> SettingsPreferences::remove(QString key) {
    if (!m_settings)
        co_await open();
    m_settings->remove(key);
    commit();
}

} // namespace kivo::platform
