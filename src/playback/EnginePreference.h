#pragma once

// The viewer's choice of playback engine, stored in the preferences under
// "kivo_preferred_player".

#include "account/PreferenceStore.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>
#include <memory>
#include <optional>

namespace kivo::playback {

// Which engine plays a source: the built-in engine over GStreamer (default)
// or the mpv-based engine.
enum class PlayerPreference { BuiltInEngine, MpvEngine };

struct PlayerPreferenceState {
    PlayerPreference preference = PlayerPreference::BuiltInEngine;
    bool isLoading = true;
    bool isSaving = false;
    bool operator==(const PlayerPreferenceState &) const = default;
};

// The identifiers stored under "kivo_preferred_player". Never change them:
// stored values must keep their meaning.
QString playerPreferenceId(PlayerPreference preference);
PlayerPreference playerPreferenceFromId(const std::optional<QString> &id);

class PlayerPreferenceController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Provided by the app")
    Q_PROPERTY(bool mpvEngine READ mpvEngine NOTIFY stateChanged)
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY stateChanged)
    Q_PROPERTY(bool isSaving READ isSaving NOTIFY stateChanged)
public:
    explicit PlayerPreferenceController(std::shared_ptr<account::PreferenceStore> prefs, QObject *parent = nullptr);

    std::shared_ptr<const PlayerPreferenceState> state() const { return m_state; }
    PlayerPreference preference() const { return m_state->preference; }
    bool mpvEngine() const { return m_state->preference == PlayerPreference::MpvEngine; }
    bool isLoading() const { return m_state->isLoading; }
    bool isSaving() const { return m_state->isSaving; }

    // False when the choice could not be stored (the previous engine is
    // back in the state); true otherwise, also when nothing had to change.
    QCoro::Task<bool> setPreference(PlayerPreference preference);
    Q_INVOKABLE void choose(bool mpv);

Q_SIGNALS:
    void stateChanged();

private:
    QCoro::Task<> load();
    void setState(PlayerPreferenceState state);

    std::shared_ptr<account::PreferenceStore> m_prefs;
    std::shared_ptr<const PlayerPreferenceState> m_state;
};

} // namespace kivo::playback
