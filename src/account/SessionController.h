#pragma once

#include "account/AuthService.h"
#include "account/DeviceIdentity.h"
#include "account/SecureStore.h"
#include "account/SessionState.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>
#include <memory>

namespace kivo::account {

// Owns the viewer's sign-in state. Restores the stored session when created
// and publishes a new SessionState for every change.
class SessionController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Provided by the app")
    Q_PROPERTY(kivo::account::AuthStatus status READ status NOTIFY stateChanged)
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY stateChanged)
    Q_PROPERTY(QString errorMessage READ errorMessage NOTIFY stateChanged)
    Q_PROPERTY(QString displayName READ displayName NOTIFY stateChanged)
    Q_PROPERTY(bool isPremium READ isPremium NOTIFY stateChanged)

public:
    SessionController(std::shared_ptr<SecureStore> store, std::shared_ptr<AuthService> auth,
                      std::shared_ptr<DeviceIdentitySource> device, QObject *parent = nullptr);

    std::shared_ptr<const SessionState> state() const { return m_state; }

    AuthStatus status() const { return m_state->status; }
    bool isLoading() const { return m_state->isLoading; }
    QString errorMessage() const { return m_state->errorMessage.value_or(QString()); }
    QString displayName() const;
    bool isPremium() const;

    // Signs in; the e-mail already trimmed, the password as typed.
    QCoro::Task<> login(QString email, QString password, bool rememberMe);

    // Erases the stored session, keeping the remembered credentials.
    Q_INVOKABLE void logout();
    QCoro::Task<> logoutAsync();

Q_SIGNALS:
    void stateChanged();

protected:
    void setState(SessionState state);
    std::shared_ptr<SecureStore> store() const { return m_store; }

private:
    QCoro::Task<> restore();

    std::shared_ptr<SecureStore> m_store;
    std::shared_ptr<AuthService> m_auth;
    std::shared_ptr<DeviceIdentitySource> m_device;
    std::shared_ptr<const SessionState> m_state;
};

} // namespace kivo::account
