#pragma once

#include "core/Scope.h"
#include "net/Bootstrap.h"
#include "platform/BrowserLauncher.h"
#include "ui/SnackBar.h"

#include <QObject>
#include <QUrl>
#include <memory>

namespace kivo::app {

// "latestVersionName" when announced, else the version code in decimal.
QString versionLabel(const net::BootstrapConfig &config);

// The update gate: reacts to the bootstrap document with the optional
// update prompt (the app's snack bar for 10 s, with "UPDATE") or the
// forced-update dialog, each at most once per process. The app makes it
// once the device gate has passed, so the bootstrap request runs beside the
// session's restore.
class UpdateGateController : public QObject {
    Q_OBJECT
public:
    UpdateGateController(core::Scope *scope, ui::SnackBar *snackBar, std::shared_ptr<platform::BrowserLauncher> browser,
                         QUrl website, QObject *parent = nullptr);

    bool optionalShown() const { return m_optionalShown; }
    bool forcedShown() const { return m_forcedShown; }
    bool forcedVisible() const { return m_forcedVisible; }
    QString forcedText() const { return m_forcedText; }

    // Reacts to one bootstrap value (exposed for tests).
    void react(const net::BootstrapConfig &config);
    // Opens the website; a snack bar tells when the system refused.
    void openUpdate();

Q_SIGNALS:
    void forcedChanged();

private:
    QCoro::Task<> openUpdateAsync();

    core::Scope *m_scope;
    ui::SnackBar *m_snackBar;
    std::shared_ptr<platform::BrowserLauncher> m_browser;
    QUrl m_website;
    bool m_optionalShown = false;
    bool m_forcedShown = false;
    bool m_forcedVisible = false;
    QString m_forcedText;
    core::Subscription m_watch;
};

} // namespace kivo::app
