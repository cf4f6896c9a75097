#pragma once

// The live player's decisions that need no engine: what it plays for an
// event, when new arguments restart it, the retry ladder and its notices,
// and its keys.

#include "catalog/model/ContentRecords.h"
#include "core/AsyncValue.h"
#include "playback/EnginePreference.h"
#include "playback/PlaybackSource.h"
#include "playback/PlayerRules.h"

#include <QString>

#include <memory>
#include <optional>

namespace kivo::playback {

inline constexpr int kLiveMaxRetries = 5;
// A stream that played this long after a recovery has its retries back.
inline constexpr int kLiveSteadyMs = 60000;
inline constexpr int kLiveFallbackNoticeMs = 3000;

// What a live player shows: no stream to play, a start that failed, the
// retries used up, and the notice of a runtime fallback.
QString liveUnavailableMessage();
QString liveStartFailedMessage();
QString liveGaveUpMessage();
QString liveFallbackNotice();

// The delay before retry n + 1 when n retries were made: 2^n seconds, at
// most 10 (1, 2, 4, 8, 10 s).
int liveRetryDelayMs(int retriesMade);
// "Connection issue. Retrying... (n/5)".
QString liveRetryNotice(int attempt);

// What the live player plays and describes.
struct LivePlayerArguments {
    std::shared_ptr<const catalog::LiveEvent> event;
    std::optional<PlaybackSource> source; // none: nothing to play
    PlayerPreference preference = PlayerPreference::BuiltInEngine;
};

// Whether new arguments restart the stream: the URL, the DRM type (both
// absent counts as equal) or the preference changed. Headers alone do not.
bool liveRestartNeeded(const LivePlayerArguments &before, const LivePlayerArguments &after);

// The page's view of the single-event lookup: the player for the event
// shown (the lookup's, else the caller's while it loads or finds nothing),
// or the lookup's failure instead of the player.
struct LiveRouteView {
    std::optional<LivePlayerArguments> player;
    QString errorMessage; // set when the lookup failed
};
// The source is the feed at feedIndex among the shown event's links (the
// caller's when the shown event has none), with the shown event's stream URL
// as the fallback.
LiveRouteView liveRouteView(const core::AsyncValue<std::shared_ptr<const catalog::LiveEvent>> &lookup,
                            const std::shared_ptr<const catalog::LiveEvent> &initial, int feedIndex,
                            PlayerPreference preference);

// The on-demand key table, but Left and Right only reveal the controls and
// there is no rewind or fast-forward.
PlayerKeyAction liveKeyAction(int key);

} // namespace kivo::playback
