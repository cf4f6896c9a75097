/*
 * Turns the session, adult mode and the engine preference into the values the account page binds
 * to, and carries out the page's actions. Plain functions map state to views and texts, so the
 * controller only reads and stores. A change in any watched provider runs rebuild(), which reads
 * all three again and announces them with one signal. Actions go the other way: they call the
 * providers and tell the outcome in a snack bar, while the page's values follow through the
 * watches. Actions that wait take a guard first and touch the controller afterwards only if it
 * still exists.
 */
#include "screens/AccountPageController.h"
#include "core/Log.h"

#include "account/AccountProviders.h"
#include "core/AsyncValue.h"
#include "core/LiveGuard.h"
#include "playback/PlaybackProviders.h"
#include "screens/Log.h"
#include "screens/PageScope.h"
#include "ui/UiProviders.h"

#include <kivo/BuildConfig.h>

namespace kivo::screens {
namespace {

constexpr int kSnackMs = 2000;

// Turns the number QML passes into an engine. Anything but the mpv engine's number gives the
// built-in one, so 7 or -1 never becomes an invalid enum value.
playback::PlayerPreference engineAt(int engine) {
    return engine == int(playback::PlayerPreference::MpvEngine) ? playback::PlayerPreference::MpvEngine
                                                                : playback::PlayerPreference::BuiltInEngine;
}

} // namespace

// Without a session the user pointer is null and each field takes its fallback: the member name,
// empty email and avatar, the free plan.
AccountProfileView accountProfileView(const account::SessionState &session) {
    AccountProfileView view;
    const account::UserProfile *user = session.session ? &session.session->user : nullptr;
    // The name is trimmed before the test, so one made only of spaces also falls back to "Kivo
    // Member".
    view.displayName = user && !user->profile.displayName.trimmed().isEmpty()
                           ? user->profile.displayName.trimmed()
                           : AccountPageController::tr("Kivo Member");
    view.email = user ? user->email : QString();
    view.avatar = user && user->profile.avatar ? user->profile.avatar->trimmed() : QString();
    view.premium = user && user->isPremium();
    view.plan = view.premium ? AccountPageController::tr("Premium Plan") : AccountPageController::tr("Free Plan");
    return view;
}

// The plan decides before the switch does: without premium the pill reads "Locked" and has no
// accent, even if the state still says enabled.
AdultTileView adultTileView(const account::AdultModeState &state) {
    AdultTileView view;
    view.subtitle = state.isPremium ? AccountPageController::tr("Requires PIN to enable")
                                    : AccountPageController::tr("Available on Premium plan only");
    if (!state.isPremium)
        view.pill = AccountPageController::tr("Locked");
    else if (state.enabled)
        view.pill = AccountPageController::tr("Enabled");
    else
        view.pill = AccountPageController::tr("Disabled");
    view.pillAccent = state.isPremium && state.enabled;
    view.loading = state.isLoading;
    // The same two conditions that toggleAdult() checks again before it acts.
    view.selectable = !state.isLoading && state.isPremium;
    return view;
}

QString engineLabel(playback::PlayerPreference engine) {
    return engine == playback::PlayerPreference::MpvEngine ? AccountPageController::tr("MPV Player")
                                                           : AccountPageController::tr("Built-in Player");
}

QString engineDescription(playback::PlayerPreference engine) {
    return engine == playback::PlayerPreference::MpvEngine
               ? AccountPageController::tr("MPV-based player with wider codec support.")
               : AccountPageController::tr("Stable built-in player with DRM support.");
}

// Success is tested first, so a wait left over from earlier attempts can't hide that adult mode is
// on.
QString adultPinSnack(account::AdultPinOutcome outcome, qint64 lockWaitSeconds) {
    if (outcome == account::AdultPinOutcome::Enabled)
        return AccountPageController::tr("Adult mode enabled.");
    // A refusal during a pause, or the wrong PIN that starts one, says how
    // long to wait.
    if (lockWaitSeconds > 0)
        return account::pinLockMessage(lockWaitSeconds);
    return AccountPageController::tr("Incorrect PIN. Adult mode remains disabled.");
}

QString engineChoiceSnack(bool saved, playback::PlayerPreference chosen, playback::PlayerPreference previous) {
    if (saved)
        return AccountPageController::tr("Default player set to %1.").arg(engineLabel(chosen));
    return AccountPageController::tr("Couldn't save the default player. %1 is still in use.")
        .arg(engineLabel(previous));
}

QString versionLine(const QString &version, const QString &build) {
    return AccountPageController::tr("Version %1 (Build %2)").arg(version, build);
}

// The constructor QML uses: no scope yet, so nothing is watched until componentComplete().
AccountPageController::AccountPageController(QObject *parent) : AccountPageController(nullptr, parent) {}

AccountPageController::AccountPageController(core::Scope *scope, QObject *parent) : QObject(parent), m_scope(scope) {
    if (m_scope)
        watch();
}

AccountPageController::~AccountPageController() = default;

// Starts the watches only when a scope was adopted here. Until then m_scope can be null, which is
// why the invokable actions test it.
void AccountPageController::componentComplete() {
    if (adoptEngineScope(this, m_scope, "account page"))
        watch();
}

// Needs m_scope. The subscriptions are kept in members because their callbacks capture this; the
// closing rebuild() fills the page without waiting for a first change.
void AccountPageController::watch() {
    qCInfo(lcScreens) << "page: account";
    m_sessionWatch = m_scope->watch(account::sessionProvider, [this] { rebuild(); });
    m_adultWatch = m_scope->watch(account::adultModeProvider, [this] { rebuild(); });
    m_engineWatch = m_scope->watch(playback::playerPreferenceProvider, [this] { rebuild(); });
    rebuild();
}

// Reads everything whichever provider changed, so the values belong together when viewChanged()
// goes out. The error text comes from adult mode alone.
void AccountPageController::rebuild() {
    const auto adult = m_scope->read(account::adultModeProvider)->state();
    m_profile = accountProfileView(*m_scope->read(account::sessionProvider)->state());
    m_adult = adultTileView(*adult);
    m_errorMessage = adult->errorMessage.value_or(QString());
    m_engine = *m_scope->read(playback::playerPreferenceProvider)->state();
    Q_EMIT viewChanged();
}

QString AccountPageController::version() const {
    return versionLine(QString::fromUtf8(build::appVersion), QString::fromUtf8(build::appBuild));
}

QString AccountPageController::engineLabelAt(int engine) const { return engineLabel(engineAt(engine)); }

QString AccountPageController::engineDescriptionAt(int engine) const { return engineDescription(engineAt(engine)); }

void AccountPageController::showSnack(const QString &text) {
    const auto bar = m_scope->read(ui::snackBarProvider);
    bar->hide();
    bar->show(text, kSnackMs);
}

// True only asks for the PIN dialog; nothing is enabled until submitPin(). False covers a missing
// scope, a load in progress, a free plan, switching off and a pause in PIN attempts.
bool AccountPageController::toggleAdult() {
    if (!m_scope)
        return false;
    const auto adult = m_scope->read(account::adultModeProvider);
    if (adult->isLoading() || !adult->isPremium())
        return false;
    // Cleared before the pause check, because the message shown for a refusal is read from the
    // same place.
    adult->clearError();
    // Switching off needs no PIN. The coroutine runs on by itself and shows its own snack bar.
    if (adult->enabled()) {
        disableAdultAsync();
        return false;
    }
    if (adult->refuseWhileLocked()) {
        qCInfo(lcScreens) << "account: PIN attempts paused";
        showSnack(adult->errorMessage());
        return false;
    }
    return true;
}

void AccountPageController::submitPin(const QString &pin) { submitPinAsync(pin); }

// The PIN is taken by value: a reference to the caller's string could dangle once the coroutine is
// suspended.
QCoro::Task<> AccountPageController::submitPinAsync(QString pin) {
    pin = pin.trimmed();
    if (pin.isEmpty() || !m_scope)
        co_return;
    const core::LiveGuard alive(this);
    const auto adult = m_scope->read(account::adultModeProvider);
    account::AdultPinOutcome outcome = account::AdultPinOutcome::WrongPin;
    try {
        outcome = co_await adult->tryEnable(pin);
    } catch (...) {
        // The toggle ends without a snack bar.
        qCWarning(lcScreens) << "Adult mode could not be switched on:" << core::loggable(std::current_exception());
        co_return;
    }
    // The page may have been closed during the wait, and showSnack() reads m_scope, a member.
    if (!alive)
        co_return;
    qCInfo(lcScreens) << "account: adult mode" << (outcome == account::AdultPinOutcome::Enabled ? "on" : "refused");
    // The wait is read after the attempt, so a pause started by this very PIN is already counted.
    showSnack(adultPinSnack(outcome, adult->pinLockWait()));
}

// Expects m_scope to be set; toggleAdult() has tested it before calling.
QCoro::Task<> AccountPageController::disableAdultAsync() {
    const core::LiveGuard alive(this);
    const auto adult = m_scope->read(account::adultModeProvider);
    try {
        co_await adult->disable();
    } catch (...) {
        qCWarning(lcScreens) << "Adult mode could not be switched off:" << core::loggable(std::current_exception());
        co_return;
    }
    if (!alive)
        co_return;
    qCInfo(lcScreens) << "account: adult mode off";
    showSnack(tr("Adult mode disabled."));
}

void AccountPageController::chooseEngine(int engine) { chooseEngineAsync(engineAt(engine)); }

QCoro::Task<> AccountPageController::chooseEngineAsync(playback::PlayerPreference engine) {
    if (!m_scope)
        co_return;
    const auto preferences = m_scope->read(playback::playerPreferenceProvider);
    // Read before the save, since the message for a failed save names the engine that was in use
    // until now.
    const playback::PlayerPreference previous = preferences->preference();
    // Choosing the current engine again does nothing, except during a save: then the choice is
    // passed on even if it looks unchanged.
    if (engine == previous && !preferences->isSaving())
        co_return;
    const core::LiveGuard alive(this);
    const bool saved = co_await preferences->setPreference(engine);
    if (!alive)
        co_return;
    qCInfo(lcScreens).noquote() << "account: default player" << playback::playerPreferenceId(engine)
                                << (saved ? "saved" : "not saved");
    showSnack(engineChoiceSnack(saved, engine, previous));
}

// Changes none of the page's values itself; they follow when the session watch runs rebuild().
void AccountPageController::signOut() {
    if (!m_scope)
        return;
    qCInfo(lcScreens) << "account: sign out";
    m_scope->read(account::sessionProvider)->logout();
}

} // namespace kivo::screens
