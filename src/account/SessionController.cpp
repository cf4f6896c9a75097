/*
 * Drives the signed-in state the application shows: it restores a stored session at construction,
 * signs in through the auth service and signs out. Each path works on the secure store first and
 * then publishes a whole new state through setState(), which emits stateChanged. The coroutines
 * hold their own pointers to the services, so store work can finish after the controller is gone;
 * only the state change is then skipped.
 */
#include "account/SessionController.h"
#include "core/Log.h"

#include "account/Log.h"
#include "core/AsyncValue.h"
#include "core/LiveGuard.h"
#include "net/ApiException.h"

#include <QDebug>

namespace kivo::account {

// Rethrows to find the type. ApiException is caught first so that its own message is shown without
// the "Unexpected error" prefix.
QString loginFailureMessage(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const net::ApiException &e) {
        return e.message();
    } catch (const std::exception &e) {
        return SessionController::tr("Unexpected error: %1").arg(QString::fromUtf8(e.what()));
    } catch (...) {
        return SessionController::tr("Unexpected error: unknown");
    }
}

SessionController::SessionController(std::shared_ptr<SecureStore> store, std::shared_ptr<AuthService> auth,
                                     std::shared_ptr<DeviceIdentitySource> device, QObject *parent)
    : QObject(parent), m_store(std::move(store)), m_auth(std::move(auth)), m_device(std::move(device)),
      m_state(std::make_shared<SessionState>()) {
    // Not awaited: the constructor returns once the first read waits, and the result arrives with
    // stateChanged.
    restore();
}

QString SessionController::displayName() const {
    return m_state->session ? m_state->session->user.profile.displayName : QString();
}

bool SessionController::isPremium() const { return m_state->session && m_state->session->user.isPremium(); }

void SessionController::setState(SessionState state) {
    // Replaces the object instead of changing it, so code still holding the previous pointer keeps
    // a consistent snapshot.
    m_state = std::make_shared<const SessionState>(std::move(state));
    Q_EMIT stateChanged();
}

QCoro::Task<> SessionController::restore() {
    const core::LiveGuard alive(this);
    auto store = m_store;
    SessionState next;
    next.isLoading = false;
    try {
        const bool remember = co_await store->rememberMe();
        // Without remember-me a session lasts for one run only: the next launch erases it here,
        // along with the remembered e-mail and password.
        if (!remember) {
            co_await store->clear(false);
            next.status = AuthStatus::Unauthenticated;
        } else {
            auto session = co_await store->loadSession();
            next.status = session ? AuthStatus::Authenticated : AuthStatus::Unauthenticated;
            next.session = std::move(session);
        }
    } catch (...) {
        qCWarning(lcAccount) << "Session restore failed:" << core::loggable(std::current_exception());
        // Built afresh, since `next` may be partly filled when the exception arrives.
        next = SessionState{AuthStatus::Unauthenticated, std::nullopt, false, tr("Unable to restore session.")};
    }
    if (alive)
        setState(std::move(next));
}

// Marks the state as loading, gets the device identity, calls the auth service, stores the result
// and only then publishes Authenticated. A failure at any of these steps ends as a message in the
// state, not as an exception.
QCoro::Task<> SessionController::login(QString email, QString password, bool rememberMe) {
    const core::LiveGuard alive(this);
    auto store = m_store;
    auto auth = m_auth;
    auto device = m_device;
    {
        // Copies the current state, so status and session stay as they are while the attempt runs.
        SessionState next = *m_state;
        next.isLoading = true;
        next.errorMessage.reset();
        setState(std::move(next));
    }
    std::optional<QString> failure;
    StoredSession session;
    bool saving = false;
    try {
        if (!auth || !device)
            throw std::runtime_error(tr("Sign-in is not available in this build").toStdString());
        const DeviceIdentity identity = co_await device->identity();
        session = co_await auth->login(identity.deviceId, identity.deviceName, email, password);
        // Set before the save because a save that fails halfway may already have written entries.
        // A refused password fails earlier, leaves this false and so does not touch the stored
        // session.
        saving = true;
        // rememberMe also decides on the encrypted copy: when it is false, the session goes to the
        // keychain alone.
        co_await store->saveSession(session, rememberMe);
        co_await store->setRememberMe(rememberMe);
        if (rememberMe) {
            co_await store->setLastEmail(email);
            co_await store->setLastPassword(password);
        } else {
            co_await store->removeLastEmail();
            co_await store->removeLastPassword();
        }
    } catch (...) {
        failure = loginFailureMessage(std::current_exception());
    }
    if (failure && saving) {
        // A sign-in reported as failed leaves no session behind, or the next
        // launch would sign in silently.
        try {
            co_await store->clear(true);
        } catch (const std::exception &error) {
            qCWarning(lcAccount).noquote() << "Could not erase the session of a failed sign-in:"
                                           << core::loggable(QString::fromUtf8(error.what()));
        } catch (...) {
            qCWarning(lcAccount) << "Could not erase the session of a failed sign-in";
        }
    }
    // Checked only after the cleanup above, so a failed sign-in is erased even if the controller
    // has gone.
    if (!alive)
        co_return;
    if (failure) {
        SessionState next = *m_state;
        next.isLoading = false;
        next.errorMessage = failure;
        setState(std::move(next));
        co_return;
    }
    setState(SessionState{AuthStatus::Authenticated, std::move(session), false, std::nullopt});
}

void SessionController::logout() { logoutAsync(); }

// Erases the session but keeps the remembered credentials, so the login form can be filled again.
// The state becomes Unauthenticated even when the erasure fails.
QCoro::Task<> SessionController::logoutAsync() {
    const core::LiveGuard alive(this);
    auto store = m_store;
    try {
        co_await store->clear(true);
    } catch (...) {
        qCWarning(lcAccount) << "Sign-out could not erase the stored session:"
                             << core::loggable(std::current_exception());
        // Signing out always ends the session on screen.
    }
    if (alive)
        setState(SessionState{AuthStatus::Unauthenticated, std::nullopt, false, std::nullopt});
}

} // namespace kivo::account
