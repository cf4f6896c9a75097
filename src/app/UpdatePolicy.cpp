/*
 * Watches the bootstrap document and turns its update type into a snack bar prompt or the state of
 * the forced dialog. The constructor and the watch share one reader, which passes a loaded value
 * to react(). react() marks the prompt as shown at once but leaves the display to the event loop.
 * The prompt's button leads to openUpdate(), which opens the website in a coroutine.
 */
#include "app/UpdatePolicy.h"
#include "core/Log.h"

#include "account/ServiceProviders.h"
#include "app/Log.h"
#include "core/AsyncValue.h"
#include "core/LiveGuard.h"

#include <QTimer>

namespace kivo::app {

QString versionLabel(const net::BootstrapConfig &config) {
    // A name of only spaces counts as absent, so code 42 would give "42".
    if (config.latestVersionName && !config.latestVersionName->trimmed().isEmpty())
        return config.latestVersionName->trimmed();
    return QString::number(config.latestVersionCode);
}

UpdateGateController::UpdateGateController(core::Scope *scope, ui::SnackBar *snackBar,
                                           std::shared_ptr<platform::BrowserLauncher> browser, QUrl website,
                                           QObject *parent)
    : QObject(parent), m_scope(scope), m_snackBar(snackBar), m_browser(std::move(browser)),
      m_website(std::move(website)) {
    const auto readConfig = [this] {
        try {
            const auto value = m_scope->read(account::bootstrapConfigProvider);
            if (value.hasValue())
                react(*value.value());
        } catch (...) {
            qCWarning(lcApp) << "Bootstrap document unavailable:" << core::loggable(std::current_exception());
            // Errors and loading cause nothing.
        }
    };
    m_watch = m_scope->watch(account::bootstrapConfigProvider, readConfig);
    // The document may already be loaded, in which case no change would follow to trigger the
    // watch.
    readConfig();
}

void UpdateGateController::react(const net::BootstrapConfig &config) {
    using net::AppUpdateType;
    const QString label = versionLabel(config);
    switch (config.updateType) {
    case AppUpdateType::None:
        return;
    case AppUpdateType::Forced:
        if (m_forcedShown)
            return;
        // Set before the timer runs, so a second value in the same turn doesn't queue the dialog
        // twice.
        m_forcedShown = true;
        QTimer::singleShot(0, this, [this, label] {
            m_snackBar->hide();
            m_forcedText = tr("A new version (%1) is available. You must update to continue using Kivo TV.").arg(label);
            m_forcedVisible = true;
            Q_EMIT forcedChanged();
        });
        return;
    case AppUpdateType::Optional:
        // A forced update rules out a later optional prompt, but not the reverse: a forced one
        // still follows an optional one and hides its snack bar.
        if (m_optionalShown || m_forcedShown)
            return;
        m_optionalShown = true;
        QTimer::singleShot(0, this, [this, label] {
            m_snackBar->show(tr("A new version (%1) is available.").arg(label), 10000, tr("UPDATE"),
                             [this] { openUpdate(); });
        });
        return;
    }
}

// The task is dropped on purpose: a QCoro task starts at once and runs on without its handle, and
// the coroutine handles the launcher's failures itself.
void UpdateGateController::openUpdate() { openUpdateAsync(); }

QCoro::Task<> UpdateGateController::openUpdateAsync() {
    const core::LiveGuard alive(this);
    // The local copy keeps the launcher alive across the wait even if this controller is
    // destroyed; the guard then keeps m_snackBar from being touched.
    auto browser = m_browser;
    bool opened = false;
    try {
        opened = browser && co_await browser->openUrl(m_website);
    } catch (...) {
        qCWarning(lcApp) << "Update link could not be opened:" << core::loggable(std::current_exception());
        opened = false;
    }
    if (!opened && alive)
        m_snackBar->show(tr("Could not open the update link."), 4000);
}

} // namespace kivo::app
