/*
 * Builds a made-up streaming catalogue in memory and answers lookups on it as JSON. The
 * constructor runs build() once, which derives titles, cast and live events from fixed word lists
 * by index arithmetic, so for a given list order the same names, slugs and IDs come out in each
 * run; only match times follow the clock in the context. A last pass in build() indexes seasons,
 * sources and image captions by position, so the lists must not change after it. Listings and
 * details publish sources through sourceKey(), either as a URL or as an encrypted key, and
 * streamAnswer() turns the decrypted key back into a playable answer.
 */
#include "Catalog.h"

#include "Cenc.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QRegularExpression>
#include <QUrl>

namespace kivo::demo {

namespace {

// JSON strings are std::string in UTF-8, which is what toStdString() yields, so text such as
// "Español" survives the step from QString.
std::string s(const QString &text) { return text.toStdString(); }

// build() indexes this list and the nouns with a literal 16, so both need at least sixteen
// entries. Reordering them renames movies and with that changes their slugs and IDs.
const char *const kAdjectives[] = {"Silent",   "Crimson", "Hidden",  "Broken", "Golden",  "Midnight",
                                   "Electric", "Frozen",  "Distant", "Hollow", "Burning", "Velvet",
                                   "Iron",     "Paper",   "Wild",    "Last"};
const char *const kNouns[] = {"Harbor",   "Orbit", "Signal",  "Garden",  "Horizon", "Circuit", "Canyon", "Lantern",
                              "Meridian", "Tide",  "Archive", "Compass", "Ember",   "Atlas",   "Echo",   "Frontier"};
const char *const kGenres[] = {"thriller", "drama",      "comedy", "adventure", "mystery", "science-fiction story",
                               "romance",  "documentary"};
const char *const kPremises[] = {
    "a lighthouse keeper who finds a map that should not exist",
    "two rivals stranded on a mountain pass for one long night",
    "a radio operator who hears tomorrow's news",
    "a family restaurant on the last evening before it closes",
    "an archivist who discovers her own name in a century-old ledger",
    "a courier crossing a city that changes shape every hour",
    "old friends who reunite to finish a song they started as teenagers",
    "a cartographer charting an island that keeps moving",
    "a detective who solves crimes by listening to buildings",
    "a crew of engineers keeping a space station alive",
    "a small town preparing for the first snowfall in fifty years",
    "a violinist who swaps lives with her identical twin",
};
const char *const kSeries[] = {"Northern Lights Station", "The Quiet Precinct", "Harbor Street Stories",
                               "Signals From Home",       "The Glass Orchard",  "Copper Valley",
                               "Night Shift Diaries",     "The Long Table",     "Orbital Drift",
                               "Saltwater Ranch",         "The Ninth Floor",    "Paper Kingdoms"};
// The adult titles pair these five adjectives with the four nouns below; the loop in build() uses
// the literals 5 and 20, which must follow any change in length.
const char *const kAdultAdjectives[] = {"Velvet", "Scarlet", "Midnight", "Silk", "Candlelit"};
const char *const kAdultNouns[] = {"Rendezvous", "Affair", "Secrets", "Whispers"};
// First and last names are indexed modulo a literal 12 in build(), so neither list may become
// shorter than that.
const char *const kFirstNames[] = {"Ava",   "Leo",   "Mira", "Jonah", "Priya", "Theo",
                                   "Nadia", "Felix", "Iris", "Omar",  "Clara", "Ravi"};
const char *const kLastNames[] = {"Holt", "Marsh",  "Okafor", "Lindqvist", "Castillo", "Brandt",
                                  "Sato", "Kovacs", "Reyes",  "Whitfield", "Adeyemi",  "Moreau"};
const char *const kPerformers[] = {"Scarlett Vane", "Dante Rowe",  "Luna Marlowe",  "Jade Sinclair",
                                   "Rex Calloway",  "Ivy Laurent", "Cole Sterling", "Nina Valentine"};
const char *const kCities[] = {"Lisbon", "Toronto", "Lagos", "Melbourne", "Oslo", "Seoul", "Lyon", "Austin"};
const char *const kRoles[] = {"The Captain", "Dr. Reyes",   "Young Ellie", "The Stranger", "Inspector Vale",
                              "Marco",       "Grandmother", "The Pilot",   "Sam",          "Detective Moss"};
// "1080p" stands twice, so an index that walks through the list gives it to half of the titles.
const char *const kResolutions[] = {"4K", "1080p", "720p", "1080p"};
// The first twelve entries are teams and the last four are single players. The match loop relies
// on that split at index 12 to keep players in the tennis league.
const char *const kTeams[] = {"Northport Rovers",   "Eastbay United",   "Riverside Athletic", "Hillcrest City",
                              "Lakeside Wanderers", "Stonebridge FC",   "Harbor Hawks",       "Summit Stars",
                              "Valley Vipers",      "Coastline Comets", "Ironwood Giants",    "Meadowbrook Kings",
                              "Elena Brandt",       "Mateo Castillo",   "Harper Sato",        "Kofi Adeyemi"};
const char *const kLeagues[] = {"Kivo Premier League", "Continental Cup", "National Basketball Series",
                                "Grand Tennis Open"};
const char *const kChannels[] = {"Kivo Sports 24/7", "Kivo News Live", "Kivo Kids", "Kivo Music", "Kivo Nature"};
// Field names under which an episode can publish its still image. Each episode uses one of them,
// so a reader of the JSON has to look for all four.
const char *const kEpisodeImageKeys[] = {"posterUrl", "thumbnailUrl", "stillPath", "image"};

// Forms of the first source of a title: everything that plays without DRM.
const SourceForm kFirstForms[] = {SourceForm::DirectUrl,    SourceForm::KeyPlain,       SourceForm::KeyHeaders,
                                  SourceForm::KeyNested,    SourceForm::KeyCiphertext,  SourceForm::KeySuffix,
                                  SourceForm::DirectSuffix, SourceForm::DirectEncrypted};
// Forms of further sources (other servers).
const SourceForm kMoreForms[] = {SourceForm::KeyPlain,    SourceForm::KeyClearKey,   SourceForm::KeyHeaders,
                                 SourceForm::KeyWidevine, SourceForm::KeyCiphertext, SourceForm::DirectUrl,
                                 SourceForm::KeyNested,   SourceForm::KeySuffix};

// Takes the length from the array type, so a list can grow without touching the places that use
// count(). The int result keeps the index arithmetic signed.
template<typename T, std::size_t N>
constexpr int count(const T (&)[N]) {
    return int(N);
}

// Lists the three forms that publish a URL; anything else counts as a key that streamAnswer() must
// resolve. A newly added form therefore counts as a key here, in line with the default branch of
// sourceKey().
bool isKey(SourceForm form) {
    return form != SourceForm::DirectUrl && form != SourceForm::DirectSuffix && form != SourceForm::DirectEncrypted;
}

// The time is formatted in UTC with milliseconds and a closing Z; 0 gives
// 1970-01-01T00:00:00.000Z.
QString isoTime(qint64 ms) { return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC).toString(Qt::ISODateWithMs); }

// A hexadecimal ClearKey pair derived from a name.
QString clearKeyPair(const QString &name) {
    const CencKey key = derivedKey(name);
    // The format is key ID, colon, key, both in hex. Callers join several pairs with commas.
    return QString::fromLatin1(key.kid.toHex() + ':' + key.key.toHex());
}

// The returned word becomes a path segment of media URLs, so changing one changes the addresses
// clients are given.
QString guardName(Guard guard) {
    switch (guard) {
    case Guard::Open:
        return QStringLiteral("open");
    case Guard::Referer:
        return QStringLiteral("ref");
    case Guard::UserAgent:
        return QStringLiteral("ua");
    case Guard::Both:
        return QStringLiteral("both");
    }
    // Reached only for a value outside the enum; the function must still return something, and the
    // open path is the fallback.
    return QStringLiteral("open");
}

} // namespace

