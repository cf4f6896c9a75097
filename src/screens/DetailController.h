#pragma once

// The detail page of one title: what fills it (progress, failure, "not
// found", the title), the header's texts and actions, the streaming
// servers, the cast, the seasons with the episodes of the chosen one, and
// what each selection does. The page lays these out and forwards choices.

#include "catalog/CatalogProviders.h"
#include "catalog/model/ContentRecords.h"
#include "catalog/state/RecordListModel.h"
#include "core/Scope.h"
#include "playback/LiveRequest.h"
#include "playback/PlayerRequest.h"
#include "playback/ServerChoice.h"
#include "playback/UpNext.h"
#include "screens/RecordPage.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

#include <memory>
#include <optional>

namespace kivo::screens {

class EpisodeAreas : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Enumeration only")
public:
    // What fills the place of a series' episodes.
    enum class Area { NoSeasons, Loading, Failed, Empty, Grid };
    Q_ENUM(Area)
};
using EpisodesArea = EpisodeAreas::Area;
using EpisodeChoice = DetailAreas::EpisodeChoice;

// The header's actions: "Play" when there is a source; the watch-later
// toggle for films (movie and adult movie); "Watch Live" for live titles.
struct DetailActions {
    bool play = false;
    bool watchLater = false;
    bool watchLive = false;
    bool operator==(const DetailActions &) const = default;
};
DetailActions detailActions(const catalog::ContentDetail &detail);

// What "Watch Live" pushes the live player with: an event made from a live
// title (its poster as the logo, its first source as the stream, no links),
// feed 0. Empty for other kinds.
playback::LiveRequest watchLiveRequestFor(const catalog::ContentDetail &detail);

bool isMovieLike(catalog::MediaKind kind);
// Adult by its flag or by its kind: its actors are looked up in adult mode.
bool isAdultTitle(const catalog::ContentDetail &detail);

// The header's chips, each only when present: the year, the duration + " min",
// "⭐️ " + the rating, the resolution.
QStringList detailMetaChips(const catalog::ContentDetail &detail);

// "Streaming Servers" shows for a title that is not a series with two or more
// sources.
bool showsServerList(const catalog::ContentDetail &detail);

// The player's arguments for the title itself played from `source`.
catalog::PlayerArguments titlePlayerArguments(const catalog::ContentDetail &detail, const catalog::VideoSource &source);

// What a watch-later toggle says when it completes: the success text, else
// the list's failure, else a fixed text.
QString watchLaterFeedback(bool removing, bool succeeded, const std::optional<QString> &listError);

// No source: nothing; one: play it; more: the server chooser.
EpisodeChoice episodeChoice(const catalog::Episode &episode);

// The season shown for a chosen index: clamped to the seasons there are
// (-1 when there are none).
int shownSeason(int index, int seasonCount);

// How many of a season's episodes a viewer sees (the rule Up next follows
// too): all for premium viewers and short seasons, otherwise the first three.
using playback::kFreeEpisodes;
using playback::visibleEpisodeCount;

// The episodes of a season: the embedded ones when there are any, else those
// of the season's own lookup (adult for an adult series).
using playback::seasonKey;

// A row of "Streaming Servers".
struct ServerRow {
    int number = 0;
    QString label;
    QString detail;
    bool locked = false;
    bool operator==(const ServerRow &) const = default;
};
std::vector<ServerRow> serverRows(const catalog::ContentDetail &detail, bool isPremiumUser);

// An episode tile: its image (else the series poster), "Episode N", its title.
struct EpisodeTile {
    QString id;
    QString heading;
    QString title;
    QString imageUrl;
    bool playable = false;
    bool operator==(const EpisodeTile &) const = default;
};

// Starts a title's detail request before its page is built, so the page's
// creation and the request overlap (Pages does this on every opening).
class DetailLookup : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    explicit DetailLookup(core::Scope *scope, QObject *parent = nullptr) : QObject(parent), m_scope(scope) {}
    static DetailLookup *create(QQmlEngine *engine, QJSEngine *);
    Q_INVOKABLE void prefetch(const QString &slug, const QString &kind) const;

private:
    core::Scope *m_scope;
};

