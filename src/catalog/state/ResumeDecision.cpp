/*
 * Converts between a closing player's state and the stored resume entry. On close, progressOnClose
 * filters by kind, duration, source and position, then flattens the title into a WatchProgress;
 * resume later rebuilds the player arguments from that entry or falls back to the detail page. The
 * two mirror each other field by field, so a field added to PlayerArguments must be carried
 * through both to survive the round trip.
 */
#include "catalog/state/ResumeDecision.h"

#include "catalog/model/ContentReaders.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QStringList>

#include <cmath>

namespace kivo::catalog {
namespace {

// Whole milliseconds, the fraction dropped; unknown, negative or endless
// values count as 0.
qint64 wholeMilliseconds(double value) {
    if (!std::isfinite(value) || value <= 0)
        return 0;
    // Capped before the cast, because converting a double beyond the qint64 range is undefined
    // behaviour.
    return value >= 9.0e18 ? qint64(9'000'000'000'000'000'000) : qint64(std::trunc(value));
}

} // namespace

std::optional<WatchProgress> progressOnClose(const PlayerArguments &title, double positionMs, double durationMs,
                                             qint64 nowMs) {
    if (title.kind == MediaKind::Live)
        return std::nullopt;
    const qint64 duration = wholeMilliseconds(durationMs);
    if (duration <= 0 || title.source.urlOrKey.isEmpty())
        return std::nullopt;
    const qint64 position = wholeMilliseconds(positionMs);
    // The duration check above keeps this division from dividing by zero. With a duration of
    // 100000 ms, positions 30000 to 94999 are kept; 29999 counts as 29 seconds and 95000 is
    // exactly 0.95, so both are dropped.
    if (double(position) / double(duration) >= 0.95 || position / 1000 < 30)
        return std::nullopt;

    WatchProgress entry;
    entry.contentId = title.contentId;
    entry.title = title.title;
    entry.contentKind = mediaKindName(title.kind);
    entry.slug = title.slug;
    entry.posterUrl = title.posterUrl;
    entry.backdropUrl = title.backdropUrl;
    entry.isAdult = title.isAdult;
    entry.isPremium = title.isPremium;
    entry.positionMs = position;
    entry.durationMs = duration;
    entry.updatedAtMs = nowMs;
    entry.episodeId = title.episodeId;
    entry.episodeTitle = title.episodeTitle;
    entry.episodeNumber = title.episodeNumber;
    entry.videoSource = writeLocalVideoSource(title.source);
    return entry;
}

ResumeAction resume(const WatchProgress &entry) {
    ResumeAction action;
    const MediaKind kind = parseMediaKind(entry.contentKind);
    std::optional<VideoSource> source;
    if (entry.videoSource) {
        try {
            source = readLocalVideoSource(*entry.videoSource);
        } catch (const JsonTypeError &) {
            source.reset(); // an unreadable source is no source: the slug decides
        }
    }
    if (source && !source->urlOrKey.isEmpty()) {
        action.target = ResumeAction::Target::Player;
        // Filled by position, so the order must match the declaration of PlayerArguments; swapping
        // neighbours of the same type, such as posterUrl and backdropUrl, would still compile.
        action.player = PlayerArguments{
            entry.contentId, entry.title,     kind,    entry.slug,      entry.posterUrl,    entry.backdropUrl,
            entry.isAdult,   entry.isPremium, *source, entry.episodeId, entry.episodeTitle, entry.episodeNumber};
        action.startPositionMs = entry.positionMs;
    } else if (entry.slug && !entry.slug->isEmpty()) {
        action.target = ResumeAction::Target::Detail;
        action.slug = *entry.slug;
        action.kind = kind;
        action.title = entry.title;
    }
    return action;
}

QString resumeCardDetail(const WatchProgress &entry) {
    QStringList parts;
    // Without a positive number the episode title is left out too. Number 3, title " Pilot " and
    // the adult flag give "Episode 3 • Pilot • 18+" when untranslated.
    if (entry.episodeNumber && *entry.episodeNumber > 0) {
        QString episode = QCoreApplication::translate("ResumeCard", "Episode %1").arg(*entry.episodeNumber);
        const QString episodeTitle = entry.episodeTitle.value_or(QString()).trimmed();
        if (!episodeTitle.isEmpty())
            episode += QStringLiteral(" • ") + episodeTitle;
        parts << episode;
    }
    if (entry.isAdult)
        parts << QStringLiteral("18+");
    if (entry.isPremium)
        parts << QCoreApplication::translate("ResumeCard", "Premium");
    return parts.join(QStringLiteral(" • "));
}

} // namespace kivo::catalog