// Lower-cases the text, turns each run of other characters into one hyphen and trims the ends:
// "Kivo Sports 24/7" becomes "kivo-sports-24-7". Letters outside a to z count as separators, and
// text without a single letter or digit from the set gives an empty slug.
QString slugify(const QString &text) {
    QString slug = text.toLower();
    slug.replace(QRegularExpression(QStringLiteral("[^a-z0-9]+")), QStringLiteral("-"));
    // A run at the start of the text has become a hyphen as well; it goes here, and the one at the
    // end below.
    while (slug.startsWith(QLatin1Char('-')))
        slug.remove(0, 1);
    while (slug.endsWith(QLatin1Char('-')))
        slug.chop(1);
    return slug;
}

// Keeps the first 24 hex digits (12 bytes) of a SHA-256 hash, so a name has the same ID after a
// restart. Callers put a kind such as "title:" or "actor:" in front, which keeps the IDs of a
// title and an actor with equal slugs apart.
QString stableId(const QString &name) {
    return QString::fromLatin1(QCryptographicHash::hash(name.toUtf8(), QCryptographicHash::Sha256).toHex().left(24));
}

// The context has to be stored first, because build() reads the current time from it.
Catalog::Catalog(Context context) : m_ctx(std::move(context)) { build(); }

// The order matters: actors come before titles, since cast entries hold positions in m_actors, and
// the index pass comes after the last title, since it records positions in m_titles. All cross
// references are list positions, so an insertion in the middle after that would make them point at
// the wrong entry.
void Catalog::build() {
    // Actors: regular cast first, then the adult catalogue's performers.
    for (int i = 0; i < 24; ++i) {
        ActorDef actor;
        // Step 5 shares no factor with 12, so each dozen runs through all last names, and i / 12
        // shifts the second dozen by one. Index 0 gives Ava Holt and index 12 gives (60 + 1) % 12
        // = 1, Ava Marsh, so the same first name never gets the same last name twice.
        actor.name = QStringLiteral("%1 %2").arg(QLatin1String(kFirstNames[i % 12]),
                                                 QLatin1String(kLastNames[(i * 5 + i / 12) % 12]));
        actor.slug = slugify(actor.name);
        actor.id = stableId(QStringLiteral("actor:") + actor.slug);
        // The first arg() call fills both places of %1 as well as %2; the second call then fills
        // the lowest marker left, %3, with a year from 2001 to 2020.
        actor.bio = QStringLiteral("%1 began on stage in %2 and moved to the screen in %3. Known for quiet, precise "
                                   "performances, %1 works across drama and comedy.")
                        .arg(actor.name, QLatin1String(kCities[i % count(kCities)]))
                        .arg(2001 + (i * 3) % 20);
        m_actors.append(actor);
    }
    // Performers start at this position, here 24. addCast() adds it to reach them, so regular
    // actors and performers must stay in two unbroken blocks.
    const int firstPerformer = int(m_actors.size());
    for (int i = 0; i < count(kPerformers); ++i) {
        ActorDef actor;
        actor.name = QLatin1String(kPerformers[i]);
        actor.slug = slugify(actor.name);
        // The prefix differs from that of regular actors, so a performer with the same slug would
        // still get another ID.
        actor.id = stableId(QStringLiteral("performer:") + actor.slug);
        actor.bio = QStringLiteral("%1 has appeared in late-night features since %2.").arg(actor.name).arg(2010 + i);
        actor.adult = true;
        m_actors.append(actor);
    }

    // Counts sources across the whole build and is captured by reference in makeSource. Provider
    // spelling, quality and the download flag depend on it, so adding a source early shifts these
    // values for the ones built later.
    int sourceCounter = 0;
    // Builds one server entry. The ID joins the owner and a number from 1, as in "prism-s1", and
    // must be unique in the catalogue because m_sources is keyed by it. With the counter at 3 the
    // quality is the number 720 in place of text; with the counter at 0, 4, 8 and so on the source
    // is downloadable.
    auto makeSource = [&](const QString &owner, int index, SourceForm form, Asset asset, bool adult) {
        SourceDef source;
        source.id = QStringLiteral("%1-s%2").arg(owner).arg(index + 1);
        source.label = index == 0 ? QStringLiteral("Server 1") : QStringLiteral("Server %1").arg(index + 1);
        if (adult)
            source.provider = QStringLiteral("direct"); // the adult catalogue keeps only direct sources
        else
            source.provider = isKey(form) ? QStringLiteral("kivo-cdn")
                                          : (sourceCounter % 2 ? QStringLiteral("Direct") : QStringLiteral("direct"));
        // Quality as text, and now and then as a bare number.
        if (sourceCounter % 5 == 3)
            source.quality = 720;
        else
            source.quality = s(index == 0 ? QStringLiteral("1080p") : QStringLiteral("720p"));
        source.form = form;
        source.asset = asset;
        source.downloadable = sourceCounter % 4 == 0;
        ++sourceCounter;
        return source;
    };

    // Gives a title three to five cast members. Seed 1 gives 3 + 1 = 4 of them at positions 3, 10,
    // 17 and 24 % 24 = 0. The literal 24 is the number of regular actors and has to match the loop
    // that creates them.
    auto addCast = [&](TitleDef &title, int seed, bool adult) {
        const int n = 3 + seed % 3;
        for (int k = 0; k < n; ++k) {
            CastDef cast;
            // Step 7 shares no factor with 24 and step 3 none with 8, so the up to five entries of
            // one title land on different people.
            cast.actor = adult ? firstPerformer + (seed + k * 3) % count(kPerformers) : (seed * 3 + k * 7) % 24;
            cast.character = QLatin1String(kRoles[(seed + k) % count(kRoles)]);
            // One entry in four is flat: detailJson() then writes the actor's fields straight into
            // the cast entry and not into an "actor" object.
            cast.nested = (seed + k) % 4 != 3;
            bool duplicate = false;
            for (const CastDef &c : title.cast)
                duplicate = duplicate || c.actor == cast.actor;
            if (!duplicate)
                title.cast.append(cast);
        }
    };

    // Steps of 5 through the twelve premises visit each one before repeating, while the genre
    // moves on by one of eight, so a pair of genre and premise returns only after 24 seeds.
    auto describe = [](int seed) {
        return QStringLiteral("A %1 about %2.")
            .arg(QLatin1String(kGenres[seed % count(kGenres)]),
                 QLatin1String(kPremises[(seed * 5) % count(kPremises)]));
    };

    // Stores the position before appending, when the list size still equals the index the title is
    // about to get. Slug and ID must be set by then. A repeated slug or ID would redirect the
    // lookup to the later title.
    auto addTitle = [&](TitleDef title) {
        m_titleBySlug.insert(title.slug, int(m_titles.size()));
        m_titleById.insert(title.id, int(m_titles.size()));
        m_titles.append(std::move(title));
    };

    // Two titles that show the other media kinds: audio only, and DASH.
    {
        // This title and the next must stay the first two in the list: home() shows them in a
        // section of their own by position and starts "Trending Now" after them.
        TitleDef t;
        t.title = QStringLiteral("Voices in the Static");
        t.description = QStringLiteral("An audio drama told entirely over a ham radio, one night at a time.");
        t.year = 2023;
        t.rating = 8.1;
        t.resolution = QStringLiteral("Audio");
        t.durationInMinutes = 2;
        // A braced list is evaluated from left to right, so the shared source counter advances in
        // the order of the servers.
        t.sources = {makeSource(QStringLiteral("voices"), 0, SourceForm::DirectUrl, Asset::Audio, false),
                     makeSource(QStringLiteral("voices"), 1, SourceForm::KeyPlain, Asset::Audio, false)};
        t.premium = false;
        addCast(t, 1, false);
        t.slug = slugify(t.title);
        t.id = stableId(QStringLiteral("title:") + t.slug);
        addTitle(t);
    }
    {
        TitleDef t;
        t.title = QStringLiteral("Prism");
        t.description = QStringLiteral("A study of light and colour, delivered as an adaptive DASH stream.");
        t.year = 2024;
        t.rating = 7.7;
        t.resolution = QStringLiteral("1080p");
        t.durationInMinutes = 1;
        // Three ways to the same DASH stream: a plain URL, a key answered with ClearKey data and a
        // key answered with a Widevine licence address.
        t.sources = {makeSource(QStringLiteral("prism"), 0, SourceForm::DirectUrl, Asset::Dash, false),
                     makeSource(QStringLiteral("prism"), 1, SourceForm::KeyClearKey, Asset::Dash, false),
                     makeSource(QStringLiteral("prism"), 2, SourceForm::KeyWidevine, Asset::Dash, false)};
        t.premium = true;
        t.subtitles = true;
        addCast(t, 2, false);
        t.slug = slugify(t.title);
        t.id = stableId(QStringLiteral("title:") + t.slug);
        addTitle(t);
    }

    // Movies.
    for (int i = 0; i < 64; ++i) {
        TitleDef t;
        // Works like the actor names: sixteen adjectives in turn, with i / 16 shifting the noun
        // each round. Index 0 gives Silent Harbor and index 16 gives (80 + 1) % 16 = 1, Silent
        // Orbit, so the 64 names differ.
        const QString name = QStringLiteral("%1 %2").arg(QLatin1String(kAdjectives[i % 16]),
                                                         QLatin1String(kNouns[(i * 5 + i / 16) % 16]));
        t.title = i % 3 == 0 ? QStringLiteral("The ") + name : name;
        // The slug has to be ready before the sources are made, because it serves as their owner
        // name.
        t.slug = slugify(t.title);
        t.id = stableId(QStringLiteral("title:") + t.slug);
        t.description = describe(i);
        t.year = 1995 + (i * 7) % 30;
        // The remainder is 0 to 39, so ratings run from 5.5 to 9.4.
        t.rating = 5.5 + double((i * 37) % 40) / 10.0;
        t.resolution = QLatin1String(kResolutions[i % count(kResolutions)]);
        t.durationInMinutes = 85 + (i * 13) % 65;
        t.premium = i % 3 == 1;
        t.views = 500 + qint64(i) * 1234;
        t.subtitles = i % 2 == 0;
        const int servers = 1 + i % 3;
        for (int k = 0; k < servers; ++k) {
            // The first server takes a form without DRM, further ones take the second list. For i
            // = 2 there are three servers: KeyHeaders, then KeyWidevine from index 3, then
            // KeyCiphertext from index 4.
            const SourceForm form =
                k == 0 ? kFirstForms[i % count(kFirstForms)] : kMoreForms[(i + k) % count(kMoreForms)];
            // The two DRM forms get the DASH asset, which is also what streamForm() answers for
            // them. Of the rest, one sum in four gets the single MP4 file and the others the HLS
            // stream.
            const Asset asset = form == SourceForm::KeyClearKey || form == SourceForm::KeyWidevine ? Asset::Dash
                                : (i + k) % 4 == 1                                                 ? Asset::Mp4
                                                                                                   : Asset::Vod;
            t.sources.append(makeSource(t.slug, k, form, asset, false));
        }
        addCast(t, i, false);
        addTitle(t);
    }

    // Series: some seasons carry their episodes, others are fetched per season.
    auto makeSeasons = [&](TitleDef &t, int seed, int seasons, bool adult) {
        for (int sn = 1; sn <= seasons; ++sn) {
            SeasonDef season;
            season.number = sn;
            season.title = QStringLiteral("Season %1").arg(sn);
            season.id = stableId(QStringLiteral("season:%1:%2").arg(t.slug).arg(sn));
            // Seeds divisible by 3 embed each season, a remainder of 1 embeds the first season
            // only, and a remainder of 2 embeds none. So seed 1 with two seasons sends season 1 in
            // the detail answer and leaves season 2 to seasonEpisodes().
            season.embedded = seed % 3 == 0 ? true : (seed % 3 == 1 ? sn == 1 : false);
            // Gives four to eight episodes: seed 2, season 1 makes 4 + 3 % 5 = 7.
            const int episodes = 4 + (seed + sn) % 5;
            for (int en = 1; en <= episodes; ++en) {
                EpisodeDef e;
                e.number = en;
                e.title = QStringLiteral("Chapter %1").arg(en);
                if ((seed + en) % 4 == 0)
                    e.title = QStringLiteral("%1 Part %2").arg(QLatin1String(kNouns[(seed + en) % 16])).arg(en);
                e.id = stableId(QStringLiteral("episode:%1:%2:%3").arg(t.slug).arg(sn).arg(en));
                e.description = describe(seed + sn + en);
                e.imageKey = QLatin1String(kEpisodeImageKeys[(seed + en) % count(kEpisodeImageKeys)]);
                e.durationInMinutes = 22 + (seed * 7 + en) % 30;
                // Month and day are padded to two digits. Seed 2, season 2, episode 4 gives
                // 2017-07-13. With at most eight episodes the day stays at 25 or below; more than
                // ten would run past the end of a month.
                e.releaseDate = QStringLiteral("%1-%2-%3T20:00:00.000Z")
                                    .arg(2015 + seed % 9)
                                    .arg(1 + (sn * 3) % 12, 2, 10, QLatin1Char('0'))
                                    .arg(1 + en * 3, 2, 10, QLatin1Char('0'));
                // The owner name reads like "harbor-street-stories-1x2", so the first source of
                // that episode is "harbor-street-stories-1x2-s1". Season and episode keep it
                // unique within the series.
                const QString owner = QStringLiteral("%1-%2x%3").arg(t.slug).arg(sn).arg(en);
                // Adult episodes alternate between a direct URL for odd numbers and a key with
                // headers for even ones; others walk through the list of forms without DRM.
                const SourceForm first = adult ? (en % 2 ? SourceForm::DirectUrl : SourceForm::KeyHeaders)
                                               : kFirstForms[(seed + en) % count(kFirstForms)];
                e.sources.append(makeSource(owner, 0, first, Asset::Vod, adult));
                // One episode in three has a second server, which delivers the MP4 file.
                if ((seed + en) % 3 == 0)
                    e.sources.append(
                        makeSource(owner, 1, adult ? SourceForm::KeyPlain : SourceForm::KeyNested, Asset::Mp4, adult));
                season.episodes.append(e);
            }
            t.seasons.append(season);
        }
    };

    for (int i = 0; i < count(kSeries); ++i) {
        TitleDef t;
        t.kind = TitleDef::Kind::Series;
        t.title = QLatin1String(kSeries[i]);
        t.slug = slugify(t.title);
        t.id = stableId(QStringLiteral("title:") + t.slug);
        t.description = describe(i + 3);
        t.year = 2012 + i;
        t.rating = 6.8 + double((i * 13) % 30) / 10.0;
        t.resolution = QLatin1String(kResolutions[(i + 1) % count(kResolutions)]);
        t.premium = i % 4 == 2;
        t.views = 20000 + qint64(i) * 4321;
        t.subtitles = i % 2 == 1;
        // Gives one to three seasons, and the index doubles as the seed that decides which of them
        // are embedded.
        makeSeasons(t, i, 1 + i % 3, false);
        addCast(t, i + 11, false);
        addTitle(t);
    }

    // A series whose stream has two audio languages and two subtitle
    // languages (the French ones forced): HLS first, DASH second.
    {
        TitleDef t;
        t.kind = TitleDef::Kind::Series;
        t.title = QStringLiteral("Two Tongues");
        t.slug = slugify(t.title);
        t.id = stableId(QStringLiteral("title:") + t.slug);
        t.description = QStringLiteral("A bilingual border town, told in English and in French.");
        t.year = 2025;
        t.rating = 7.4;
        t.resolution = QStringLiteral("720p");
        t.views = 1200;
        SeasonDef season;
        season.number = 1;
        season.title = QStringLiteral("Season 1");
        // Season and episode IDs follow the same pattern as in makeSeasons(), with the season
        // number fixed at 1.
        season.id = stableId(QStringLiteral("season:%1:1").arg(t.slug));
        for (int en = 1; en <= 3; ++en) {
            EpisodeDef e;
            e.number = en;
            e.title = QStringLiteral("Crossing %1").arg(en);
            e.id = stableId(QStringLiteral("episode:%1:1:%2").arg(t.slug).arg(en));
            e.description = describe(40 + en);
            e.imageKey = QLatin1String(kEpisodeImageKeys[en % count(kEpisodeImageKeys)]);
            e.durationInMinutes = 1;
            e.releaseDate = QStringLiteral("2025-03-%1T20:00:00.000Z").arg(en * 7, 2, 10, QLatin1Char('0'));
            const QString owner = QStringLiteral("%1-1x%2").arg(t.slug).arg(en);
            // Both servers publish open URLs, so the choice between HLS and DASH depends only on
            // which server is picked.
            e.sources = {makeSource(owner, 0, SourceForm::DirectUrl, Asset::Tracks, false),
                         makeSource(owner, 1, SourceForm::DirectUrl, Asset::TracksDash, false)};
            season.episodes.append(e);
        }
        t.seasons.append(season);
        addCast(t, 5, false);
        addTitle(t);
    }

    // The adult catalogue.
    for (int i = 0; i < 20; ++i) {
        TitleDef t;
        t.adult = true;
        // Twenty titles are exactly 5 times 4 pairs: the remainder picks the adjective and the
        // quotient the noun, so index 7 gives Midnight Affair. A larger loop count would read past
        // the end of the nouns.
        t.title =
            QStringLiteral("%1 %2").arg(QLatin1String(kAdultAdjectives[i % 5]), QLatin1String(kAdultNouns[i / 5]));
        t.slug = slugify(t.title);
        t.id = stableId(QStringLiteral("adult:") + t.slug);
        t.description =
            QStringLiteral("A late-night story of %1.").arg(QLatin1String(kPremises[(i * 7) % count(kPremises)]));
        t.year = 2008 + i % 16;
        t.rating = 6.0 + double((i * 11) % 30) / 10.0;
        t.resolution = QLatin1String(kResolutions[i % count(kResolutions)]);
        t.premium = i % 2 == 0;
        t.views = 900 + qint64(i) * 777;
        // Two of the twenty are series. Both indexes leave a remainder of 1 when divided by 3, so
        // their first season is embedded and their second is not.
        if (i == 4 || i == 13) {
            t.kind = TitleDef::Kind::Series;
            makeSeasons(t, i, 2, true);
        } else {
            t.durationInMinutes = 70 + (i * 9) % 40;
            t.sources.append(
                makeSource(t.slug, 0, i % 2 ? SourceForm::DirectUrl : SourceForm::KeyHeaders, Asset::Vod, true));
            t.sources.append(makeSource(t.slug, 1, SourceForm::DirectEncrypted, Asset::Mp4, true));
            // A hosted source; clients keep only direct sources of adult titles.
            SourceDef hosted = makeSource(t.slug, 2, SourceForm::KeyPlain, Asset::Vod, false);
            // Set after the call because makeSource() fills in a provider of its own.
            hosted.provider = QStringLiteral("vidhost");
            t.sources.append(hosted);
        }
        addCast(t, i, true);
        addTitle(t);
    }

    // The ClearKey title (its DASH stream encrypted, keys as text on one
    // server and as an object on the other) and its clear twin.
    {
        TitleDef t;
        t.title = QStringLiteral("Prism Sealed");
        t.description = QStringLiteral("Prism's light and colour, sealed with ClearKey encryption.");
        t.year = 2024;
        t.rating = 7.6;
        t.resolution = QStringLiteral("1080p");
        t.durationInMinutes = 1;
        // Both servers play the same encrypted stream. They differ in how streamForm() hands out
        // the keys: one comma-separated text, or an object keyed by key ID.
        t.sources = {makeSource(QStringLiteral("prism-sealed"), 0, SourceForm::KeyClearKey, Asset::Cenc, false),
                     makeSource(QStringLiteral("prism-sealed"), 1, SourceForm::KeyClearKeyMap, Asset::Cenc, false)};
        addCast(t, 2, false);
        t.slug = slugify(t.title);
        t.id = stableId(QStringLiteral("title:") + t.slug);
        addTitle(t);
        // addTitle() took a copy, so t is still complete here. The twin keeps year, rating and
        // cast, but needs its own slug, ID and source IDs; with the copied ones it would displace
        // the sealed title in the lookups.
        TitleDef twin = t;
        twin.title = QStringLiteral("Prism Unsealed");
        twin.description = QStringLiteral("Prism Sealed without its encryption: the same stream in the clear.");
        twin.sources = {makeSource(QStringLiteral("prism-unsealed"), 0, SourceForm::DirectUrl, Asset::Dash, false)};
        twin.slug = slugify(twin.title);
        twin.id = stableId(QStringLiteral("title:") + twin.slug);
        addTitle(twin);
    }

    // Index seasons, sources and images.
    for (int ti = 0; ti < m_titles.size(); ++ti) {
        const TitleDef &t = m_titles[ti];
        // Caption keys have the form kind/key, the same two parts that imageUrl() puts into an
        // address. A new kind of image needs an entry here, or imageCaption() will not know it.
        m_captions.insert(QStringLiteral("poster/") + t.slug, t.title);
        m_captions.insert(QStringLiteral("backdrop/") + t.slug, t.title);
        for (const SourceDef &src : t.sources) {
            m_sources.insert(src.id, src);
            // The pair holds the title and season positions; -1 marks a source that belongs to the
            // title itself. Both source maps are filled side by side, and streamAnswer() relies on
            // an ID found in one being in the other.
            m_sourceById.insert(src.id, {ti, -1});
        }
        for (int si = 0; si < t.seasons.size(); ++si) {
            const SeasonDef &season = t.seasons[si];
            m_seasonById.insert(season.id, {ti, si});
            m_captions.insert(QStringLiteral("poster/") + season.id, t.title + QStringLiteral(" · ") + season.title);
            for (const EpisodeDef &e : season.episodes) {
                // The caption reads like "Copper Valley · S1E2".
                m_captions.insert(QStringLiteral("still/") + e.id,
                                  QStringLiteral("%1 · S%2E%3").arg(t.title).arg(season.number).arg(e.number));
                for (const SourceDef &src : e.sources) {
                    m_sources.insert(src.id, src);
                    m_sourceById.insert(src.id, {ti, si});
                }
            }
        }
    }
    // Regular actors and performers share this key space, so two of them with the same slug would
    // also share one caption.
    for (const ActorDef &a : std::as_const(m_actors))
        m_captions.insert(QStringLiteral("actor/") + a.slug, a.name);

    // Live: matches with times around the start of the service, and channels.
    const qint64 hour = 3600 * 1000;
    // Integer division rounds the time down to the full hour in UTC. A start at 10:40 gives 10:00,
    // so the first match is set to 09:00 and the second to 10:00.
    const qint64 base = (m_ctx.nowMs / hour) * hour;
    const int offsets[] = {-1, 0, 1, 3, 20, 26, 50, 0};
    for (int i = 0; i < 8; ++i) {
        LiveEventDef e;
        const int league = i % 4;
        // Every fourth match is tennis and pairs two players: 12 with 13, then 14 with 15. In the
        // other leagues the home index is even and the away index odd, so a team does not meet
        // itself; i = 1 gives 2 against 7.
        const int home = league == 3 ? 12 + (i / 4) * 2 : (i * 2) % 12;
        const int away = league == 3 ? 13 + (i / 4) * 2 : (i * 2 + 5) % 12;
        e.homeTeam = QLatin1String(kTeams[home]);
        e.awayTeam = QLatin1String(kTeams[away]);
        e.title = e.homeTeam + QStringLiteral(" vs ") + e.awayTeam;
        e.key = slugify(e.title);
        e.id = stableId(QStringLiteral("live:") + e.key);
        e.league = QLatin1String(kLeagues[league]);
        e.premium = i % 3 == 2;
        // The last match keeps no start time, which makes addMatchMembers() leave out "matchTime".
        if (i != 7)
            e.matchTimeMs = base + offsets[i] * hour;
        const int feeds = 2 + i % 3;
        for (int f = 0; f < feeds; ++f) {
            LiveLinkDef link;
            link.serverName = f == 0 ? QStringLiteral("Server 1") : QStringLiteral("Server %1").arg(f + 1);
            link.linkType = QStringLiteral("hls");
            // Odd feeds state the resolution as the number 720, even ones as text, so readers have
            // to accept both types.
            link.resolution = f % 2 ? Json(720) : Json(f == 0 ? "1080p" : "4K");
            // The first feed is plain; later ones cycle through the values 1 to 4. The cast ties
            // this to the numeric order of the enum, so reordering its values changes which feed
            // gets which form.
            link.form = f == 0 ? LiveLinkDef::Form::Plain : LiveLinkDef::Form(1 + (i + f) % 4);
            e.links.append(link);
        }
        m_live.append(e);
    }
    for (int i = 0; i < count(kChannels); ++i) {
        LiveEventDef e;
        e.isMatch = false;
        e.title = QLatin1String(kChannels[i]);
        e.key = slugify(e.title);
        e.id = stableId(QStringLiteral("live:") + e.key);
        e.premium = i == 1;
        // Gives two to four feeds, and the list of names below holds four; a larger count needs
        // more names.
        const int feeds = 2 + (i + 1) % 3;
        if (i == 4) {
            e.fallbackUrlOnly = true; // no feeds: the event's own stream URL plays
        } else {
            const char *const names[] = {"Main feed", "Backup feed", "Multi-camera", "Commentary"};
            for (int f = 0; f < feeds; ++f) {
                LiveLinkDef link;
                link.serverName = QLatin1String(names[f]);
                link.linkType = QStringLiteral("hls");
                // The further feeds carry numbers: 720, 960 and 1200 for f from 1 to 3.
                link.resolution = f == 0 ? Json("1080p") : Json(480 + 240 * f);
                link.form = f == 0 ? LiveLinkDef::Form(i % 2 ? 1 : 0) : LiveLinkDef::Form((i + f) % 5);
                e.links.append(link);
            }
        }
        m_live.append(e);
    }
    // A team that plays in several matches writes the same caption again, which changes nothing.
    for (const LiveEventDef &e : std::as_const(m_live)) {
        m_captions.insert(QStringLiteral("logo/") + e.key, e.title);
        if (e.isMatch) {
            m_captions.insert(QStringLiteral("team/") + slugify(e.homeTeam), e.homeTeam);
            m_captions.insert(QStringLiteral("team/") + slugify(e.awayTeam), e.awayTeam);
        }
    }
}