// The base is named in full: QML tooling finds it by the name written here.
class DetailController : public kivo::screens::RecordPage {
    Q_OBJECT
    QML_ELEMENT
    // Given by the opener, before the page completes.
    Q_PROPERTY(QString slug READ slug WRITE setSlug NOTIFY argumentsChanged)
    Q_PROPERTY(QString kind READ kind WRITE setKind NOTIFY argumentsChanged)
    Q_PROPERTY(QString title READ title WRITE setTitle NOTIFY argumentsChanged)

    Q_PROPERTY(kivo::screens::DetailAreas::Area area READ area NOTIFY detailChanged)
    Q_PROPERTY(QString errorMessage READ errorMessage NOTIFY detailChanged)
    Q_PROPERTY(QString notFoundText READ notFoundText NOTIFY argumentsChanged)
    Q_PROPERTY(QString detailTitle READ detailTitle NOTIFY detailChanged)
    Q_PROPERTY(QString posterUrl READ posterUrl NOTIFY detailChanged)
    Q_PROPERTY(QString backdropUrl READ backdropUrl NOTIFY detailChanged)
    Q_PROPERTY(bool isPremium READ isPremium NOTIFY detailChanged)
    Q_PROPERTY(bool isAdult READ isAdult NOTIFY detailChanged)
    Q_PROPERTY(QStringList metaChips READ metaChips NOTIFY detailChanged)
    Q_PROPERTY(QString description READ description NOTIFY detailChanged)
    Q_PROPERTY(bool isSeries READ isSeries NOTIFY detailChanged)
    Q_PROPERTY(bool hasPlay READ hasPlay NOTIFY detailChanged)
    Q_PROPERTY(bool hasWatchLater READ hasWatchLater NOTIFY detailChanged)
    Q_PROPERTY(bool hasWatchLive READ hasWatchLive NOTIFY detailChanged)

    Q_PROPERTY(bool inWatchLater READ inWatchLater NOTIFY watchLaterChanged)
    Q_PROPERTY(bool watchLaterBusy READ watchLaterBusy NOTIFY watchLaterChanged)
    Q_PROPERTY(QString watchLaterLabel READ watchLaterLabel NOTIFY watchLaterChanged)

    Q_PROPERTY(bool isPremiumUser READ isPremiumUser NOTIFY userChanged)
    Q_PROPERTY(bool showsServers READ showsServers NOTIFY detailChanged)
    Q_PROPERTY(QAbstractItemModel *servers READ servers CONSTANT)
    Q_PROPERTY(QAbstractItemModel *cast READ cast CONSTANT)
    Q_PROPERTY(bool hasCast READ hasCast NOTIFY detailChanged)

    Q_PROPERTY(QStringList seasons READ seasons NOTIFY detailChanged)
    Q_PROPERTY(int selectedSeason READ selectedSeason NOTIFY episodesChanged)
    Q_PROPERTY(kivo::screens::EpisodeAreas::Area episodesArea READ episodesArea NOTIFY episodesChanged)
    Q_PROPERTY(QString episodesError READ episodesError NOTIFY episodesChanged)
    Q_PROPERTY(bool episodesCut READ episodesCut NOTIFY episodesChanged)
    Q_PROPERTY(QAbstractItemModel *episodes READ episodes CONSTANT)

public:
    explicit DetailController(QObject *parent = nullptr);
    // Over a given scope (tests), loading at once.
    DetailController(core::Scope *scope, QString slug, catalog::MediaKind kind, QString title,
                     QObject *parent = nullptr);
    ~DetailController() override;

    QString slug() const { return m_slug; }
    void setSlug(const QString &slug);
    QString kind() const { return catalog::mediaKindName(m_kind); }
    void setKind(const QString &kind);
    QString title() const { return m_title; }
    void setTitle(const QString &title);

    QString notFoundText() const;
    const catalog::ContentDetail *detail() const { return m_detail.get(); }
    QString detailTitle() const;
    QString posterUrl() const;
    QString backdropUrl() const;
    bool isPremium() const { return m_detail && m_detail->isPremium; }
    bool isAdult() const { return m_detail && m_detail->isAdult; }
    QStringList metaChips() const;
    QString description() const;
    bool isSeries() const { return m_detail && m_detail->kind == catalog::MediaKind::Series; }
    bool hasPlay() const { return m_actions.play; }
    bool hasWatchLater() const { return m_actions.watchLater; }
    bool hasWatchLive() const { return m_actions.watchLive; }

