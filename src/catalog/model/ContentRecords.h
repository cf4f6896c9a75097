#pragma once

// The content records of the catalogue: immutable values, built by the readers
// in ContentReaders.h and shared read-only (usually as shared_ptr<const T>)
// by services, state holders, screens and players.

#include "catalog/model/MediaKind.h"
#include "core/Json.h"

#include <QDateTime>
#include <QString>

#include <optional>
#include <vector>

namespace kivo::catalog {

// Teams and time of a live item of the home feed.
struct LiveMatchInfo {
    std::optional<QString> leagueTitle;
    std::optional<QString> homeTeamTitle;
    std::optional<QString> awayTeamTitle;
    std::optional<QString> homeTeamLogo;
    std::optional<QString> awayTeamLogo;
    std::optional<QDateTime> matchTime;
    bool operator==(const LiveMatchInfo &) const = default;
};

// One title as listed in library pages, home rows, search results and the
// watch-later list.
struct ContentSummary {
    QString id;
    QString title;
    MediaKind kind = MediaKind::Unknown;
    std::optional<QString> slug;
    std::optional<QString> posterUrl;
    std::optional<QString> wideImageUrl;
    std::optional<QString> rating;
    std::optional<QString> year;
    bool isPremium = false;
    bool isAdult = false;
    std::optional<QString> resolution;
    std::optional<LiveMatchInfo> match;
    bool operator==(const ContentSummary &) const = default;
};

// One playable source of a title or episode. provider "direct" means that
// urlOrKey is a plain URL; other providers are resolved to a stream first.
struct VideoSource {
    QString label;
    QString provider;
    QString quality;
    QString urlOrKey;
    bool isDownloadable = false;
    bool operator==(const VideoSource &) const = default;
};

// A subtitle entry. Nothing reads its content yet; lists carry one per element.
struct SubtitleTrack {
    bool operator==(const SubtitleTrack &) const = default;
};

struct CastMember {
    QString name;
    std::optional<QString> characterName;
    std::optional<QString> profileUrl;
    std::optional<QString> slug; // the actor page is requested with it
    bool operator==(const CastMember &) const = default;
};

struct Episode {
    QString id;
    QString title;
    qint64 episodeNumber = 0;
    std::optional<QString> imageUrl;
    std::vector<VideoSource> videoSources;
    std::vector<SubtitleTrack> subtitleTracks;
    bool operator==(const Episode &) const = default;
};

// An empty episodes list means that the episodes are fetched separately.
struct Season {
    QString id;
    qint64 seasonNumber = 0;
    std::vector<Episode> episodes;
    bool operator==(const Season &) const = default;
};

// The full record of one title.
struct ContentDetail {
    QString id;
    QString title;
    MediaKind kind = MediaKind::Unknown;
    std::optional<QString> slug;
    std::optional<QString> description;
    std::optional<QString> posterUrl;
    std::optional<QString> backdropUrl;
    std::optional<QString> year;
    std::optional<qint64> durationInMinutes;
    bool isPremium = false;
    bool isAdult = false;
    std::optional<QString> rating;
    std::optional<QString> resolution;
    std::vector<VideoSource> videoSources;
    std::vector<SubtitleTrack> subtitleTracks;
    std::vector<Season> seasons;
    std::vector<CastMember> cast;
    bool operator==(const ContentDetail &) const = default;
};

// One server or feed of a live event.
struct StreamingLink {
    QString serverName;
    QString url;
    QString linkType;
    std::optional<QString> resolution;
    std::optional<Json> drmKeys; // always a JSON object when present
    bool operator==(const StreamingLink &) const = default;
};

// A live match or a 24/7 channel. Without matchTime it is presented as live now.
struct LiveEvent {
    QString id;
    QString title;
    std::optional<QString> logoUrl;
    bool isPremium = false;
    std::optional<QString> leagueTitle;
    std::optional<QString> homeTeamLogo;
    std::optional<QString> awayTeamLogo;
    std::optional<QDateTime> matchTime;
    std::optional<QString> streamUrl;
    std::vector<StreamingLink> streamingLinks;
    bool operator==(const LiveEvent &) const = default;
};

struct ActorProfile {
    QString name;
    std::optional<QString> profileUrl;
    std::optional<QString> bio;
    std::vector<ContentSummary> filmography;
    bool operator==(const ActorProfile &) const = default;
};

} // namespace kivo::catalog
