/*
 * Maps between kinds and their text names, and from library lists to item kinds. Names written by
 * mediaKindName parse back to the same kind, because parsing ignores case: "xMovie" becomes
 * "xmovie" and matches.
 */
#include "catalog/model/MediaKind.h"

namespace kivo::catalog {

MediaKind parseMediaKind(const QString &text) {
    const QString lower = text.toLower();
    if (lower == QLatin1String("live") || lower == QLatin1String("match"))
        return MediaKind::Live;
    if (lower == QLatin1String("movie"))
        return MediaKind::Movie;
    if (lower == QLatin1String("serie") || lower == QLatin1String("series"))
        return MediaKind::Series;
    if (lower == QLatin1String("xmovie") || lower == QLatin1String("x-movie"))
        return MediaKind::XMovie;
    return MediaKind::Unknown;
}

// No text and unrecognised text both give Unknown, so callers need a single test.
MediaKind parseMediaKind(const std::optional<QString> &text) {
    return text ? parseMediaKind(*text) : MediaKind::Unknown;
}

QString mediaKindName(MediaKind kind) {
    switch (kind) {
    case MediaKind::Live:
        return QStringLiteral("live");
    case MediaKind::Movie:
        return QStringLiteral("movie");
    case MediaKind::Series:
        return QStringLiteral("series");
    case MediaKind::XMovie:
        return QStringLiteral("xMovie");
    case MediaKind::Unknown:
        break;
    }
    // Also the answer for a value outside the enum.
    return QStringLiteral("unknown");
}

MediaKind libraryItemKind(MediaLibraryCategory category) {
    switch (category) {
    case MediaLibraryCategory::Movies:
        return MediaKind::Movie;
    case MediaLibraryCategory::Series:
        return MediaKind::Series;
    case MediaLibraryCategory::XMovies:
        break;
    }
    // Shared exit for XMovies and any value outside the enum, so an unexpected category is treated
    // as adult.
    return MediaKind::XMovie;
}

} // namespace kivo::catalog
