/*
 * Turns the service's JSON into content record values and writes the local video source form back
 * to JSON. A reader of a single record first demands an object, then pulls its members through the
 * json helpers and the small local ones built on them, so a wrong-typed member throws through
 * every enclosing reader. Nesting follows the data: a detail reads seasons, a season its episodes,
 * an episode its sources and subtitles, with readEach walking the lists. A reader that returns an
 * empty optional drops its item, and readEach leaves it out. No state is kept between calls.
 */
#include "catalog/model/ContentReaders.h"

#include <QCoreApplication>

#include <initializer_list>

namespace kivo::catalog {
namespace {

using json::member;
using json::optCoercedText;
using json::optDateTime;
using json::optFlag;
using json::optObjectArray;
using json::optText;
using json::optTruncatedInteger;

// The first of the keys that is present (not absent, not null), which must
// then be text; later keys are not looked at.
std::optional<QString> firstPresentText(const Json &object, std::initializer_list<std::string_view> keys) {
    for (std::string_view key : keys) {
        // With "_id" then "id", a null "_id" moves on to "id", but a numeric "_id" throws even
        // when "id" holds good text. An empty text counts as present and ends the search.
        if (member(object, key))
            return optText(object, key);
    }
    return std::nullopt;
}

bool flag(const Json &object, std::string_view key, bool fallback = false) {
    return optFlag(object, key).value_or(fallback);
}

// The fallback stands in for absent or null only; a present empty text is kept as it is.
QString text(const Json &object, std::string_view key, const QString &fallback) {
    auto value = optText(object, key);
    return value ? std::move(*value) : fallback;
}

// Reads a list member element by element; absent or null is an empty list.
template<typename Reader>
auto list(const Json &object, std::string_view key, Reader reader) {
    const Json *array = optObjectArray(object, key);
    // The decltype names the vector type readEach would return, so both arms agree and the
    // reader's type fixes the element type. Its operand is never evaluated.
    return array ? readEach(*array, reader) : decltype(readEach(Json::array(), reader)){};
}

// "title", "slug", "rating", "year", "isPremium", "resolution": the fields
// shared by the library, search, filmography and watch-later readers.
ContentSummary commonSummary(const Json &object) {
    ContentSummary s;
    s.title = text(object, "title", untitledTitle());
    s.slug = optText(object, "slug");
    s.rating = optCoercedText(object, "rating");
    s.year = optCoercedText(object, "year");
    s.isPremium = flag(object, "isPremium");
    s.resolution = optCoercedText(object, "resolution");
    return s;
}

std::optional<QString> posterCoverOrLogo(const Json &object) {
    return firstPresentText(object, {"posterUrl", "coverUrl", "logo"});
}

bool hasSlug(const ContentSummary &s) { return s.slug && !s.slug->isEmpty(); }

// The results are dropped because only the exception matters: a non-text value in a member that no
// record stores still fails the response.
void acceptText(const Json &object, std::initializer_list<std::string_view> keys) {
    for (std::string_view key : keys)
        optText(object, key);
}

} // namespace

// Looked up on every call rather than held in a constant, so the text follows the translator
// installed at that moment.
QString untitledTitle() { return QCoreApplication::translate("ContentReaders", "Untitled"); }

ContentSummary readLibraryItem(const Json &object, MediaKind listKind) {
    json::requireObject(object, "library item");
    ContentSummary s = commonSummary(object);
    // An item without "_id" is kept with an empty id, where readHomeItem would drop it.
    s.id = text(object, "_id", QString());
    s.posterUrl = posterCoverOrLogo(object);
    s.kind = listKind;
    s.isAdult = flag(object, "isAdult");
    return s;
}

std::vector<ContentSummary> readLibraryItems(const Json &array, MediaKind listKind) {
    // readLibraryItem returns a plain summary, not an optional, so the result has one entry per
    // element, in the same order.
    return readEach(array, [listKind](const Json &item) { return readLibraryItem(item, listKind); });
}

std::optional<ContentSummary> readSearchItem(const Json &object, bool adultSearch) {
    json::requireObject(object, "search item");
    ContentSummary s = commonSummary(object);
    s.id = firstPresentText(object, {"_id", "id"}).value_or(QString());
    s.posterUrl = posterCoverOrLogo(object);
    // "isSeries" wins over the search type: a series found by an adult search gets kind Series,
    // not XMovie, and the next step still marks it adult.
    s.kind = flag(object, "isSeries") ? MediaKind::Series : adultSearch ? MediaKind::XMovie : MediaKind::Movie;
    // In an adult search the short circuit leaves "isAdult" unread, so a wrong type there does not
    // throw.
    s.isAdult = adultSearch || flag(object, "isAdult");
    // Tested after the members are read, so an item without a slug but with a wrong-typed member
    // still throws instead of being dropped.
    if (!hasSlug(s))
        return std::nullopt;
    return s;
}

std::optional<ContentSummary> readFilmographyItem(const Json &object, bool adultDefault) {
    json::requireObject(object, "filmography item");
    ContentSummary s = commonSummary(object);
    s.id = text(object, "_id", QString());
    s.posterUrl = optText(object, "posterUrl");
    s.kind = flag(object, "isSeries") ? MediaKind::Series : MediaKind::Movie;
    // An explicit false beats adultDefault; the default only fills an absent or null flag.
    s.isAdult = flag(object, "isAdult", adultDefault);
    if (!hasSlug(s))
        return std::nullopt;
    return s;
}

std::optional<ContentSummary> readWatchLaterEntry(const Json &entry) {
    json::requireObject(entry, "watch-later entry");
    const Json *item = member(entry, "item");
    // An "item" that is, say, a bare id text drops just this entry; it does not throw and fail the
    // list.
    if (!item || !item->is_object())
        return std::nullopt;
    // Resolved before the other members, so an entry without an id is dropped with the rest
    // unchecked. An empty id text still passes.
    auto id = firstPresentText(*item, {"_id", "id"});
    if (!id)
        return std::nullopt;
    ContentSummary s = commonSummary(*item);
    s.id = std::move(*id);
    s.posterUrl = posterCoverOrLogo(*item);
    s.kind = parseMediaKind(optText(entry, "onModel"));
    // A missing or unrecognised "onModel", such as "content", parses to Unknown and falls back on
    // the item's flag. A recognised one wins, and "isSeries" is then not even type-checked.
    if (s.kind == MediaKind::Unknown)
        s.kind = flag(*item, "isSeries") ? MediaKind::Series : MediaKind::Movie;
    s.isAdult = flag(*item, "isAdult");
    return s;
}

std::optional<ContentSummary> readHomeItem(const Json &object, MediaKind sectionKind) {
    json::requireObject(object, "home item");
    auto id = firstPresentText(object, {"_id", "id"});
    if (!id)
        return std::nullopt;
    ContentSummary s;
    s.id = std::move(*id);
    s.kind = sectionKind;
    // The section kind decides which members are read at all: a wrong-typed "rating" fails a movie
    // but goes unnoticed in a live section. With no default label, a compiler with switch warnings
    // on can point out a kind added later.
    switch (sectionKind) {
    case MediaKind::Live: {
        s.title = text(object, "title", QCoreApplication::translate("ContentReaders", "Live"));
        s.wideImageUrl = optText(object, "logo");
        s.isPremium = flag(object, "isPremium");
        // Text only, unlike commonSummary: a numeric 1080 throws here but would be coerced there.
        // The movie and series branch below does the same.
        s.resolution = optText(object, "resolution");
        LiveMatchInfo match;
        match.leagueTitle = optText(object, "leagueTitle");
        match.homeTeamTitle = optText(object, "homeTeamTitle");
        match.awayTeamTitle = optText(object, "awayTeamTitle");
        match.homeTeamLogo = optText(object, "homeTeamLogo");
        match.awayTeamLogo = optText(object, "awayTeamLogo");
        match.matchTime = optDateTime(object, "matchTime");
        // Set for every live item, even when all its fields are absent, so having a match does not
        // mean that teams or a time are known.
        s.match = std::move(match);
        break;
    }
    case MediaKind::Unknown:
        s.title = text(object, "title", untitledTitle());
        s.slug = optText(object, "slug");
        s.posterUrl = optText(object, "posterUrl");
        break;
    case MediaKind::Movie:
    case MediaKind::Series:
    case MediaKind::XMovie:
        s.title = text(object, "title", untitledTitle());
        s.slug = optText(object, "slug");
        s.posterUrl = firstPresentText(object, {"posterUrl", "coverUrl"});
        s.rating = optCoercedText(object, "rating");
        s.year = optCoercedText(object, "year");
        s.isPremium = flag(object, "isPremium");
        s.isAdult = flag(object, "isAdult");
        s.resolution = optText(object, "resolution");
        break;
    }
    return s;
}

ContentSummary summaryFromDetail(const ContentDetail &detail) {
    ContentSummary s;
    s.id = detail.id;
    s.title = detail.title;
    s.kind = detail.kind;
    s.slug = detail.slug;
    // The backdrop replaces only an absent poster, not an empty one. Since it also fills
    // wideImageUrl, both images can hold the same URL.
    s.posterUrl = detail.posterUrl ? detail.posterUrl : detail.backdropUrl;
    s.wideImageUrl = detail.backdropUrl;
    s.rating = detail.rating;
    s.year = detail.year;
    s.isPremium = detail.isPremium;
    s.isAdult = detail.isAdult;
    s.resolution = detail.resolution;
    return s;
}

ContentDetail readContentDetail(const Json &object, MediaKind requestedKind) {
    json::requireObject(object, "content");
    ContentDetail d;
    d.id = text(object, "_id", QString());
    d.title = text(object, "title", untitledTitle());
    // A true "isSeries" overrides even a requested XMovie, and the source filter at the end is
    // then skipped.
    d.kind = flag(object, "isSeries") ? MediaKind::Series : requestedKind;
    d.slug = optText(object, "slug");
    d.description = optText(object, "description");
    d.posterUrl = optText(object, "posterUrl");
    d.backdropUrl = optText(object, "backdropUrl");
    d.year = optCoercedText(object, "year");
    d.durationInMinutes = optTruncatedInteger(object, "durationInMinutes");
    d.isPremium = flag(object, "isPremium");
    d.isAdult = flag(object, "isAdult");
    d.rating = optCoercedText(object, "rating");
    d.resolution = optCoercedText(object, "resolution");
    d.videoSources = list(object, "videoSources", readServerVideoSource);
    d.subtitleTracks = list(object, "subtitleTracks", readSubtitleTrack);
    d.seasons = list(object, "seasons", readSeason);
    d.cast = list(object, "cast", readCastMember);
    acceptText(object, {"status"});
    // "views" is an integer, which never fails.

    // The adult catalogue plays only plain URLs.
    if (d.kind == MediaKind::XMovie) {
        // Case is ignored, so "Direct" stays. A source sent without a provider also stays, because
        // its reader has already filled in "direct".
        std::erase_if(d.videoSources,
                      [](const VideoSource &source) { return source.provider.toLower() != QLatin1String("direct"); });
    }
    return d;
}

Season readSeason(const Json &object) {
    json::requireObject(object, "season");
    Season season;
    season.id = text(object, "_id", QString());
    // 0 stands for a missing number as well as for a real season 0.
    season.seasonNumber = optTruncatedInteger(object, "seasonNumber").value_or(0);
    season.episodes = list(object, "episodes", readEpisode);
    acceptText(object, {"title", "description", "posterUrl"});
    return season;
}

Episode readEpisode(const Json &object) {
    json::requireObject(object, "episode");
    Episode e;
    e.id = text(object, "_id", QString());
    e.title = text(object, "title", QCoreApplication::translate("ContentReaders", "Episode"));
    e.episodeNumber = optTruncatedInteger(object, "episodeNumber").value_or(0);
    // The order is the preference: with a null "posterUrl" and both "thumbnail" and "image" set,
    // "thumbnail" is taken and "image" is not looked at.
    e.imageUrl = firstPresentText(
        object, {"posterUrl", "thumbnailUrl", "thumbnail", "stillUrl", "stillPath", "imageUrl", "image", "coverUrl"});
    e.videoSources = list(object, "videoSources", readServerVideoSource);
    e.subtitleTracks = list(object, "subtitleTracks", readSubtitleTrack);
    acceptText(object, {"description"});
    // Called only for its type check: a non-text date throws, while a text that does not parse
    // passes.
    optDateTime(object, "releaseDate");
    return e;
}

VideoSource readServerVideoSource(const Json &object) {
    json::requireObject(object, "video source");
    VideoSource v;
    v.label = text(object, "label", QCoreApplication::translate("ContentReaders", "Source"));
    // This default has weight: readContentDetail filters an xMovie's sources by provider.
    v.provider = text(object, "provider", QStringLiteral("direct"));
    v.quality = optCoercedText(object, "quality").value_or(QString());
    v.urlOrKey = text(object, "url_or_key", QString());
    v.isDownloadable = flag(object, "isDownloadable");
    return v;
}

// Reads back what writeLocalVideoSource writes, so "quality" is taken as text without coercion.
VideoSource readLocalVideoSource(const Json &object) {
    json::requireObject(object, "video source");
    VideoSource v;
    v.label = text(object, "label", QCoreApplication::translate("ContentReaders", "Stream"));
    v.provider = text(object, "provider", QStringLiteral("direct"));
    v.quality = text(object, "quality", QStringLiteral("auto"));
    v.urlOrKey = text(object, "urlOrKey", QString());
    v.isDownloadable = flag(object, "isDownloadable");
    return v;
}

Json writeLocalVideoSource(const VideoSource &source) {
    Json out = Json::object();
    // These keys must match readLocalVideoSource. A key renamed on one side only would not fail
    // there but read back as its default, for instance quality "auto".
    out["label"] = json::fromQString(source.label);
    out["provider"] = json::fromQString(source.provider);
    out["quality"] = json::fromQString(source.quality);
    out["urlOrKey"] = json::fromQString(source.urlOrKey);
    out["isDownloadable"] = source.isDownloadable;
    return out;
}

SubtitleTrack readSubtitleTrack(const Json &object) {
    json::requireObject(object, "subtitle track");
    acceptText(object, {"_id", "language", "label", "url", "format"});
    optFlag(object, "isDefault");
    // The empty value still counts as an element, so a list's length tells how many tracks were
    // sent.
    return {};
}

CastMember readCastMember(const Json &object) {
    json::requireObject(object, "cast member");
    const Json *actor = member(object, "actor");
    // An "actor" that is not an object, such as an id text, is ignored and the entry itself is
    // read as the person.
    const bool nested = actor && actor->is_object();
    const Json &person = nested ? *actor : object;

    CastMember c;
    auto name = optText(person, "name");
    // For {"actor": {"slug": "a"}, "name": "Ann"} the name comes from the entry and the slug from
    // the actor.
    if (!name && nested)
        name = optText(object, "name");
    c.name = name.value_or(QCoreApplication::translate("ContentReaders", "Unknown"));
    // Read from the entry even when the actor is nested, since the role belongs to this title and
    // not to the person.
    c.characterName = optText(object, "characterName");
    c.profileUrl = optText(person, "profileUrl");
    c.slug = optText(person, "slug");
    if (nested)
        acceptText(person, {"_id"});
    return c;
}

LiveEvent readLiveEvent(const Json &object) {
    json::requireObject(object, "live event");
    LiveEvent e;
    e.id = text(object, "_id", QString());
    e.title = text(object, "title", QCoreApplication::translate("ContentReaders", "Live Stream"));
    e.logoUrl = optText(object, "logo");
    e.isPremium = flag(object, "isPremium");
    e.leagueTitle = optText(object, "leagueTitle");
    e.homeTeamLogo = optText(object, "homeTeamLogo");
    e.awayTeamLogo = optText(object, "awayTeamLogo");
    e.matchTime = optDateTime(object, "matchTime");
    e.streamUrl = optText(object, "streamUrl");
    e.streamingLinks = list(object, "streamingLinks", readStreamingLink);
    acceptText(object, {"type", "homeTeamTitle", "awayTeamTitle"});
    optFlag(object, "isActive");
    return e;
}

StreamingLink readStreamingLink(const Json &object) {
    json::requireObject(object, "streaming link");
    StreamingLink link;
    link.serverName = text(object, "serverName", QCoreApplication::translate("ContentReaders", "Server 1"));
    link.url = text(object, "url", QString());
    link.linkType = text(object, "linkType", QStringLiteral("direct"));
    link.resolution = optCoercedText(object, "resolution");
    // DRM keys come as an object or as JSON text holding one; anything else is
    // no keys, never a failure.
    if (const Json *keys = member(object, "drmKeys")) {
        if (keys->is_object()) {
            link.drmKeys = *keys;
        } else if (keys->is_string() && !keys->get_ref<const std::string &>().empty()) {
            const std::string &encoded = keys->get_ref<const std::string &>();
            // The last argument turns parse exceptions off, so malformed text gives a discarded
            // value. The object test then also turns away valid JSON such as "[1]".
            Json decoded = Json::parse(encoded, nullptr, false);
            if (!decoded.is_discarded() && decoded.is_object())
                link.drmKeys = std::move(decoded);
        }
    }
    return link;
}

std::optional<ActorProfile> readActorProfile(const Json &response, const QString &identifier, bool adult) {
    json::requireObject(response, "actor response");
    const Json *actor = json::optObject(response, "actor");
    const Json &person = actor ? *actor : response;
    // {"actor": {}} ends here with "content" unread. A response with only "content" is itself the
    // person and not empty, so it gives a profile named by identifier.
    if (person.empty())
        return std::nullopt;

    ActorProfile profile;
    profile.name = text(person, "name", identifier);
    profile.profileUrl = optText(person, "profileUrl");
    profile.bio = optText(person, "bio");
    acceptText(person, {"_id", "slug"});
    // The page's own adult flag comes first; the response's "isAdult" is read only when that is
    // false. The result is just a default, which each title's own flag can override.
    const bool adultDefault = adult || flag(response, "isAdult");
    profile.filmography =
        list(response, "content", [adultDefault](const Json &item) { return readFilmographyItem(item, adultDefault); });
    return profile;
}

} // namespace kivo::catalog