// Joins base, guard and file into an address such as /media/both/vod/index.m3u8. A caller that
// passes a guard other than Open also has to tell the client which headers to send, as the suffix
// and header forms do.
QString Catalog::mediaUrl(Asset asset, Guard guard) const {
    QString file;
    switch (asset) {
    case Asset::Vod:
        file = QStringLiteral("vod/index.m3u8");
        break;
    case Asset::Mp4:
        file = QStringLiteral("vod/movie.mp4");
        break;
    case Asset::Audio:
        file = QStringLiteral("audio/index.m3u8");
        break;
    case Asset::Dash:
        file = QStringLiteral("dash/manifest.mpd");
        break;
    case Asset::Cenc:
        file = QStringLiteral("cenc/manifest.mpd");
        break;
    case Asset::Tracks:
        file = QStringLiteral("tracks/master.m3u8");
        break;
    case Asset::TracksDash:
        file = QStringLiteral("tracksdash/manifest.mpd");
        break;
    }
    return m_ctx.mediaBase + QStringLiteral("/media/") + guardName(guard) + QLatin1Char('/') + file;
}

// The feed number counts from 0, while the server names shown for matches count from 1: "Server 1"
// is feed 0.
QString Catalog::liveUrl(const LiveEventDef &event, int feed, Guard guard) const {
    return m_ctx.mediaBase +
           QStringLiteral("/media/%1/live/%2/%3/index.m3u8").arg(guardName(guard), event.key).arg(feed);
}

