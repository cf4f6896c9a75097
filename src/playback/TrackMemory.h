#pragma once

// The viewer's audio and subtitle choices, remembered per series (every
// episode shares one), per film and per live event, in the plain
// preferences: one entry a title, "trackChoice.<title key>", a JSON object
// {"audio": pick, "subtitle": pick} where a pick is {"language", "name",
// "forced", "hearingImpaired", "commentary"} or {"off": true}. Members not
// known are kept when a pick is written, so the format only grows.

#include "account/PreferenceStore.h"
#include "catalog/state/ResumeDecision.h"
#include "playback/TrackChoice.h"

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

namespace kivo::playback {

struct RememberedTracks {
    std::optional<TrackPick> audio;
    std::optional<TrackPick> subtitle;
    bool operator==(const RememberedTracks &) const = default;
};

// The key a title's choices are kept under: its series for an episode, else
// the title itself.
QString trackMemoryKey(const catalog::PlayerArguments &title);
QString liveTrackMemoryKey(const QString &eventId);

// Reading and writing the JSON text of one entry.
RememberedTracks parseRememberedTracks(const QString &text);
QString withPick(const QString &text, TrackKind kind, const TrackPick &pick);

class TrackMemory {
public:
    explicit TrackMemory(std::shared_ptr<account::PreferenceStore> preferences);

    // Nothing remembered (or nothing readable) gives empty picks; storage
    // failures are logged and read as nothing.
    QCoro::Task<RememberedTracks> recall(QString key);
    // Storage failures are logged.
    QCoro::Task<> remember(QString key, TrackKind kind, TrackPick pick);

private:
    std::shared_ptr<account::PreferenceStore> m_preferences;
};

} // namespace kivo::playback