    bool inWatchLater() const { return m_inWatchLater; }
    bool watchLaterBusy() const { return m_watchLaterBusy; }
    QString watchLaterLabel() const;

    bool isPremiumUser() const { return m_premium; }
    bool showsServers() const { return m_detail && showsServerList(*m_detail); }
    QAbstractItemModel *servers() const;
    QAbstractItemModel *cast() const;
    bool hasCast() const { return m_detail && !m_detail->cast.empty(); }

    QStringList seasons() const;
    int selectedSeason() const { return m_season; }
    EpisodesArea episodesArea() const { return m_episodesArea; }
    QString episodesError() const { return m_episodesError; }
    bool episodesCut() const { return m_episodesCut; }
    QAbstractItemModel *episodes() const;

    // "Play": the first source.
    Q_INVOKABLE kivo::playback::PlayerRequest playRequest() const;
    // A row of "Streaming Servers": locked rows play nothing.
    Q_INVOKABLE bool serverLocked(int row) const;
    Q_INVOKABLE kivo::playback::PlayerRequest serverRequest(int row) const;
    Q_INVOKABLE int serverNoticeMs() const { return playback::kServerLockedNoticeMs; }
    Q_INVOKABLE int noticeMs() const { return kNoticeMs; }

    // Adds or removes the title; says how it went through notice().
    Q_INVOKABLE void toggleWatchLater();
    QCoro::Task<bool> toggleWatchLaterAsync();

    // A cast tile: its actor's slug (empty when it has none; the page then
    // shows why nothing opens), whether the actor is to be looked up in
    // adult mode, and the actor's name.
    Q_INVOKABLE QString actorSlug(int row) const;
    Q_INVOKABLE bool actorAdult() const { return m_detail && isAdultTitle(*m_detail); }
    Q_INVOKABLE QString actorName(int row) const;

    // "Watch Live": the live player is not part of this page yet; logged.
    // watchLiveRequestFor the loaded title.
    Q_INVOKABLE kivo::playback::LiveRequest watchLiveRequest() const;

    Q_INVOKABLE void selectSeason(int index);
    Q_INVOKABLE void retryEpisodes();
    Q_INVOKABLE kivo::screens::DetailAreas::EpisodeChoice episodeChoice(int row) const;
    Q_INVOKABLE kivo::playback::PlayerRequest episodeRequest(int row) const;
    Q_INVOKABLE kivo::playback::EpisodeServers episodeServers(int row) const;

Q_SIGNALS:
    void detailChanged();
    void watchLaterChanged();
    void userChanged();
    void episodesChanged();
    // A snack-bar text and how long it shows.
    void notice(const QString &text, int durationMs);

private:
    void start() override;
    void invalidateLookup() override;
    void notifyFilled() override { Q_EMIT detailChanged(); }
    catalog::ContentKey key() const { return catalog::ContentKey{m_slug, m_kind}; }
    void rebuild();
    void rebuildWatchLater();
    void rebuildUser();
    void rebuildEpisodes();
    const catalog::Episode *shownEpisode(int row) const;

    catalog::MediaKind m_kind = catalog::MediaKind::Movie;
    QString m_title;

    catalog::DetailValue m_detail;
    DetailActions m_actions;
    bool m_inWatchLater = false;
    bool m_watchLaterBusy = false;
    bool m_premium = false;

    int m_season = 0;
    EpisodesArea m_episodesArea = EpisodesArea::NoSeasons;
    QString m_episodesError;
    bool m_episodesCut = false;
    std::shared_ptr<const std::vector<catalog::Episode>> m_seasonEpisodes; // the shown season's, all

    catalog::RecordListModel<ServerRow> *m_servers;
    catalog::RecordListModel<catalog::CastMember> *m_cast;
    catalog::RecordListModel<EpisodeTile> *m_episodes;

    core::Subscription m_detailWatch;
    core::Subscription m_watchLaterWatch;
    core::Subscription m_sessionWatch;
    core::Subscription m_episodesWatch;
    std::optional<catalog::SeasonKey> m_episodesKey;
};

} // namespace kivo::screens