// Kind and key must be a pair that build() has put into m_captions, because imageCaption() looks
// them up in the same form.
QString Catalog::imageUrl(const QString &kind, const QString &key) const {
    return m_ctx.mediaBase + QStringLiteral("/images/%1/%2.jpg").arg(kind, key);
}

// Gives the text a client sees in "url_or_key". Direct forms yield the media URL, with a Referer
// suffix or encrypted as a whole; the others yield the encrypted text "stream:" plus the source
// ID, which streamAnswer() resolves.
QString Catalog::sourceKey(const SourceDef &source) const {
    // Only the suffix form asks for the guarded path, because it is the only direct form that
    // carries the Referer along.
    const QString url = mediaUrl(source.asset, source.form == SourceForm::DirectSuffix ? Guard::Referer : Guard::Open);
    switch (source.form) {
    case SourceForm::DirectUrl:
        return url;
    case SourceForm::DirectSuffix:
        return url + QStringLiteral("|Referer=") + QString::fromUtf8(requiredReferer(m_ctx.apiOrigin));
    case SourceForm::DirectEncrypted:
        // The whole URL is encrypted here, not a source ID. streamAnswer() recognises it after
        // decryption by its media prefix.
        return QString::fromLatin1(m_ctx.cipher->encryptHex(url));
    default:
        return QString::fromLatin1(m_ctx.cipher->encryptHex(QStringLiteral("stream:") + source.id));
    }
}

