/*
 * Holds the adult-mode switch and the wrong-PIN count in memory and mirrors both in the
 * preferences. Construction starts load(), which replaces the loading state with the stored one
 * once its reads finish. From then on tryEnable() and disable() make the changes, and the
 * interface sees them as whole new state records published by setState(). The controller can be
 * destroyed while a coroutine waits for storage, so the coroutines keep their own reference to the
 * store and test a LiveGuard before touching members again.
 */
#include "account/ViewerPreferences.h"
#include "core/Log.h"

#include "account/Log.h"
#include "account/StorageKeys.h"
#include "core/AsyncValue.h"
#include "core/LiveGuard.h"

#include <algorithm>

namespace kivo::account {

bool adultAllowed(const AdultModeState &state) { return state.isPremium && state.enabled; }

// --- Adult mode ---------------------------------------------------------------

AdultModeController::AdultModeController(std::shared_ptr<PreferenceStore> prefs, bool isPremium, QString adultPin,
                                         QObject *parent)
    : AdultModeController(std::move(prefs), isPremium, std::move(adultPin), net::systemNow, parent) {}

AdultModeController::AdultModeController(std::shared_ptr<PreferenceStore> prefs, bool isPremium, QString adultPin,
                                         net::Clock clock, QObject *parent)
    : QObject(parent), m_prefs(std::move(prefs)), m_pin(std::move(adultPin)), m_premiumPlan(isPremium),
      m_clock(std::move(clock)), m_state(std::make_shared<const AdultModeState>()) {
    // The initial state reports "not premium" until the stored flag is read,
    // so the adult entry stays hidden while loading.
    load();
}

void AdultModeController::setState(AdultModeState state) {
    // The pointer is swapped before the signal, so a slot that reads the properties sees the new
    // values. A caller still holding an earlier state() pointer keeps an unchanged record.
    m_state = std::make_shared<const AdultModeState>(std::move(state));
    Q_EMIT stateChanged();
}

namespace {

// A stored whole number; absent or unreadable text reads as nothing.
std::optional<qint64> storedNumber(const std::optional<QString> &text, const QString &key) {
    if (!text)
        return std::nullopt;
    bool ok = false;
    // The whole trimmed text must be a number: " 3 " reads as 3, while "3x", empty text and
    // anything negative count as nothing stored.
    const qint64 value = text->trimmed().toLongLong(&ok);
    if (!ok || value < 0) {
        qCWarning(lcAccount).noquote() << "Ignoring an unreadable" << key;
        return std::nullopt;
    }
    return value;
}

} // namespace

QCoro::Task<> AdultModeController::load() {
    const core::LiveGuard alive(this);
    auto prefs = m_prefs;
    bool stored = false;
    PinLockout lockout;
    try {
        // The three reads run in order inside one try. If one throws, the values read before it
        // are kept and the rest stay at their defaults, so loading still ends.
        stored = (co_await prefs->getBool(keys::adultMode)).value_or(false);
        const auto failures = storedNumber(co_await prefs->getString(keys::adultPinFailures), keys::adultPinFailures);
        // Capped while still 64 bits wide, because the field is an int: a stored 5000000000
        // becomes 1000 instead of overflowing in the conversion.
        lockout.failures = int(std::min<qint64>(failures.value_or(0), 1000));
        lockout.lockedUntilMs =
            storedNumber(co_await prefs->getString(keys::adultPinLockedUntil), keys::adultPinLockedUntil);
    } catch (...) {
        qCWarning(lcAccount) << "Adult-mode settings unreadable:" << core::loggable(std::current_exception());
    }
    if (!alive)
        co_return;
    m_lockout = lockout;
    // A stored "on" counts only with a premium plan. Without one the state says off but the
    // preference is left as it was, so a later controller with a premium plan finds it on again.
    setState(AdultModeState{m_premiumPlan && stored, m_premiumPlan, false, std::nullopt});
}

qint64 AdultModeController::nowMs() const {
    return std::chrono::duration_cast<std::chrono::milliseconds>(m_clock()).count();
}

void AdultModeController::setError(const QString &message) {
    // The three flags are carried over, so a refused PIN does not switch off an adult mode that is
    // already on.
    setState(AdultModeState{m_state->enabled, m_state->isPremium, m_state->isLoading, message});
}

// The qualified name is needed: inside the class, plain pinLockWait finds this member, which takes
// no arguments, and hides the free function.
qint64 AdultModeController::pinLockWait() const { return account::pinLockWait(m_lockout, nowMs()); }

bool AdultModeController::refuseWhileLocked() {
    const qint64 wait = pinLockWait();
    if (wait <= 0)
        return false;
    setError(pinLockMessage(wait));
    return true;
}

namespace {

// Writes the wrong-PIN count; a failure is logged (the count still holds in
// this run).
QCoro::Task<> storeLockout(std::shared_ptr<PreferenceStore> prefs, PinLockout lockout) {
    // Both arguments are copies held by the coroutine, so the write can finish after the
    // controller is gone. A zero count or a missing pause removes its key, which load() reads back
    // as no failures and no pause.
    try {
        if (lockout.failures > 0)
            co_await prefs->setString(keys::adultPinFailures, QString::number(lockout.failures));
        else
            co_await prefs->remove(keys::adultPinFailures);
        if (lockout.lockedUntilMs)
            co_await prefs->setString(keys::adultPinLockedUntil, QString::number(*lockout.lockedUntilMs));
        else
            co_await prefs->remove(keys::adultPinLockedUntil);
    } catch (...) {
        qCWarning(lcAccount) << "Wrong-PIN count not stored:" << core::loggable(std::current_exception());
    }
}

} // namespace

QCoro::Task<bool> AdultModeController::enable(QString pin) {
    const AdultPinOutcome outcome = co_await tryEnable(std::move(pin));
    co_return outcome == AdultPinOutcome::Enabled;
}

QCoro::Task<AdultPinOutcome> AdultModeController::tryEnable(QString pin) {
    // Until load() finishes, isPremium is false and an attempt ends here. No PIN is therefore
    // compared before the stored count and pause are in m_lockout.
    if (!m_state->isPremium) {
        setError(tr("Adult mode requires a premium plan."));
        co_return AdultPinOutcome::NotPremium;
    }
    if (refuseWhileLocked())
        co_return AdultPinOutcome::Locked;
    // Tested before the comparison, so a mistyped letter is refused without adding to the count.
    if (!pinHasOnlyDigits(pin)) {
        setError(tr("A PIN is made of digits only."));
        co_return AdultPinOutcome::NotDigits;
    }
    const core::LiveGuard alive(this);
    if (pin != m_pin) {
        // Updated in memory before the write is awaited, so a further attempt made meanwhile
        // already meets the new count and any pause.
        m_lockout = afterWrongPin(m_lockout, nowMs());
        const qint64 wait = account::pinLockWait(m_lockout, nowMs());
        setError(wait > 0 ? pinLockMessage(wait) : tr("Incorrect PIN. Try again."));
        qCInfo(lcAccount, "adult mode: wrong PIN (%d in a row)", m_lockout.failures);
        co_await storeLockout(m_prefs, m_lockout);
        co_return AdultPinOutcome::WrongPin;
    }
    auto prefs = m_prefs;
    // Taken before the first wait, and spares the two removals when there is nothing to clear.
    const bool hadFailures = m_lockout != PinLockout{};
    {
        auto next = *m_state;
        next.isLoading = true;
        next.errorMessage.reset();
        setState(next);
    }
    // The flag is stored before the state says enabled, so adult content does not appear if this
    // write throws; the wrong-PIN count then stays too.
    co_await prefs->setBool(keys::adultMode, true);
    if (hadFailures) {
        // Only the member depends on the controller being alive; the stored count is cleared
        // either way, since the PIN was right.
        if (alive)
            m_lockout = PinLockout{};
        co_await storeLockout(prefs, PinLockout{});
    }
    if (alive)
        setState(AdultModeState{true, true, false, std::nullopt});
    co_return AdultPinOutcome::Enabled;
}

QCoro::Task<> AdultModeController::disable() {
    const core::LiveGuard alive(this);
    auto prefs = m_prefs;
    // Without a premium plan there is nothing to wait for on screen: the state goes off at once
    // and the write follows. No member is used after that wait, so the guard is not tested here.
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
    // Copied afresh after the wait, so an error set while the write was running is not overwritten
    // by an older copy.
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
