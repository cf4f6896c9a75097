/*
 * Converts a resume entry to and from JSON and derives what the home page needs from it. Reading
 * fills a default for each required field that is missing, while writing always puts out the same
 * keys. The two times meet in progressFraction, on which both the percentage and the decision to
 * show the card rest.
 */
#include "catalog/model/WatchProgress.h"

#include "catalog/model/ContentReaders.h"

#include <algorithm>

namespace kivo::catalog {
namespace {

Json optionalText(const std::optional<QString> &value) {
    // An empty text that is present stays a string, so it remains distinct from an absent one,
    // which becomes null.
    return value ? Json(json::fromQString(*value)) : Json(nullptr);
}

} // namespace

WatchProgress readWatchProgress(const Json &object) {
    using json::optFlag;
    using json::optStrictInteger;
    using json::optText;
    json::requireObject(object, "resume entry");

    WatchProgress e;
    e.contentId = optText(object, "contentId").value_or(QString());
    e.title = optText(object, "title").value_or(untitledTitle());
    e.contentKind = optText(object, "contentKind").value_or(QStringLiteral("unknown"));
    e.slug = optText(object, "slug");
    e.posterUrl = optText(object, "posterUrl");
    e.backdropUrl = optText(object, "backdropUrl");
    e.isAdult = optFlag(object, "isAdult").value_or(false);
    e.isPremium = optFlag(object, "isPremium").value_or(false);
    // No range check is made here: a negative position or a zero duration is kept as read, and
    // progressFraction copes with both.
    e.positionMs = optStrictInteger(object, "positionMs").value_or(0);
    e.durationMs = optStrictInteger(object, "durationMs").value_or(0);
    e.updatedAtMs = optStrictInteger(object, "updatedAtMs").value_or(0);
    e.episodeId = optText(object, "episodeId");
    e.episodeTitle = optText(object, "episodeTitle");
    e.episodeNumber = optStrictInteger(object, "episodeNumber");
    if (const Json *source = json::member(object, "videoSource"); source && source->is_object())
        e.videoSource = *source;
    return e;
}

Json writeWatchProgress(const WatchProgress &e) {
    Json out = Json::object();
    out["contentId"] = json::fromQString(e.contentId);
    out["title"] = json::fromQString(e.title);
    out["contentKind"] = json::fromQString(e.contentKind);
    out["slug"] = optionalText(e.slug);
    out["posterUrl"] = optionalText(e.posterUrl);
    out["backdropUrl"] = optionalText(e.backdropUrl);
    out["isAdult"] = e.isAdult;
    out["isPremium"] = e.isPremium;
    out["positionMs"] = e.positionMs;
    out["durationMs"] = e.durationMs;
    out["updatedAtMs"] = e.updatedAtMs;
    out["episodeId"] = optionalText(e.episodeId);
    out["episodeTitle"] = optionalText(e.episodeTitle);
    // The optional is tested, not the number, so episode 0 is written as 0 and not as null.
    out["episodeNumber"] = e.episodeNumber ? Json(*e.episodeNumber) : Json(nullptr);
    out["videoSource"] = e.videoSource ? *e.videoSource : Json(nullptr);
    return out;
}

double progressFraction(const WatchProgress &entry) {
    // Keeps the division away from zero and negative durations.
    if (entry.durationMs < 1)
        return 0.0;
    return std::clamp(double(entry.positionMs) / double(entry.durationMs), 0.0, 1.0);
}

// A position of 599000 in 600000 gives 99.83 and is cut to 99; a finished title also stays at 99
// and never shows 100.
int watchedPercent(const WatchProgress &entry) { return int(std::clamp(progressFraction(entry) * 100.0, 0.0, 99.0)); }

bool showResumeCard(const std::optional<WatchProgress> &entry, bool adultAllowed) {
    // With a duration of 600000 the card shows from position 30000 up to, but not including,
    // 570000. A title of 31000 never qualifies, as 30000 is already past 95 % of it.
    return entry && (adultAllowed || !entry->isAdult) && entry->durationMs > 0 && progressFraction(*entry) < 0.95 &&
           entry->positionMs >= 30000 && entry->contentKind.toLower() != QLatin1String("live");
}

} // namespace kivo::catalog
