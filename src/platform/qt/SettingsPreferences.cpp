#include "platform/qt/SettingsPreferences.h"

#include "platform/PlatformError.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace kivo::platform {
namespace {

// The file holds the encrypted session mirror: only its owner may read it.
constexpr QFile::Permissions kOwnerOnlyFolder = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
constexpr QFile::Permissions kOwnerOnlyFile = QFile::ReadOwner | QFile::WriteOwner;

// Creates the folder and each missing folder above it, owner-only. Folders
// that exist already are left as they are.
bool makeOwnerOnlyFolder(const QString &path) {
    const QFileInfo info(path);
    if (info.exists())
        return info.isDir();
    if (!makeOwnerOnlyFolder(info.absolutePath()))
        return false;
    return QDir().mkdir(path, kOwnerOnlyFolder) || QFileInfo(path).isDir();
}

// Creates the file owner-only, or tightens one left with wider bits. QSettings
// rewrites it through QSaveFile, which keeps the bits of the file it replaces.
bool makeOwnerOnlyFile(const QString &path) {
    QFile file(path);
    if (!file.exists() && !file.open(QIODevice::WriteOnly | QIODevice::NewOnly, kOwnerOnlyFile) && !file.exists())
        return false;
    file.close();
    return file.setPermissions(kOwnerOnlyFile);
}

} // namespace

SettingsPreferences::SettingsPreferences(QString path) : m_path(std::move(path)) {
    if (m_path.isEmpty()) {
        m_path =
            QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation) + QStringLiteral("/preferences.ini");
    }
}

QCoro::Task<QVariantMap> SettingsPreferences::open() {
    const QFileInfo info(m_path);
    if (!makeOwnerOnlyFolder(info.absolutePath()))
        throw PlatformError(QCoreApplication::translate("Preferences", "Cannot create the preference folder"));
    if (!makeOwnerOnlyFile(m_path))
        throw PlatformError(QCoreApplication::translate("Preferences", "Cannot protect the preference file"));
    auto settings = std::make_unique<QSettings>(m_path, QSettings::IniFormat);
    if (settings->status() != QSettings::NoError)
        throw PlatformError(QCoreApplication::translate("Preferences", "Cannot read the preference file"));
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
        throw PlatformError(QCoreApplication::translate("Preferences", "Cannot write the preference file"));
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
