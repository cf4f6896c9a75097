#pragma once

#include "account/SecureStore.h"
#include "account/SessionController.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>
#include <memory>

namespace kivo::account {

// The state and rules of one login screen: prefill from the stores,
// validation, submit. The QML form binds its fields to it.
class LoginForm : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Created by App.newLoginForm()")
    Q_PROPERTY(QString email READ email WRITE setEmail NOTIFY fieldsChanged)
    Q_PROPERTY(QString password READ password WRITE setPassword NOTIFY fieldsChanged)
    Q_PROPERTY(bool rememberMe READ rememberMe WRITE setRememberMe NOTIFY fieldsChanged)
    Q_PROPERTY(bool obscurePassword READ obscurePassword WRITE setObscurePassword NOTIFY fieldsChanged)
    Q_PROPERTY(QString emailError READ emailError NOTIFY errorsChanged)
    Q_PROPERTY(QString passwordError READ passwordError NOTIFY errorsChanged)
    Q_PROPERTY(QString errorMessage READ errorMessage NOTIFY errorsChanged)

public:
    LoginForm(std::shared_ptr<SecureStore> store, std::shared_ptr<SessionController> session,
              QObject *parent = nullptr);

    // Empty when valid, otherwise the message shown below the field.
    static QString validateEmail(const QString &email);
    static QString validatePassword(const QString &password);

    QString email() const { return m_email; }
    void setEmail(const QString &v);
    QString password() const { return m_password; }
    void setPassword(const QString &v);
    bool rememberMe() const { return m_rememberMe; }
    void setRememberMe(bool v);
    bool obscurePassword() const { return m_obscure; }
    void setObscurePassword(bool v);
    QString emailError() const { return m_emailError; }
    QString passwordError() const { return m_passwordError; }
    QString errorMessage() const;

    // Reads the remembered flag and credentials and fills the fields.
    Q_INVOKABLE void start();
    QCoro::Task<> prefill();
    // Validates and, when valid, starts the sign-in. False when invalid.
    Q_INVOKABLE bool submit();

Q_SIGNALS:
    void fieldsChanged();
    // The fields were filled from the stores; the view copies them in.
    void prefilled();
    void errorsChanged();

private:
    std::shared_ptr<SecureStore> m_store;
    std::shared_ptr<SessionController> m_session;
    QString m_email;
    QString m_password;
    bool m_rememberMe = true;
    bool m_obscure = true;
    QString m_emailError;
    QString m_passwordError;
};

} // namespace kivo::account
