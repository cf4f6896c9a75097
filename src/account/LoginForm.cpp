/*
 * Backs a login screen: fills the fields from the remembered credentials, checks them and hands
 * them to the session controller. start() launches prefill(), which waits on the store, sets the
 * fields and signals the view; submit() checks those same fields. Field errors are kept here,
 * while the sign-in error is read from the session.
 */
#include "account/LoginForm.h"
#include "core/Log.h"

#include "account/Log.h"
#include "core/AsyncValue.h"
#include "core/LiveGuard.h"

namespace kivo::account {

LoginForm::LoginForm(std::shared_ptr<SecureStore> store, std::shared_ptr<SessionController> session, QObject *parent)
    : QObject(parent), m_store(std::move(store)), m_session(std::move(session)) {
    // errorMessage() reads through to the session, so a state change there must be announced as a
    // change of this form's errors.
    if (m_session)
        connect(m_session.get(), &SessionController::stateChanged, this, &LoginForm::errorsChanged);
}

QString LoginForm::validateEmail(const QString &email) {
    if (email.isEmpty())
        return tr("Email is required");
    // Only the presence of an @ is checked: "a@b" passes, "ab" does not.
    if (!email.contains(u'@'))
        return tr("Enter a valid email address");
    return {};
}

QString LoginForm::validatePassword(const QString &password) {
    if (password.isEmpty())
        return tr("Password is required");
    if (password.size() < 6)
        return tr("Use at least 6 characters");
    return {};
}

void LoginForm::setEmail(const QString &v) {
    // An unchanged value emits nothing, which keeps a field bound both ways from looping.
    if (v == m_email)
        return;
    m_email = v;
    Q_EMIT fieldsChanged();
}

void LoginForm::setPassword(const QString &v) {
    if (v == m_password)
        return;
    m_password = v;
    Q_EMIT fieldsChanged();
}

void LoginForm::setRememberMe(bool v) {
    if (v == m_rememberMe)
        return;
    m_rememberMe = v;
    Q_EMIT fieldsChanged();
}

void LoginForm::setObscurePassword(bool v) {
    if (v == m_obscure)
        return;
    m_obscure = v;
    Q_EMIT fieldsChanged();
}

QString LoginForm::errorMessage() const { return m_session ? m_session->errorMessage() : QString(); }

void LoginForm::start() { prefill(); }

QCoro::Task<> LoginForm::prefill() {
    // The form may be destroyed while a read waits, so no member is touched after the reads until
    // this guard has been checked.
    const core::LiveGuard alive(this);
    auto store = m_store;
    bool remember = true;
    std::optional<QString> email;
    std::optional<QString> password;
    try {
        remember = co_await store->rememberMe();
        if (remember) {
            email = co_await store->lastEmail();
            password = co_await store->lastPassword();
        }
    } catch (...) {
        qCWarning(lcAccount) << "Remembered credentials unreadable:" << core::loggable(std::current_exception());
        // Nothing remembered can be read: start with empty fields.
    }
    if (!alive)
        co_return;
    m_rememberMe = remember;
    if (remember) {
        // Without a remembered e-mail the field keeps its text, whereas the password is replaced
        // in either case. If only the password read fails, the e-mail already read is still filled
        // in.
        if (email && !email->isEmpty())
            m_email = *email;
        m_password = password && !password->isEmpty() ? *password : QString();
    } else {
        m_email.clear();
        m_password.clear();
    }
    qCInfo(lcAccount) << "login form: remembered e-mail" << (m_email.isEmpty() ? "none" : "filled");
    Q_EMIT fieldsChanged();
    Q_EMIT prefilled();
}

bool LoginForm::submit() {
    m_emailError = validateEmail(m_email);
    m_passwordError = validatePassword(m_password);
    // Emitted for valid input too, so that messages from an earlier submit disappear.
    Q_EMIT errorsChanged();
    if (!m_emailError.isEmpty() || !m_passwordError.isEmpty())
        return false;
    // The sign-in is not awaited; its outcome arrives later through the session's stateChanged.
    if (m_session)
        m_session->login(m_email.trimmed(), m_password, m_rememberMe);
    return true;
}

} // namespace kivo::account
