#pragma once

// The one local resume entry: the last on-demand title closed part-way
// through, stored as JSON text in the preferences.

#include "core/Json.h"

#include <QString>

#include <optional>

namespace kivo::catalog {

struct WatchProgress {
    QString contentId; // the film's id, or the episode's
    QString title = QStringLiteral("Untitled");
    QString contentKind = QStringLiteral("unknown"); // a MediaKind name
    std::optional<QString> slug;                     // of the film, or of the series
    std::optional<QString> posterUrl;
    std::optional<QString> backdropUrl;
    bool isAdult = false;
    bool isPremium = false;
    qint64 positionMs = 0;
    qint64 durationMs = 0;
    qint64 updatedAtMs = 0; // milliseconds since the Unix epoch (UTC)
    std::optional<QString> episodeId;
    std::optional<QString> episodeTitle;
    std::optional<qint64> episodeNumber;
    std::optional<Json> videoSource; // a local-form VideoSource object
    bool operator==(const WatchProgress &) const = default;
};

// Reads an entry strictly: texts must be strings, flags booleans, the three
// times and "episodeNumber" JSON integers (1.5 and 1.0 fail); a "videoSource"
// that is not an object counts as absent. Throws JsonTypeError otherwise,
// also when object is not an object.
WatchProgress readWatchProgress(const Json &object);
// All fifteen keys, in order, nulls included.
Json writeWatchProgress(const WatchProgress &entry);

// positionMs / durationMs clamped to [0, 1]; 0 when durationMs < 1.
double progressFraction(const WatchProgress &entry);
// progressFraction as a whole percentage in [0, 99], the fraction dropped.
int watchedPercent(const WatchProgress &entry);
// Whether the home page offers "Resume Watching" for the entry: there is one,
// adult content is allowed or the entry is not adult, the duration is known,
// less than 95 % was watched, at least 30 seconds were, and it is not live.
bool showResumeCard(const std::optional<WatchProgress> &entry, bool adultAllowed);

} // namespace kivo::catalog
