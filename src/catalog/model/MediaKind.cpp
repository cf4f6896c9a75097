#include "catalog/model/MediaKind.h"

namespace kivo::catalog {

MediaKind parseMediaKind(const QString &text) {
    const QString lower = text.toLower();
    if (lower == QLatin1String("live") || lower == QLatin1String("match"))
        return MediaKind::live;
    if (lower == QLatin1String("movie"))
        return MediaKind::movie;
    if (lower == QLatin1String("serie") || lower == QLatin1String("series"))
        return MediaKind::series;
    if (lower == QLatin1String("xmovie") || lower == QLatin1String("x-movie"))
        return MediaKind::xMovie;
    return MediaKind::unknown;
}

MediaKind parseMediaKind(const std::optional<QString> &text) {
    return text ? parseMediaKind(*text) : MediaKind::unknown;
}

QString mediaKindName(MediaKind kind) {
    switch (kind) {
    case MediaKind::live:
        return QStringLiteral("live");
    case MediaKind::movie:
        return QStringLiteral("movie");
    case MediaKind::series:
        return QStringLiteral("series");
    case MediaKind::xMovie:
        return QStringLiteral("xMovie");
    case MediaKind::unknown:
        break;
    }
    return QStringLiteral("unknown");
}

MediaKind libraryItemKind(MediaLibraryCategory category) {
    switch (category) {
    case MediaLibraryCategory::movies:
        return MediaKind::movie;
    case MediaLibraryCategory::series:
        return MediaKind::series;
    case MediaLibraryCategory::xMovies:
        break;
    }
    return MediaKind::xMovie;
}

} // namespace kivo::catalog
