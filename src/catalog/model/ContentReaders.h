#pragma once

// Readers from the service's JSON to the content records, and the writer of
// the local VideoSource form.
//
// Every reader is strict: a present member of the wrong type throws
// JsonTypeError, which fails the whole response being read. Absent and null
// members take the documented defaults. Texts marked "coerced" take any
// scalar (json::optCoercedText); integers take any number, truncated, and
// treat other values as absent; dates must be text and give none when they do
// not parse. Keys that are "accepted" are type-checked and not kept.

#include "catalog/model/ContentRecords.h"

#include <type_traits>
#include <utility>

namespace kivo::catalog {

// The title of a record the service sent without one.
QString untitledTitle();

// --- ContentSummary --------------------------------------------------------

// An item of a library page. id from "_id" only; image from "posterUrl",
// "coverUrl", "logo"; kind is the list's (movie, series or xMovie).
ContentSummary readLibraryItem(const Json &object, MediaKind listKind);

// A search result. id from "_id", then "id"; kind series when "isSeries",
// else movie (regular search) or xMovie (adult search, always adult).
// Items without a slug (absent or empty) are dropped after reading.
std::optional<ContentSummary> readSearchItem(const Json &object, bool adultSearch);

// A title of an actor's filmography. Image from "posterUrl" only; kind series
// or movie; "isAdult" when absent takes adultDefault (true on the adult actor
// page, else the response's own "isAdult"). Items without a slug are dropped.
std::optional<ContentSummary> readFilmographyItem(const Json &object, bool adultDefault);

// A watch-later entry: every field from its nested "item" object, the kind
// from the entry's "onModel" (else series when item.isSeries, else movie).
// Dropped when "item" is not an object or has neither "_id" nor "id".
std::optional<ContentSummary> readWatchLaterEntry(const Json &entry);

// An item of a home section of the given kind. Dropped when it has neither
// "_id" nor "id". Live items carry the match info and their logo as the wide
// image.
std::optional<ContentSummary> readHomeItem(const Json &object, MediaKind sectionKind);

// The summary of a detail, for adding it to the watch-later list.
ContentSummary summaryFromDetail(const ContentDetail &detail);

// --- Other records ---------------------------------------------------------

// The detail of a title requested as requestedKind (movie or xMovie);
// "isSeries" turns it into series. An xMovie keeps only its "direct" sources.
ContentDetail readContentDetail(const Json &object, MediaKind requestedKind);
Season readSeason(const Json &object);
Episode readEpisode(const Json &object);
// The service's form ("url_or_key", coerced "quality").
VideoSource readServerVideoSource(const Json &object);
// The local form stored in the resume entry ("urlOrKey").
VideoSource readLocalVideoSource(const Json &object);
// Exactly "label", "provider", "quality", "urlOrKey", "isDownloadable".
Json writeLocalVideoSource(const VideoSource &source);
SubtitleTrack readSubtitleTrack(const Json &object);
CastMember readCastMember(const Json &object);
LiveEvent readLiveEvent(const Json &object);
StreamingLink readStreamingLink(const Json &object);

// The actor response: its "actor" object, or the whole response when there is
// none. An empty person gives no profile. The name defaults to identifier;
// the filmography comes from "content".
std::optional<ActorProfile> readActorProfile(const Json &response, const QString &identifier, bool adult);

// --- Lists -----------------------------------------------------------------

// Reads every element of a JSON array of objects in order and keeps what the
// reader returns (dropping empty optionals). Throws when array is not an array
// or holds a non-object.
namespace detail {
template<typename T>
struct Unwrapped {
    using type = T;
};
template<typename T>
struct Unwrapped<std::optional<T>> {
    using type = T;
};
} // namespace detail

template<typename Reader>
auto readEach(const Json &array, Reader &&reader) {
    using Result = std::decay_t<std::invoke_result_t<Reader &, const Json &>>;
    using Item = typename detail::Unwrapped<Result>::type;
    if (!array.is_array())
        json::typeError("list", "a list", array);
    std::vector<Item> items;
    items.reserve(array.size());
    for (const Json &element : array) {
        json::requireObject(element, "list element");
        if constexpr (std::is_same_v<Item, Result>) {
            items.push_back(reader(element));
        } else if (auto item = reader(element)) {
            items.push_back(std::move(*item));
        }
    }
    return items;
}

// The items of a library page's list with the library item reader.
std::vector<ContentSummary> readLibraryItems(const Json &array, MediaKind listKind);

} // namespace kivo::catalog
