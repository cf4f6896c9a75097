/*
 * Turns plain values into the live player's decisions and texts, keeping no state between calls.
 * liveRouteView builds the player's arguments from a lookup, and liveRestartNeeded compares two
 * such sets to tell whether the stream must start over. The retry delay counts the retries already
 * made, while the notice prints the attempt number it is given.
 */
#include "playback/LiveRules.h"

#include "playback/StreamResolver.h"

#include <QCoreApplication>

namespace kivo::playback {

int liveRetryDelayMs(int retriesMade) {
    if (retriesMade < 0)
        retriesMade = 0;
    if (retriesMade >= 4)
        return 10000;
    // Three retries made give 1000 << 3 = 8000 ms; four would give 16000, so the cap above takes
    // over there. A negative shift would be undefined, hence the lower bound.
    return 1000 << retriesMade;
}

QString liveUnavailableMessage() {
    return QCoreApplication::translate("LivePlayer", "Stream is currently unavailable.");
}

QString liveStartFailedMessage() {
    return QCoreApplication::translate("LivePlayer", "Unable to start stream. Please try again soon.");
}

QString liveGaveUpMessage() {
    return QCoreApplication::translate("LivePlayer", "Unable to play stream. Please check your connection.");
}

QString liveFallbackNotice() {
    return QCoreApplication::translate("LivePlayer", "Default player restored for this stream.");
}

QString liveRetryNotice(int attempt) {
    return QCoreApplication::translate("LivePlayer", "Connection issue. Retrying... (%1/%2)")
        .arg(attempt)
        .arg(kLiveMaxRetries);
}

namespace {

std::optional<PlaybackDrmType> drmTypeOf(const std::optional<PlaybackSource> &source) {
    if (!source || !source->drm)
        return std::nullopt;
    return source->drm->type;
}

} // namespace

bool liveRestartNeeded(const LivePlayerArguments &before, const LivePlayerArguments &after) {
    const QString urlBefore = before.source ? before.source->url : QString();
    const QString urlAfter = after.source ? after.source->url : QString();
    // A missing source and one with an empty URL both read as an empty string, so presence is
    // compared separately.
    return urlBefore != urlAfter || before.source.has_value() != after.source.has_value() ||
           drmTypeOf(before.source) != drmTypeOf(after.source) || before.preference != after.preference;
}

LiveRouteView liveRouteView(const core::AsyncValue<std::shared_ptr<const catalog::LiveEvent>> &lookup,
                            const std::shared_ptr<const catalog::LiveEvent> &initial, int feedIndex,
                            PlayerPreference preference) {
    LiveRouteView view;
    if (lookup.hasError()) {
        view.errorMessage = lookup.errorMessage();
        return view;
    }
    std::shared_ptr<const catalog::LiveEvent> shown = initial;
    // A lookup may succeed with a null event; the caller's event then stays.
    if (lookup.hasValue() && lookup.value() && *lookup.value())
        shown = *lookup.value();
    if (!shown)
        shown = std::make_shared<const catalog::LiveEvent>();
    const auto &links = !shown->streamingLinks.empty() || !initial ? shown->streamingLinks : initial->streamingLinks;
    LivePlayerArguments arguments;
    arguments.event = shown;
    arguments.source = sourceForLiveFeed(links, shown->streamUrl, feedIndex);
    arguments.preference = preference;
    view.player = std::move(arguments);
    return view;
}

PlayerKeyAction liveKeyAction(int key) {
    switch (key) {
    case Qt::Key_Left:
    case Qt::Key_Right:
        return PlayerKeyAction::ShowControls;
    // Caught here so that they never reach the on-demand table.
    case Qt::Key_AudioRewind:
    case Qt::Key_AudioForward:
        return PlayerKeyAction::None;
    default:
        return playerKeyAction(key);
    }
}

} // namespace kivo::playback