// The quality is passed on as it is stored, either text or a bare number.
Json Catalog::sourceJson(const SourceDef &source) const {
    return Json{{"label", s(source.label)},
                {"provider", s(source.provider)},
                {"quality", source.quality},
                {"url_or_key", s(sourceKey(source))},
                {"isDownloadable", source.downloadable}};
}

namespace {

// Without subtitles the result is an empty array and not null. The track IDs come from the
// language alone, so they repeat across titles and cannot identify a track on their own.
Json subtitleTracks(const QString &mediaBase, bool present) {
    Json tracks = Json::array();
    if (!present)
        return tracks;
    tracks.push_back({{"_id", s(stableId(QStringLiteral("sub:en")))},
                      {"language", "en"},
                      {"label", "English"},
                      {"url", s(mediaBase + QStringLiteral("/media/open/subtitles/en.vtt"))},
                      {"format", "vtt"},
                      {"isDefault", true}});
    tracks.push_back({{"_id", s(stableId(QStringLiteral("sub:es")))},
                      {"language", "es"},
                      {"label", "Español"},
                      {"url", s(mediaBase + QStringLiteral("/media/open/subtitles/es.vtt"))},
                      {"format", "vtt"},
                      {"isDefault", false}});
    return tracks;
}

} // namespace

Json Catalog::episodeJson(const EpisodeDef &e) const {
    Json j{{"_id", s(e.id)},
           {"title", s(e.title)},
           {"episodeNumber", e.number},
           {"description", s(e.description)},
           {"releaseDate", s(e.releaseDate)},
           {"durationInMinutes", e.durationInMinutes}};
    // The field name itself varies from episode to episode, as chosen in build().
    j[s(e.imageKey)] = s(imageUrl(QStringLiteral("still"), e.id));
    Json sources = Json::array();
    for (const SourceDef &src : e.sources)
        sources.push_back(sourceJson(src));
    j["videoSources"] = sources;
    // Odd episode numbers have subtitles, even ones get an empty list.
    j["subtitleTracks"] = subtitleTracks(m_ctx.mediaBase, e.number % 2 == 1);
    return j;
}

