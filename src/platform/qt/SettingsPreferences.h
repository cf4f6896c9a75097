#pragma once

#include "platform/PreferenceBackend.h"

#include <QSettings>
#include <memory>

namespace kivo::platform {

// PreferenceBackend over a QSettings file in the app's configuration folder.
// The file is owner-only (it holds the encrypted session mirror), and so are
// the folders created for it.
class SettingsPreferences final : public PreferenceBackend {
public:
    // An empty path means "<config folder>/preferences.ini".
    explicit SettingsPreferences(QString path = {});
    QCoro::Task<QVariantMap> open() override;
    QCoro::Task<> setValue(QString key, QVariant value) override;
    QCoro::Task<> remove(QString key) override;

    QString path() const { return m_path; }

private:
    void commit();
    QString m_path;
    std::unique_ptr<QSettings> m_settings;
};

} // namespace kivo::platform
