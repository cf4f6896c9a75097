#pragma once

// The demo catalogue: movies, series, adult titles, actors, live events and
// the home feed, generated deterministically at start, and their JSON forms.

#include "Crypto.h"
#include "Http.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace kivo::demo {

// How a source reaches a playable URL.
enum class SourceForm {
    DirectUrl,       // plain URL in the catalogue
    DirectSuffix,    // URL with a "|Referer=..." header suffix
    DirectEncrypted, // hexadecimal ciphertext of a URL, resolved by the exchange
    KeyPlain,        // key; the exchange answers {"streamUrl": url}
    KeyHeaders,      // ... with "headers"
    KeyNested,       // ... with the URL as a nested object
    KeyCiphertext,   // ... with the URL as hexadecimal ciphertext
    KeySuffix,       // ... with a "|" header suffix
    KeyClearKey,     // ... with a ClearKey description, keys as "kid:key" text
    KeyClearKeyMap,  // ... with a ClearKey description, keys as a {kid: key} object
    KeyWidevine,     // ... with a Widevine description
};

// Media an URL points at, and which request headers it insists on.
// Cenc: the DASH stream encrypted with ClearKey; Tracks (HLS) and TracksDash:
// two audio and two subtitle languages.
enum class Asset { Vod, Mp4, Audio, Dash, Cenc, Tracks, TracksDash };
enum class Guard { Open, Referer, UserAgent, Both };

struct SourceDef {
    QString id;
    QString label;
    QString provider;
    Json quality;
    SourceForm form = SourceForm::DirectUrl;
    Asset asset = Asset::Vod;
    bool downloadable = false;
};

struct EpisodeDef {
    QString id;
    QString title;
    QString description;
    int number = 0;
    QString imageKey; // member name the still is published under
    int durationInMinutes = 0;
    QString releaseDate;
    QList<SourceDef> sources;
};

struct SeasonDef {
    QString id;
    int number = 0;
    QString title;
    bool embedded = true; // episodes inside the detail, else from the seasons path
    QList<EpisodeDef> episodes;
};

struct CastDef {
    int actor = 0; // index into actors
    QString character;
    bool nested = true;
};

struct TitleDef {
    enum class Kind { Movie, Series };
    QString id;
    QString slug;
    QString title;
    QString description;
    Kind kind = Kind::Movie;
    bool adult = false;
    bool premium = false;
    int year = 2000;
    double rating = 7.0;
    QString resolution;
    int durationInMinutes = 0;
    qint64 views = 0;
    QList<SourceDef> sources;
    QList<SeasonDef> seasons;
    QList<CastDef> cast;
    bool subtitles = false;
};

struct ActorDef {
    QString id;
    QString slug;
    QString name;
    QString bio;
    bool adult = false;
};

struct LiveLinkDef {
    enum class Form { Plain, Encrypted, Suffix, DrmObject, DrmString };
    QString serverName;
    QString linkType;
    Json resolution;
    Form form = Form::Plain;
};

struct LiveEventDef {
    QString id;
    QString key; // the channel name used in media URLs and live faults
    QString title;
    bool isMatch = true;
    bool premium = false;
    QString league;
    QString homeTeam;
    QString awayTeam;
    std::optional<qint64> matchTimeMs;
    QList<LiveLinkDef> links;
    bool fallbackUrlOnly = false; // no links, only "streamUrl"
};

class Catalog {
public:
    struct Context {
        QString mediaBase; // "http://127.0.0.1:47080"
        QString apiOrigin; // "https://localhost:47443"
        const StreamCipher *cipher = nullptr;
        qint64 nowMs = 0; // start of the service; live times are set around it
    };

    // The header values guarded media insist on.
    static QByteArray requiredReferer(const QString &apiOrigin) { return (apiOrigin + QLatin1Char('/')).toUtf8(); }
    static QByteArray requiredUserAgent() { return "KivoDemoPlayer/1.0"; }
    static constexpr int liveFeedsMax = 4;

    explicit Catalog(Context context);

    enum class Library { Movies, Series, XMovies };
    Json libraryPage(Library library, int page, int limit) const;
    // Detail by slug (or id). The regular path serves every title, the "x-"
    // path only adult ones.
    std::optional<Json> detail(const QString &slugOrId, bool adultPath) const;
    std::optional<Json> seasonEpisodes(const QString &seasonId, bool adultPath) const;
    std::optional<Json> actor(const QString &slugOrId, bool adultPath) const;
    Json home() const;
    Json liveListing() const;
    std::optional<Json> liveEvent(const QString &idOrKey) const;
    Json search(const QString &query, bool adult) const;

    // The stream description for a decrypted stream key (or a decrypted URL),
    // nullopt when the key names nothing this path serves.
    std::optional<Json> streamAnswer(const QString &plainKey, bool adultPath) const;

    // Watch later.
    const TitleDef *titleById(const QString &id) const;
    Json summaryItem(const TitleDef &title) const;

    // Caption of a generated image, nullopt for unknown images.
    std::optional<QString> imageCaption(const QString &kind, const QString &key) const;

    // Live media: the event with that channel key, and how many feeds it has.
    const LiveEventDef *liveByKey(const QString &key) const;

    const QList<TitleDef> &titles() const { return m_titles; }
    const QList<ActorDef> &actors() const { return m_actors; }
    const QList<LiveEventDef> &liveEvents() const { return m_live; }

    QString mediaUrl(Asset asset, Guard guard) const;
    QString liveUrl(const LiveEventDef &event, int feed, Guard guard) const;
    QString imageUrl(const QString &kind, const QString &key) const;
    // The key of a source as the catalogue publishes it.
    QString sourceKey(const SourceDef &source) const;

private:
    void build();
    Json sourceJson(const SourceDef &source) const;
    Json episodeJson(const EpisodeDef &episode) const;
    Json seasonJson(const SeasonDef &season, bool withEpisodes) const;
    Json detailJson(const TitleDef &title) const;
    Json liveEventJson(const LiveEventDef &event) const;
    Json liveHomeItem(const LiveEventDef &event) const;
    void addMatchMembers(Json &object, const LiveEventDef &event) const;
    Json liveLinkJson(const LiveEventDef &event, int index) const;
    Json streamForm(const SourceDef &source) const;

    Context m_ctx;
    QList<TitleDef> m_titles;
    QList<ActorDef> m_actors;
    QList<LiveEventDef> m_live;
    QHash<QString, int> m_titleBySlug;
    QHash<QString, int> m_titleById;
    QHash<QString, QPair<int, int>> m_seasonById; // title index, season index
    QHash<QString, QPair<int, int>> m_sourceById; // title index, -1 or episode ordinal
    QHash<QString, SourceDef> m_sources;
    QHash<QString, QString> m_captions; // "kind/key" -> caption
};

QString slugify(const QString &text);
// A 24-hex identifier derived from a name.
QString stableId(const QString &name);

} // namespace kivo::demo