// Without episodes the array is empty, yet the description still gives their real number. A client
// fetches the missing ones from seasonEpisodes() by the season ID.
Json Catalog::seasonJson(const SeasonDef &season, bool withEpisodes) const {
    Json episodes = Json::array();
    if (withEpisodes) {
        for (const EpisodeDef &e : season.episodes)
            episodes.push_back(episodeJson(e));
    }
    return Json{{"_id", s(season.id)},
                {"seasonNumber", season.number},
                {"title", s(season.title)},
                {"description", s(QStringLiteral("%1 episodes.").arg(season.episodes.size()))},
                {"posterUrl", s(imageUrl(QStringLiteral("poster"), season.id))},
                {"episodes", episodes}};
}

// The short form shared by library pages, search and, without "isSeries", the home page. A field
// added here shows up in all three.
Json Catalog::summaryItem(const TitleDef &t) const {
    return Json{{"_id", s(t.id)},
                {"title", s(t.title)},
                {"slug", s(t.slug)},
                {"posterUrl", s(imageUrl(QStringLiteral("poster"), t.slug))},
                {"coverUrl", s(imageUrl(QStringLiteral("backdrop"), t.slug))},
                {"rating", t.rating},
                {"year", t.year},
                {"isPremium", t.premium},
                {"isAdult", t.adult},
                {"resolution", s(t.resolution)},
                {"isSeries", t.kind == TitleDef::Kind::Series}};
}

Json Catalog::detailJson(const TitleDef &t) const {
    Json j{{"_id", s(t.id)},
           {"title", s(t.title)},
           {"slug", s(t.slug)},
           {"description", s(t.description)},
           {"posterUrl", s(imageUrl(QStringLiteral("poster"), t.slug))},
           {"backdropUrl", s(imageUrl(QStringLiteral("backdrop"), t.slug))},
           {"year", t.year}};
    // Series have no running time of their own; their episodes carry one each.
    if (t.kind == TitleDef::Kind::Movie)
        j["durationInMinutes"] = t.durationInMinutes;
    j["isPremium"] = t.premium;
    j["isAdult"] = t.adult;
    j["isSeries"] = t.kind == TitleDef::Kind::Series;
    j["rating"] = t.rating;
    j["resolution"] = s(t.resolution);
    j["status"] = "published";
    j["views"] = t.views;
    Json sources = Json::array();
    for (const SourceDef &src : t.sources)
        sources.push_back(sourceJson(src));
    j["videoSources"] = sources;
    j["subtitleTracks"] = subtitleTracks(m_ctx.mediaBase, t.subtitles);
    Json seasons = Json::array();
    // The embedded flag set in build() decides whether a season brings its episodes along.
    for (const SeasonDef &season : t.seasons)
        seasons.push_back(seasonJson(season, season.embedded));
    j["seasons"] = seasons;
    Json cast = Json::array();
    for (const CastDef &c : t.cast) {
        const ActorDef &a = m_actors[c.actor];
        const Json person{{"_id", s(a.id)},
                          {"name", s(a.name)},
                          {"slug", s(a.slug)},
                          {"profileUrl", s(imageUrl(QStringLiteral("actor"), a.slug))}};
        // Cast entries come in two shapes: the person inside an "actor" object, or name, slug and
        // picture beside the character name. The flat shape has no actor ID.
        if (c.nested)
            cast.push_back({{"actor", person}, {"characterName", s(c.character)}});
        else
            cast.push_back({{"name", s(a.name)},
                            {"slug", s(a.slug)},
                            {"profileUrl", s(imageUrl(QStringLiteral("actor"), a.slug))},
                            {"characterName", s(c.character)}});
    }
    j["cast"] = cast;
    return j;
}

// Returns one page of a library, with pages counted from 1. The limit must be above zero, since
// the page count divides by it. The pointers collected here stay valid because the title list is
// fixed after build().
Json Catalog::libraryPage(Library library, int page, int limit) const {
    Json items = Json::array();
    QList<const TitleDef *> matching;
    for (const TitleDef &t : m_titles) {
        const bool wanted = library == Library::XMovies  ? t.adult
                            : library == Library::Series ? !t.adult && t.kind == TitleDef::Kind::Series
                                                         : !t.adult && t.kind == TitleDef::Kind::Movie;
        if (wanted)
            matching.append(&t);
    }
    // The page is widened before the multiplication, so a large page number does not overflow an
    // int on 64-bit platforms. Page 0 gives a negative start, which the loop condition turns into
    // an empty page, as it does with a page past the end.
    const qsizetype start = qsizetype(page - 1) * limit;
    for (qsizetype i = start; i >= 0 && i < matching.size() && i < start + limit; ++i)
        items.push_back(summaryItem(*matching[i]));
    const qsizetype total = matching.size();
    Json out = Json::object();
    out[library == Library::Series ? "series" : "movies"] = items;
    out["page"] = page;
    out["limit"] = limit;
    out["total"] = total;
    // Rounds up: 45 titles at 20 per page give (45 + 19) / 20 = 3 pages, and no titles give 0.
    out["totalPages"] = (total + limit - 1) / limit;
    return out;
}

// Tries the slug first and the ID second. The adult path answers adult titles only; the other path
// answers both kinds, with "isAdult" telling them apart.
std::optional<Json> Catalog::detail(const QString &slugOrId, bool adultPath) const {
    int index = m_titleBySlug.value(slugOrId, -1);
    if (index < 0)
        index = m_titleById.value(slugOrId, -1);
    // The test for a negative index has to come first, because the second half uses the index to
    // read the list.
    if (index < 0 || (adultPath && !m_titles[index].adult))
        return std::nullopt;
    return detailJson(m_titles[index]);
}

// Returns the episodes as a bare array, whether or not the season is embedded in the detail
// answer. An unknown season, or a regular one on the adult path, gives no value.
std::optional<Json> Catalog::seasonEpisodes(const QString &seasonId, bool adultPath) const {
    const auto it = m_seasonById.constFind(seasonId);
    if (it == m_seasonById.cend())
        return std::nullopt;
    const TitleDef &t = m_titles[it->first];
    if (adultPath && !t.adult)
        return std::nullopt;
    Json episodes = Json::array();
    for (const EpisodeDef &e : t.seasons[it->second].episodes)
        episodes.push_back(episodeJson(e));
    return episodes;
}

