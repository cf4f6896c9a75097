/*
 * Turns the device, update and session state of the root scope into the screens the root view
 * shows, and makes the controllers those screens use. The device gate comes first: once it passes,
 * readDevice() creates the update gate and starts watching the session, and readSession() then
 * follows each session change. Screen signals are sent only when the value differs from the one
 * held. Changes at any of these gates also decide whether links may open pages, so they lead to
 * updateLinkReadiness().
 */
#include "app/AppController.h"

#include "account/AccountProviders.h"
#include "app/AppProviders.h"
#include "app/Log.h"
#include "platform/PlatformProvider.h"
#include "ui/UiProviders.h"

#include <QLoggingCategory>
#include <QMetaEnum>
#include <QPointer>
#include <QUrl>
#include <kivo/BuildConfig.h>

namespace kivo::app {
namespace {
// Becomes null by itself when the controller is destroyed; it does not own it.
QPointer<AppController> g_instance;
}

AppController::AppController(core::Scope *scope, QObject *parent)
    : QObject(parent), m_scope(scope), m_snackBar(scope->read(ui::snackBarProvider).get()),
      m_links(new LinkHandler(scope, m_snackBar, this)) {
    m_deviceWatch = m_scope->watch(deviceSupportProvider, [this] { readDevice(); });
    readDevice();
}

AppController::~AppController() = default;

AppController *AppController::create(QQmlEngine *, QJSEngine *) {
    // An engine takes ownership of a singleton returned by create() unless told otherwise. The
    // application owns this object, so without this call it would be deleted twice.
    QJSEngine::setObjectOwnership(g_instance, QJSEngine::CppOwnership);
    return g_instance;
}

void AppController::setInstance(AppController *instance) { g_instance = instance; }

void AppController::openUpdate() {
    // The gate does not exist until the device gate has passed; before that the call does nothing.
    if (m_updateGate)
        m_updateGate->openUpdate();
}

account::LoginForm *AppController::newLoginForm() {
    auto *form =
        new account::LoginForm(m_scope->read(account::secureStoreProvider), m_scope->read(account::sessionProvider));
    // The form has no parent, so the QML engine's garbage collector frees it once no QML refers to
    // it.
    QJSEngine::setObjectOwnership(form, QJSEngine::JavaScriptOwnership);
    return form;
}

ShellController *AppController::newShell() {
    auto *shell = new ShellController(m_scope);
    QJSEngine::setObjectOwnership(shell, QJSEngine::JavaScriptOwnership);
    return shell;
}

screens::LibraryController *AppController::newLibrary(ShellPage page, QObject *owner) {
    // Any page other than Series and Adult gets the Movies category.
    const auto category = page == ShellPage::Series  ? catalog::MediaLibraryCategory::Series
                          : page == ShellPage::Adult ? catalog::MediaLibraryCategory::XMovies
                                                     : catalog::MediaLibraryCategory::Movies;
    return new screens::LibraryController(m_scope, category, owner);
}

screens::WatchLaterPageController *AppController::newWatchLater(QObject *owner) {
    return new screens::WatchLaterPageController(m_scope, owner);
}

void AppController::readDevice() {
    const auto screen = deviceGateScreen(m_scope->read(deviceSupportProvider));
    // m_device starts as Pending, so a first answer of Pending sends no signal.
    if (screen != m_device) {
        m_device = screen;
        qCInfo(lcGates, "device gate: %s", QMetaEnum::fromType<GateScreens::Device>().valueToKey(int(screen)));
        Q_EMIT deviceScreenChanged();
        updateLinkReadiness();
    }
    // The authentication gate exists only behind a passed device gate; the
    // session (and its restore) starts when it first shows.
    if (m_device == GateScreens::Device::Supported && !m_sessionWatch) {
        // The update gate and the authentication gate show together: the
        // bootstrap request and the session restore run concurrently.
        m_updateGate = std::make_unique<UpdateGateController>(m_scope, m_snackBar,
                                                              m_scope->read(platform::platformProvider).browser,
                                                              QUrl(QString::fromUtf8(build::websiteUrl)));
        connect(m_updateGate.get(), &UpdateGateController::forcedChanged, this, &AppController::forcedUpdateChanged);
        // A forced update can appear or go while both screens stay the same, so link readiness has
        // to be worked out again here too.
        connect(m_updateGate.get(), &UpdateGateController::forcedChanged, this, &AppController::updateLinkReadiness);
        // The subscription doubles as the mark that this block has run: a later device change
        // neither builds a second update gate nor restarts the session watch.
        m_sessionWatch = m_scope->watch(account::sessionProvider, [this] { readSession(); });
        readSession();
    }
}

void AppController::readSession() {
    auto controller = m_scope->read(account::sessionProvider);
    if (controller != m_session) {
        // Keeps the controller alive while QML holds the plain pointer from session().
        // sessionChanged goes out before authScreenChanged, so a screen created for the new gate
        // already finds the current session.
        m_session = controller;
        Q_EMIT sessionChanged();
    }
    const auto screen = authGateScreen(*m_session->state());
    if (screen != m_auth) {
        m_auth = screen;
        qCInfo(lcGates, "auth gate: %s", QMetaEnum::fromType<GateScreens::Auth>().valueToKey(int(screen)));
        Q_EMIT authScreenChanged();
    }
    updateLinkReadiness();
}

void AppController::updateLinkReadiness() {
    // Pages open over the shell only, and not behind the forced update.
    m_links->setReady(m_device == GateScreens::Device::Supported && m_auth == GateScreens::Auth::Shell &&
                      !forcedUpdateVisible());
}

} // namespace kivo::app
