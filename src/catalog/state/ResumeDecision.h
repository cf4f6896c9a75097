#pragma once

// What the on-demand player was opened with, what it keeps as the resume
// entry when it closes, and what selecting the "Resume Watching" card opens.

#include "catalog/model/ContentRecords.h"
#include "catalog/model/WatchProgress.h"

#include <QString>

#include <optional>

namespace kivo::catalog {

// What the on-demand player was opened with: the title it plays and the
// source; for an episode its id, title and number (and contentId is the
// episode's id).
struct PlayerArguments {
    QString contentId;
    QString title;
    MediaKind kind = MediaKind::Movie;
    std::optional<QString> slug;
    std::optional<QString> posterUrl;
    std::optional<QString> backdropUrl;
    bool isAdult = false;
    bool isPremium = false;
    VideoSource source;
    std::optional<QString> episodeId;
    std::optional<QString> episodeTitle;
    std::optional<qint64> episodeNumber;
    bool operator==(const PlayerArguments &) const = default;
};

// The entry to keep when the player closes at positionMs of durationMs
// (fractions dropped; unknown or invalid durations count as 0): only for a
// title that is not live, with a known duration and a source, watched for at
// least 30 whole seconds and less than 95 %. None means: do not keep one.
std::optional<WatchProgress> progressOnClose(const PlayerArguments &title, double positionMs, double durationMs,
                                             qint64 nowMs);

// What selecting the resume card opens.
struct ResumeAction {
    enum class Target { Nothing, Player, Detail };
    Target target = Target::Nothing;
    // Target::Player: the stored title and source, starting at startPositionMs.
    PlayerArguments player;
    qint64 startPositionMs = 0;
    // Target::Detail: the title's page by slug.
    QString slug;
    MediaKind kind = MediaKind::Unknown;
    QString title;
};

// The player with the stored source when it has a URL or key; else the
// detail page when the entry has a slug; else nothing.
ResumeAction resume(const WatchProgress &entry);

// The card's detail line: "Episode N" (with " • " and the episode title when
// it is not blank) when the number is above 0, "18+" when adult, "Premium"
// when premium, joined with " • "; empty when none applies.
QString resumeCardDetail(const WatchProgress &entry);

} // namespace kivo::catalog
