/*
 * Holds the viewer's engine choice as an immutable snapshot and mirrors it to the preference
 * store. Each change replaces the whole snapshot through setState(), which notifies the
 * properties. The constructor starts load(); setPreference() shows a choice first, stores it
 * afterwards and puts the former one back if storing fails. Both may outlive the controller while
 * they wait, so they hold their own reference to the store and test a guard before touching
 * members again.
 */
#include "playback/EnginePreference.h"
#include "core/Log.h"

#include "account/StorageKeys.h"
#include "core/AsyncValue.h"
#include "core/LiveGuard.h"
#include "playback/Log.h"

namespace kivo::playback {

QString playerPreferenceId(PlayerPreference preference) {
    return preference == PlayerPreference::MpvEngine ? QStringLiteral("mpv") : QStringLiteral("builtin");
}

PlayerPreference playerPreferenceFromId(const std::optional<QString> &id) {
    // Only an exact "mpv" selects the mpv-based engine; a missing value, "MPV" or an unknown
    // identifier gives the built-in one.
    return id && *id == playerPreferenceId(PlayerPreference::MpvEngine) ? PlayerPreference::MpvEngine
                                                                        : PlayerPreference::BuiltInEngine;
}

PlayerPreferenceController::PlayerPreferenceController(std::shared_ptr<account::PreferenceStore> prefs, QObject *parent)
    : QObject(parent), m_prefs(std::move(prefs)), m_state(std::make_shared<const PlayerPreferenceState>()) {
    load();
}

void PlayerPreferenceController::setState(PlayerPreferenceState state) {
    m_state = std::make_shared<const PlayerPreferenceState>(state);
    Q_EMIT stateChanged();
}

QCoro::Task<> PlayerPreferenceController::load() {
    const core::LiveGuard alive(this);
    auto prefs = m_prefs;
    PlayerPreferenceState next{PlayerPreference::BuiltInEngine, false, false};
    try {
        next.preference = playerPreferenceFromId(co_await prefs->getString(account::keys::preferredPlayer));
    } catch (...) {
        qCWarning(lcPlayback) << "Engine preference unreadable:" << core::loggable(std::current_exception());
        next.preference = PlayerPreference::BuiltInEngine;
    }
    if (alive)
        setState(next);
}

QCoro::Task<bool> PlayerPreferenceController::setPreference(PlayerPreference preference) {
    // While a save runs, the shown choice is not yet known to be stored, so even the same choice
    // is written again.
    if (preference == m_state->preference && !m_state->isSaving)
        co_return true;
    const core::LiveGuard alive(this);
    auto prefs = m_prefs;
    const PlayerPreference previous = m_state->preference;
    setState(PlayerPreferenceState{preference, m_state->isLoading, true});
    try {
        co_await prefs->setString(account::keys::preferredPlayer, playerPreferenceId(preference));
    } catch (...) {
        qCWarning(lcPlayback) << "Engine preference not saved:" << core::loggable(std::current_exception());
        if (alive)
            setState(PlayerPreferenceState{previous, false, false});
        co_return false;
    }
    // The preference is read from the state again, not taken from the argument, since it may have
    // changed during the wait.
    if (alive)
        setState(PlayerPreferenceState{m_state->preference, m_state->isLoading, false});
    co_return true;
}

void PlayerPreferenceController::choose(bool mpv) {
    // The returned task is dropped, so QML learns the outcome from the state alone.
    setPreference(mpv ? PlayerPreference::MpvEngine : PlayerPreference::BuiltInEngine);
}

} // namespace kivo::playback
