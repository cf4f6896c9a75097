// Reads a library response of 10,000 titles into ContentSummary records and
// compares the time with parsing the same text alone. Both are measured in
// this one run: each is repeated and its best time kept, alternating so that
// both see the same machine load.
//
// Prints: bench catalog-read: <ms> ms (x<ratio> vs nlohmann parse)

#include "catalog/model/ContentReaders.h"

#include <QByteArray>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <limits>

using namespace kivo;
using namespace kivo::catalog;

namespace {

constexpr int kItems = 10000;
constexpr int kRounds = 7;

// A page as the service sends it, with members the reader skips.
QByteArray libraryResponse() {
    Json movies = Json::array();
    for (int i = 0; i < kItems; ++i) {
        Json item = Json::object();
        item["_id"] = "665f1c2a9b" + std::to_string(1000000 + i);
        item["title"] = "Title number " + std::to_string(i) + " \u00e9t\u00e9";
        item["slug"] = "title-number-" + std::to_string(i);
        item["description"] =
            "A long evening with friends turns into something else entirely, number " + std::to_string(i) + ".";
        if (i % 5 == 0)
            item["posterUrl"] = nullptr;
        else
            item["posterUrl"] = "https://cdn.kivo.test/posters/" + std::to_string(i) + ".jpg";
        item["coverUrl"] = "https://cdn.kivo.test/covers/" + std::to_string(i) + ".jpg";
        item["rating"] = (i % 3 == 0) ? Json(7.0 + (i % 30) / 10.0) : Json(std::to_string(5 + i % 5));
        item["year"] = 1980 + i % 45;
        item["isPremium"] = i % 4 == 0;
        item["isAdult"] = false;
        item["isSeries"] = false;
        item["resolution"] = (i % 7 == 0) ? Json(1080) : Json("4K");
        item["genres"] = Json::array({"Drama", "Comedy"});
        item["views"] = i * 37;
        item["createdAt"] = "2024-05-01T10:20:30.000Z";
        movies.push_back(std::move(item));
    }
    Json response = Json::object();
    response["movies"] = std::move(movies);
    response["page"] = 1;
    response["limit"] = kItems;
    response["total"] = kItems;
    const std::string text = response.dump();
    return QByteArray(text.data(), qsizetype(text.size()));
}

template<typename F>
double millis(F &&work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

} // namespace

int main() {
    const QByteArray text = libraryResponse();
    double bestParse = std::numeric_limits<double>::infinity();
    double bestRead = std::numeric_limits<double>::infinity();
    std::size_t sink = 0;

    for (int round = 0; round < kRounds; ++round) {
        bestParse = std::min(bestParse, millis([&] {
                                 const auto parsed = json::parse(text);
                                 sink += parsed ? parsed->at("movies").size() : 0;
                             }));
        bestRead = std::min(bestRead, millis([&] {
                                const auto parsed = json::parse(text);
                                const auto items = readLibraryItems(parsed->at("movies"), MediaKind::Movie);
                                sink += items.size();
                            }));
    }
    if (sink != std::size_t(2 * kRounds * kItems)) {
        std::fprintf(stderr, "catalog-read: unexpected item count %zu\n", sink);
        return 1;
    }
    std::printf("bench catalog-read: %.1f ms (x%.2f vs nlohmann parse)\n", bestRead, bestRead / bestParse);
    return 0;
}
