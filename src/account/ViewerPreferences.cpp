#include "account/ViewerPreferences.h"

#include "account/Log.h"
#include "account/StorageKeys.h"
#include "core/AsyncValue.h"
#include "core/LiveGuard.h"

namespace kivo::account {

bool adultAllowed(const AdultModeState &state) { return state.isPremium && state.enabled; }

// --- Adult mode ---------------------------------------------------------------

AdultModeController::AdultModeController(std::shared_ptr<PreferenceStore> prefs, bool isPremium, QString adultPin,
                                         QObject *parent)
    : QObject(parent), m_prefs(std::move(prefs)), m_pin(std::move(adultPin)), m_premiumPlan(isPremium),
      m_state(std::make_shared<const AdultModeState>()) {
    // The initial state reports "not premium" until the stored flag is read,
    // so the adult entry stays hidden while loading.
    load();
}

void AdultModeController::setState(AdultModeState state) {
    m_state = std::make_shared<const AdultModeState>(std::move(state));
    Q_EMIT stateChanged();
}

QCoro::Task<> AdultModeController::load() {
    const core::LiveGuard alive(this);
    auto prefs = m_prefs;
    bool stored = false;
    try {
        stored = (co_await prefs->getBool(keys::adultMode)).value_or(false);
    } catch (...) {
        qCWarning(lcAccount) << "Adult-mode flag unreadable:" << core::errorText(std::current_exception());
        stored = false;
    }
    if (!alive)
        co_return;
    setState(AdultModeState{m_premiumPlan && stored, m_premiumPlan, false, std::nullopt});
}

QCoro::Task<bool> AdultModeController::enable(QString pin) {
    if (!m_state->isPremium) {
        auto next = *m_state;
        next.errorMessage = QStringLiteral("Adult mode requires a premium plan.");
        setState(next);
        co_return false;
    }
    if (pin != m_pin) {
        auto next = *m_state;
        next.errorMessage = QStringLiteral("Incorrect PIN. Try again.");
        setState(next);
        co_return false;
    }
    const core::LiveGuard alive(this);
    auto prefs = m_prefs;
    {
        auto next = *m_state;
        next.isLoading = true;
        next.errorMessage.reset();
        setState(next);
    }
    co_await prefs->setBool(keys::adultMode, true);
    if (alive)
        setState(AdultModeState{true, true, false, std::nullopt});
    co_return true;
}

QCoro::Task<> AdultModeController::disable() {
    const core::LiveGuard alive(this);
    auto prefs = m_prefs;
    if (!m_state->isPremium) {
        auto next = *m_state;
        next.enabled = false;
        setState(next);
        co_await prefs->setBool(keys::adultMode, false);
        co_return;
    }
    {
        auto next = *m_state;
        next.isLoading = true;
        next.errorMessage.reset();
        setState(next);
    }
    co_await prefs->setBool(keys::adultMode, false);
    if (!alive)
        co_return;
    auto next = *m_state;
    next.enabled = false;
    next.isLoading = false;
    setState(next);
}

void AdultModeController::clearError() {
    if (!m_state->errorMessage)
        return;
    // Built field by field: GCC 12 misreads a copy followed by reset() of the
    // optional text as a use of uninitialised memory.
    setState(AdultModeState{m_state->enabled, m_state->isPremium, m_state->isLoading, std::nullopt});
}

} // namespace kivo::account
