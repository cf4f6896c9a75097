#pragma once

#include <QMetaObject>
#include <QString>

#include <optional>

namespace kivo::catalog {
Q_NAMESPACE

// The kind of a title. The names ("live", "movie", "series", "xMovie",
// "unknown") are stored in the resume entry.
enum class MediaKind { Live, Movie, Series, XMovie, Unknown };
Q_ENUM_NS(MediaKind)

// The paged library lists; xMovies is the adult list.
enum class MediaLibraryCategory { Movies, Series, XMovies };
Q_ENUM_NS(MediaLibraryCategory)

// Lower-cases the text (no trimming) and compares it exactly: "live" and
// "match" are live, "movie" movie, "serie" and "series" series, "xmovie" and
// "x-movie" xMovie; anything else, and no text, is unknown.
MediaKind parseMediaKind(const std::optional<QString> &text);
MediaKind parseMediaKind(const QString &text);

// The value's own name, exactly as declared.
QString mediaKindName(MediaKind kind);

// The kind of the items of a library list: movie, series or xMovie.
MediaKind libraryItemKind(MediaLibraryCategory category);

} // namespace kivo::catalog
