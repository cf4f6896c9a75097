// Every catalogue answer as the services read it: library pages, the live
// listing, search results, the home page, watch-later pages, details, season
// episodes, actors and single live events, then what cards show of them.
// Readers may refuse a body (JsonTypeError, ApiException); anything else
// escaping, or a crash, is a finding.

#include "ClientSupport.h"
#include "FuzzSupport.h"

#include "catalog/model/ContentReaders.h"
#include "catalog/model/SummaryTexts.h"
#include "catalog/services/CatalogService.h"
#include "catalog/services/HomeService.h"
#include "catalog/services/WatchLaterService.h"
#include "net/ApiClient.h"

using namespace kivo;
using namespace kivo::catalog;

namespace {

// Runs one reader; its refusals are the documented outcome.
template<typename Read>
void attempt(Read &&read) {
    try {
        read();
    } catch (const JsonTypeError &) {
    } catch (const net::ApiException &) {
    }
}

void showCards(const std::vector<ContentSummary> &items) {
    for (const ContentSummary &item : items) {
        posterBadges(item);
        posterMetaLine(item);
        liveImageUrl(item);
        liveBadge(item);
        liveTimeLabel(item);
        liveTeamLine(item);
    }
}

// The local form of every server survives its own round trip.
void checkSources(const std::vector<VideoSource> &sources) {
    for (const VideoSource &source : sources)
        KIVO_FUZZ_CHECK(readLocalVideoSource(writeLocalVideoSource(source)) == source);
}

void readObject(const Json &object) {
    for (const MediaKind kind : {MediaKind::Movie, MediaKind::XMovie}) {
        attempt([&] {
            const ContentDetail detail = readContentDetail(object, kind);
            checkSources(detail.videoSources);
            for (const Season &season : detail.seasons) {
                for (const Episode &episode : season.episodes)
                    checkSources(episode.videoSources);
            }
            showCards({summaryFromDetail(detail)});
        });
    }
    for (const bool adult : {false, true}) {
        attempt([&] {
            if (const auto actor = readActorProfile(object, QStringLiteral("actor-slug"), adult))
                showCards(actor->filmography);
        });
    }
    attempt([&] { readLiveEvent(object); });
    attempt([&] { readSeason(object); });
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const auto answer = fuzz::answerOf(fuzz::bytesOf(data, size));
    if (!answer)
        return 0;
    const net::ApiBody &body = *answer;
    for (const auto category :
         {MediaLibraryCategory::Movies, MediaLibraryCategory::Series, MediaLibraryCategory::XMovies}) {
        attempt([&] { showCards(readLibraryPage(body, category)); });
    }
    attempt([&] { readLiveLineup(body); });
    for (const bool adult : {false, true})
        attempt([&] { showCards(readSearchResults(body, adult)); });
    attempt([&] {
        for (const HomeSection &section : visibleHomeSections(readHomeSections(body), false))
            showCards(section.items);
    });
    attempt([&] { showCards(readWatchLaterPage(body).items); });
    if (!body)
        return 0;
    if (body->is_object())
        readObject(*body);
    if (body->is_array()) {
        attempt([&] {
            for (const Episode &episode : readEach(*body, readEpisode))
                checkSources(episode.videoSources);
        });
    }
    return 0;
}
