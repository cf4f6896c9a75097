#include "account/SessionController.h"

#include "common/Guard.h"

namespace kivo::account {

SessionController::SessionController(std::shared_ptr<SecureStore> store, QObject *parent)
    : QObject(parent), m_store(std::move(store)), m_state(std::make_shared<SessionState>()) {
    restore();
}

QString SessionController::displayName() const {
    return m_state->session ? m_state->session->user.profile.displayName : QString();
}

bool SessionController::isPremium() const {
    return m_state->session && m_state->session->user.isPremium();
}

void SessionController::setState(SessionState state) {
    m_state = std::make_shared<const SessionState>(std::move(state));
    Q_EMIT stateChanged();
}

QCoro::Task<> SessionController::restore() {
    const LiveGuard alive(this);
    auto store = m_store;
    SessionState next;
    next.isLoading = false;
    try {
        const bool remember = co_await store->rememberMe();
        if (!remember) {
            co_await store->clear(false);
            next.status = AuthStatus::unauthenticated;
        } else {
            auto session = co_await store->loadSession();
            next.status = session ? AuthStatus::authenticated : AuthStatus::unauthenticated;
            next.session = std::move(session);
        }
    } catch (...) {
        next = SessionState{AuthStatus::unauthenticated, std::nullopt, false,
                            QStringLiteral("Unable to restore session.")};
    }
    if (alive)
        setState(std::move(next));
}

void SessionController::logout() { logoutAsync(); }

QCoro::Task<> SessionController::logoutAsync() {
    const LiveGuard alive(this);
    auto store = m_store;
    try {
        co_await store->clear(true);
    } catch (...) {
        // Signing out always ends the session on screen.
    }
    if (alive)
        setState(SessionState{AuthStatus::unauthenticated, std::nullopt, false, std::nullopt});
}

} // namespace kivo::account
