#pragma once

#include "account/LoginForm.h"
#include "account/SessionController.h"
#include "app/Gates.h"
#include "app/LinkHandler.h"
#include "app/Shell.h"
#include "app/UpdatePolicy.h"
#include "core/Scope.h"
#include "screens/LibraryController.h"
#include "screens/WatchLaterPageController.h"
#include "ui/SnackBar.h"

#include <QObject>
#include <QQmlEngine>
#include <QtQml/qqmlregistration.h>

namespace kivo::app {

// The root view's window into the root scope: what each gate shows, and the
// controllers the screens act on. Exposed to QML as the singleton "App".
class AppController : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(App)
    QML_SINGLETON
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(kivo::app::GateScreens::Device deviceScreen READ deviceScreen NOTIFY deviceScreenChanged)
    Q_PROPERTY(kivo::app::GateScreens::Auth authScreen READ authScreen NOTIFY authScreenChanged)
    Q_PROPERTY(kivo::account::SessionController *session READ session NOTIFY sessionChanged)
    Q_PROPERTY(kivo::ui::SnackBar *snackBar READ snackBar CONSTANT)
    Q_PROPERTY(bool forcedUpdateVisible READ forcedUpdateVisible NOTIFY forcedUpdateChanged)
    Q_PROPERTY(QString forcedUpdateText READ forcedUpdateText NOTIFY forcedUpdateChanged)
    Q_PROPERTY(kivo::app::LinkHandler *links READ links CONSTANT)

public:
    explicit AppController(core::Scope *scope, QObject *parent = nullptr);
    ~AppController() override;

    QString title() const { return QStringLiteral("Kivo TV"); }
    GateScreens::Device deviceScreen() const { return m_device; }
    GateScreens::Auth authScreen() const { return m_auth; }
    account::SessionController *session() const { return m_session.get(); }
    core::Scope *scope() const { return m_scope; }
    ui::SnackBar *snackBar() const { return m_snackBar; }
    // Links into the app (LinkHandler.h): they open once the shell shows.
    LinkHandler *links() const { return m_links; }

    bool forcedUpdateVisible() const { return m_updateGate && m_updateGate->forcedVisible(); }
    QString forcedUpdateText() const { return m_updateGate ? m_updateGate->forcedText() : QString(); }
    UpdateGateController *updateGate() const { return m_updateGate.get(); }
    // Opens the website for the update.
    Q_INVOKABLE void openUpdate();

    // A new form for a login screen; the screen owns it.
    Q_INVOKABLE kivo::account::LoginForm *newLoginForm();
    // A new controller for a shell screen; the screen owns it.
    Q_INVOKABLE kivo::app::ShellController *newShell();
    // A new controller for the library page of a shell page (Movies, Series
    // or Adult), owned by that page: it goes with the page, and with it the
    // hold on the category's pager, so the next page starts from page 1.
    Q_INVOKABLE kivo::screens::LibraryController *newLibrary(kivo::app::ShellPages::Page page, QObject *owner);
    // A new controller for the watch-later page, owned by that page.
    Q_INVOKABLE kivo::screens::WatchLaterPageController *newWatchLater(QObject *owner);

    // QML singleton hook: the instance the running app registered.
    static AppController *create(QQmlEngine *, QJSEngine *);
    static void setInstance(AppController *instance);

Q_SIGNALS:
    void deviceScreenChanged();
    void authScreenChanged();
    void sessionChanged();
    void forcedUpdateChanged();

private:
    void readDevice();
    void readSession();
    void updateLinkReadiness();

    core::Scope *m_scope;
    ui::SnackBar *m_snackBar;
    LinkHandler *m_links;
    GateScreens::Device m_device = GateScreens::Device::Pending;
    GateScreens::Auth m_auth = GateScreens::Auth::Preparing;
    std::shared_ptr<account::SessionController> m_session;
    std::unique_ptr<UpdateGateController> m_updateGate;
    core::Subscription m_deviceWatch;
    core::Subscription m_sessionWatch;
};

} // namespace kivo::app
