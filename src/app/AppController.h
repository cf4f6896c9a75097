#pragma once

#include "account/LoginForm.h"
#include "account/SessionController.h"
#include "app/SnackBar.h"
#include "app/Gates.h"
#include "app/Scope.h"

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
    Q_PROPERTY(kivo::app::SnackBar *snackBar READ snackBar CONSTANT)

public:
    explicit AppController(Scope *scope, QObject *parent = nullptr);
    ~AppController() override;

    QString title() const { return QStringLiteral("Kivo TV"); }
    GateScreens::Device deviceScreen() const { return m_device; }
    GateScreens::Auth authScreen() const { return m_auth; }
    account::SessionController *session() const { return m_session.get(); }
    Scope *scope() const { return m_scope; }
    SnackBar *snackBar() const { return m_snackBar; }

    // A new form for a login screen; the screen owns it.
    Q_INVOKABLE kivo::account::LoginForm *newLoginForm();

    // QML singleton hook: the instance the running app registered.
    static AppController *create(QQmlEngine *, QJSEngine *);
    static void setInstance(AppController *instance);

Q_SIGNALS:
    void deviceScreenChanged();
    void authScreenChanged();
    void sessionChanged();

private:
    void readDevice();
    void readSession();

    Scope *m_scope;
    SnackBar *m_snackBar;
    GateScreens::Device m_device = GateScreens::Device::Pending;
    GateScreens::Auth m_auth = GateScreens::Auth::Preparing;
    std::shared_ptr<account::SessionController> m_session;
    Subscription m_deviceWatch;
    Subscription m_sessionWatch;
};

} // namespace kivo::app