// Finds a person by slug or ID and scans the titles for cast entries with that position. Unlike
// detail(), the flag must match exactly here: a performer is not found on the regular path, nor a
// regular actor on the adult one.
std::optional<Json> Catalog::actor(const QString &slugOrId, bool adultPath) const {
    for (int ai = 0; ai < m_actors.size(); ++ai) {
        const ActorDef &a = m_actors[ai];
        if ((a.slug != slugOrId && a.id != slugOrId) || a.adult != adultPath)
            continue;
        Json content = Json::array();
        for (const TitleDef &t : m_titles) {
            for (const CastDef &c : t.cast) {
                if (c.actor != ai)
                    continue;
                content.push_back({{"_id", s(t.id)},
                                   {"title", s(t.title)},
                                   {"slug", s(t.slug)},
                                   {"posterUrl", s(imageUrl(QStringLiteral("poster"), t.slug))},
                                   {"isSeries", t.kind == TitleDef::Kind::Series},
                                   {"isAdult", t.adult},
                                   {"year", t.year},
                                   {"rating", t.rating}});
                // Leaves the cast loop only, so a title is listed once and the search goes on with
                // the next title.
                break;
            }
        }
        Json person{{"_id", s(a.id)},
                    {"name", s(a.name)},
                    {"slug", s(a.slug)},
                    {"profileUrl", s(imageUrl(QStringLiteral("actor"), a.slug))},
                    {"bio", s(a.bio)}};
        return Json{{"actor", person}, {"content", content}};
    }
    return std::nullopt;
}

Json Catalog::liveHomeItem(const LiveEventDef &e) const {
    Json j{{"_id", s(e.id)},
           {"title", s(e.title)},
           {"logo", s(imageUrl(QStringLiteral("logo"), e.key))},
           {"isPremium", e.premium},
           {"resolution", "1080p"}};
    addMatchMembers(j, e);
    return j;
}

// Shared by the home page item and the full event, so both name the match fields alike. Channels
// are left untouched, and a match without a start time gets no "matchTime".
void Catalog::addMatchMembers(Json &j, const LiveEventDef &e) const {
    if (!e.isMatch)
        return;
    j["leagueTitle"] = s(e.league);
    j["homeTeamTitle"] = s(e.homeTeam);
    j["awayTeamTitle"] = s(e.awayTeam);
    j["homeTeamLogo"] = s(imageUrl(QStringLiteral("team"), slugify(e.homeTeam)));
    j["awayTeamLogo"] = s(imageUrl(QStringLiteral("team"), slugify(e.awayTeam)));
    if (e.matchTimeMs)
        j["matchTime"] = s(isoTime(*e.matchTimeMs));
}

// Sorts the titles into groups in catalogue order and cuts the sections out by position. Changing
// the order in build() therefore changes what the sections show.
Json Catalog::home() const {
    auto item = [this](const TitleDef &t) {
        Json j = summaryItem(t);
        j.erase("isSeries");
        return j;
    };
    QList<const TitleDef *> movies, series, adult, premium;
    for (const TitleDef &t : m_titles) {
        if (t.adult)
            adult.append(&t);
        else if (t.kind == TitleDef::Kind::Series)
            series.append(&t);
        else
            movies.append(&t);
        if (!t.adult && t.premium && t.kind == TitleDef::Kind::Movie)
            premium.append(&t);
    }
    // A null content type leaves the field out altogether, as in "Editor's Picks".
    auto section = [](const char *title, const char *contentType, Json items) {
        Json j{{"title", title}};
        if (contentType)
            j["contentType"] = contentType;
        j["items"] = std::move(items);
        return j;
    };
    auto take = [&](const QList<const TitleDef *> &from, int first, int n) {
        Json items = Json::array();
        // Stops at the end of the list, so a short group gives a shorter section and an empty one
        // an empty array.
        for (int i = first; i < from.size() && i < first + n; ++i)
            items.push_back(item(*from[i]));
        return items;
    };

    Json sections = Json::array();
    // Starts at 2 to skip the audio and DASH titles that "Sound and Colour" shows at the end.
    sections.push_back(section("Trending Now", "movie", take(movies, 2, 12)));
    Json live = Json::array();
    for (const LiveEventDef &e : m_live) {
        if (e.isMatch)
            live.push_back(liveHomeItem(e));
    }
    sections.push_back(section("Live Now", "match", live));
    sections.push_back(section("New Series", "series", take(series, 0, 8)));
    sections.push_back(section("Premium Picks", "Movie", take(premium, 0, 10)));
    Json picks = Json::array();
    for (int i = 0; i < 8; ++i) {
        // Alternates movies and series: i = 0 takes movie 5 and i = 3 takes series 9, Saltwater
        // Ranch. Both groups must hold at least one title, since their sizes are the divisors.
        const TitleDef &t = i % 2 ? *series[(i * 3) % series.size()] : *movies[(i * 7 + 5) % movies.size()];
        picks.push_back({{"_id", s(t.id)},
                         {"title", s(t.title)},
                         {"slug", s(t.slug)},
                         {"posterUrl", s(imageUrl(QStringLiteral("poster"), t.slug))}});
    }
    sections.push_back(section("Editor's Picks", nullptr, picks));
    sections.push_back(section("Late Night", "xMovie", take(adult, 0, 10)));
    Json channels = Json::array();
    for (const LiveEventDef &e : m_live) {
        if (!e.isMatch)
            channels.push_back(liveHomeItem(e));
    }
    sections.push_back(section("24/7 Channels", "live", channels));
    sections.push_back(section("Sound and Colour", "movie", take(movies, 0, 2)));
    return Json{{"sections", sections}};
}

// Writes one feed in the shape its form asks for. The index goes into both the feed address and
// the derived keys, so it must be the link's position in the event.
Json Catalog::liveLinkJson(const LiveEventDef &e, int index) const {
    const LiveLinkDef &link = e.links[index];
    const QString ref = QString::fromUtf8(requiredReferer(m_ctx.apiOrigin));
    const QString ua = QString::fromUtf8(requiredUserAgent());
    Json j{{"serverName", s(link.serverName)}, {"linkType", s(link.linkType)}, {"resolution", link.resolution}};
    // Two key pairs joined by a comma; the added "b" makes the second pair differ from the first.
    const QString clearKeys = clearKeyPair(e.key + QString::number(index)) + QLatin1Char(',') +
                              clearKeyPair(e.key + QString::number(index) + QStringLiteral("b"));
    switch (link.form) {
    case LiveLinkDef::Form::Plain:
        j["url"] = s(liveUrl(e, index, Guard::Open));
        break;
    case LiveLinkDef::Form::Encrypted:
        j["url"] = s(QString::fromLatin1(m_ctx.cipher->encryptHex(liveUrl(e, index, Guard::Open))));
        break;
    case LiveLinkDef::Form::Suffix:
        // The address demands both headers, so both follow it as suffixes separated by bars.
        j["url"] =
            s(liveUrl(e, index, Guard::Both) + QStringLiteral("|Referer=") + ref + QStringLiteral("|User-Agent=") + ua);
        break;
    case LiveLinkDef::Form::DrmObject:
        j["url"] = s(liveUrl(e, index, Guard::Open));
        j["drmKeys"] = {{"type", "clearkey"}, {"keys", s(clearKeys)}};
        break;
    case LiveLinkDef::Form::DrmString:
        j["url"] = s(liveUrl(e, index, Guard::Open));
        // The same kind of key data as above, but under other field names and dumped to text, so a
        // client has to parse the string once more.
        j["drmKeys"] = Json{{"drmType", "ClearKey"}, {"clearKeys", s(clearKeys)}}.dump();
        break;
    }
    return j;
}

Json Catalog::liveEventJson(const LiveEventDef &e) const {
    Json j{{"_id", s(e.id)},
           {"title", s(e.title)},
           {"type", e.isMatch ? "match" : "channel"},
           {"logo", s(imageUrl(QStringLiteral("logo"), e.key))},
           {"isPremium", e.premium},
           {"isActive", true}};
    addMatchMembers(j, e);
    // Matches have a stream address of their own beside their feeds. Among the channels only the
    // one without feeds gets it, as its sole way to play.
    if (e.fallbackUrlOnly || e.isMatch)
        j["streamUrl"] = s(liveUrl(e, 0, Guard::Open));
    Json links = Json::array();
    for (int i = 0; i < e.links.size(); ++i)
        links.push_back(liveLinkJson(e, i));
    j["streamingLinks"] = links;
    return j;
}

Json Catalog::liveListing() const {
    Json matches = Json::array();
    Json channels = Json::array();
    for (const LiveEventDef &e : m_live)
        (e.isMatch ? matches : channels).push_back(liveEventJson(e));
    return Json{{"matches", matches}, {"channels", channels}};
}

// Accepts the ID or the key; if several events fit, the first in list order is returned.
std::optional<Json> Catalog::liveEvent(const QString &idOrKey) const {
    for (const LiveEventDef &e : m_live) {
        if (e.id == idOrKey || e.key == idOrKey)
            return liveEventJson(e);
    }
    return std::nullopt;
}

// Returns a pointer into the catalogue's own list, or null if no event has the key. It stays valid
// as long as the catalogue lives.
const LiveEventDef *Catalog::liveByKey(const QString &key) const {
    for (const LiveEventDef &e : m_live) {
        if (e.key == key)
            return &e;
    }
    return nullptr;
}

// Looks for the query in title, slug and cast names, ignoring case, and returns at most 50 hits in
// catalogue order. The flag picks one side: regular and adult titles are not mixed.
Json Catalog::search(const QString &query, bool adult) const {
    Json results = Json::array();
    const QString q = query.trimmed();
    // An empty text is contained in any string, so without this return a blank query would list
    // the catalogue.
    if (q.isEmpty())
        return results;
    for (const TitleDef &t : m_titles) {
        if (t.adult != adult)
            continue;
        bool hit = t.title.contains(q, Qt::CaseInsensitive) || t.slug.contains(q, Qt::CaseInsensitive);
        for (const CastDef &c : t.cast)
            hit = hit || m_actors[c.actor].name.contains(q, Qt::CaseInsensitive);
        if (hit)
            results.push_back(summaryItem(t));
        if (results.size() >= 50)
            break;
    }
    return results;
}

// Builds the answer for a source that was published as a key. Guard and headers go together: a URL
// on a guarded path comes with the headers it needs, either as fields or as a suffix.
Json Catalog::streamForm(const SourceDef &src) const {
    const QString ref = QString::fromUtf8(requiredReferer(m_ctx.apiOrigin));
    const QString ua = QString::fromUtf8(requiredUserAgent());
    const QString licence = m_ctx.apiOrigin + QStringLiteral("/drm/widevine/license");
    switch (src.form) {
    case SourceForm::KeyHeaders:
        return Json{{"streamUrl", s(mediaUrl(src.asset, Guard::Both))},
                    {"headers", {{"Referer", s(ref)}, {"User-Agent", s(ua)}}}};
    case SourceForm::KeyNested:
        // The top-level address is null on purpose of the form: the real one and its header sit
        // inside "source".
        return Json{{"streamUrl", nullptr},
                    {"source", {{"url", s(mediaUrl(src.asset, Guard::Referer))}, {"headers", {{"Referer", s(ref)}}}}}};
    case SourceForm::KeyCiphertext:
        return Json{{"streamUrl", s(QString::fromLatin1(m_ctx.cipher->encryptHex(mediaUrl(src.asset, Guard::Open))))}};
    // This form answers in "url" and not in "streamUrl", with the headers attached to the address.
    case SourceForm::KeySuffix:
        return Json{{"url", s(mediaUrl(src.asset, Guard::Both) + QStringLiteral("|Referer=") + ref +
                              QStringLiteral("|User-Agent=") + ua)}};
    case SourceForm::KeyClearKey:
        if (src.asset == Asset::Cenc) {
            // The sealed stream needs the keys it was encrypted with, one pair for video and one
            // for audio. Other sources of this form get pairs derived from their ID, together with
            // the plain DASH stream.
            const CencKeys keys = demoClearKeys();
            return Json{{"streamUrl", s(mediaUrl(Asset::Cenc, Guard::Open))},
                        {"drm",
                         {{"type", "clearkey"},
                          {"keys", s(QString::fromLatin1(keys.video.kid.toHex() + ':' + keys.video.key.toHex() + ',' +
                                                         keys.audio.kid.toHex() + ':' + keys.audio.key.toHex()))}}}};
        }
        return Json{
            {"streamUrl", s(mediaUrl(Asset::Dash, Guard::Open))},
            {"drm",
             {{"type", "clearkey"},
              {"keys", s(clearKeyPair(src.id) + QLatin1Char(',') + clearKeyPair(src.id + QStringLiteral("b")))}}}};
    case SourceForm::KeyClearKeyMap: {
        const CencKeys keys = demoClearKeys();
        // Each inner pair starts with a string, so the JSON library reads the list as an object
        // that maps key ID to key.
        return Json{{"streamUrl", s(mediaUrl(Asset::Cenc, Guard::Open))},
                    {"drmConfig",
                     {{"scheme", "ClearKey"},
                      {"clearKeys",
                       {{keys.video.kid.toHex().toStdString(), keys.video.key.toHex().toStdString()},
                        {keys.audio.kid.toHex().toStdString(), keys.audio.key.toHex().toStdString()}}}}}};
    }
    case SourceForm::KeyWidevine:
        return Json{{"streamUrl", s(mediaUrl(Asset::Dash, Guard::Open))},
                    {"drmConfig",
                     {{"scheme", "widevine"}, {"licenseUrl", s(licence)}, {"headers", {{"x-kivo-licence", "demo"}}}}}};
    // Covers the plain key form, and also a direct source when it is asked for by its ID.
    default:
        return Json{{"streamUrl", s(mediaUrl(src.asset, Guard::Open))}};
    }
}

// Expects the key already decrypted. "stream:prism-s2" is cut to "prism-s2" and answered by
// streamForm(); a full media URL of this service is handed back as it is; anything else gives no
// value.
std::optional<Json> Catalog::streamAnswer(const QString &plainKey, bool adultPath) const {
    if (plainKey.startsWith(QStringLiteral("stream:"))) {
        // Seven is the length of "stream:".
        const QString id = plainKey.mid(7);
        const auto it = m_sources.constFind(id);
        if (it == m_sources.cend())
            return std::nullopt;
        // The first half of the pair is the title position for title and episode sources alike, so
        // one check covers both.
        if (adultPath && !m_titles[m_sourceById.value(id).first].adult)
            return std::nullopt;
        return streamForm(*it);
    }
    // An encrypted media URL of this service, as direct sources publish them.
    const QUrl url(plainKey);
    // Only addresses under this service's own media path are accepted, which are the ones the
    // encrypted direct form publishes.
    if (url.isValid() && plainKey.startsWith(m_ctx.mediaBase + QStringLiteral("/media/")))
        return Json{{"streamUrl", s(plainKey)}};
    return std::nullopt;
}

// The pointer refers to the catalogue's own list and is null for an unknown ID.
const TitleDef *Catalog::titleById(const QString &id) const {
    const int index = m_titleById.value(id, -1);
    return index < 0 ? nullptr : &m_titles[index];
}

// Doubles as a check that an image exists: a pair that build() did not index gives no value.
std::optional<QString> Catalog::imageCaption(const QString &kind, const QString &key) const {
    const auto it = m_captions.constFind(kind + QLatin1Char('/') + key);
    if (it == m_captions.cend())
        return std::nullopt;
    return *it;
}

} // namespace kivo::demo
