#pragma once

// Choosing among a title's or an episode's servers (its VideoSources): the
// plan rule (free viewers play the first server only), the rows' texts, and
// the player request of an episode. One rule for every server list: the
// episode's server chooser and the detail page's "Streaming Servers".

#include "catalog/model/ContentRecords.h"
#include "playback/PlayerRequest.h"

#include <QAbstractListModel>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <memory>

namespace kivo::playback {

// Whether the server at `position` (counted from 0) is locked: for a viewer
// without the premium plan every server after the first is. Only the
// position counts, never the source's own fields.
bool serverLocked(int position, bool isPremiumUser);

// The second line of a server row: quality, " • ", the provider in upper
// case. The episode's chooser shows them as they are (an empty quality
// leaves " • PROVIDER"); the detail page's list puts "AUTO" for an empty
// quality and "DIRECT" for an empty provider.
enum class ServerLabels { AsGiven, WithPlaceholders };
QString serverDetailLine(const catalog::VideoSource &source, ServerLabels labels);

// How long the notice of a locked server ("Upgrade to Premium to unlock
// additional servers.") shows.
inline constexpr int kServerLockedNoticeMs = 3000;

// "Episode N • title": the subtitle of the episode's server chooser.
QString episodeServerSubtitle(const catalog::Episode &episode);

// The player's arguments for an episode of a series played from `source`:
// the series title + " • Episode " + the number, the episode's id, the
// series' kind, flags, slug and backdrop, the episode's image (else the
// series poster), the episode's id, title and number; no start position.
catalog::PlayerArguments episodePlayerArguments(const catalog::ContentDetail &series, const catalog::Episode &episode,
                                                const catalog::VideoSource &source);

// An episode with its servers, as a page hands it to the server chooser.
class EpisodeServers {
    Q_GADGET
    QML_VALUE_TYPE(episodeServers)
    Q_PROPERTY(int count READ count CONSTANT)
public:
    EpisodeServers() = default;
    EpisodeServers(std::shared_ptr<const catalog::ContentDetail> ofSeries, catalog::Episode theEpisode, bool premium,
                   int season = -1)
        : series(std::move(ofSeries)), episode(std::move(theEpisode)), isPremiumUser(premium), seasonIndex(season) {}

    std::shared_ptr<const catalog::ContentDetail> series;
    catalog::Episode episode;
    bool isPremiumUser = false;
    // The episode's season among the series' (for Up next).
    int seasonIndex = -1;

    int count() const { return int(episode.videoSources.size()); }
    bool operator==(const EpisodeServers &other) const {
        return series == other.series && episode == other.episode && isPremiumUser == other.isPremiumUser &&
               seasonIndex == other.seasonIndex;
    }
};

// The rows of the episode's server chooser: one per source, in order.
class ServerChooserModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(kivo::playback::EpisodeServers servers READ servers WRITE setServers NOTIFY serversChanged)
    Q_PROPERTY(QString subtitle READ subtitle NOTIFY serversChanged)
    Q_PROPERTY(int count READ rowCountProperty NOTIFY serversChanged)
public:
    enum Role { NumberRole = Qt::UserRole + 1, LabelRole, DetailRole, LockedRole };

    explicit ServerChooserModel(QObject *parent = nullptr) : QAbstractListModel(parent) {}

    EpisodeServers servers() const { return m_servers; }
    void setServers(const EpisodeServers &servers);
    QString subtitle() const { return episodeServerSubtitle(m_servers.episode); }

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    Q_INVOKABLE bool isLocked(int row) const;
    // The player's request for the row's source (not for a locked row).
    Q_INVOKABLE kivo::playback::PlayerRequest requestFor(int row) const;
    Q_INVOKABLE int lockedNoticeMs() const { return kServerLockedNoticeMs; }

Q_SIGNALS:
    void serversChanged();

private:
    int rowCountProperty() const { return rowCount(); }
    EpisodeServers m_servers;
};

} // namespace kivo::playback

Q_DECLARE_METATYPE(kivo::playback::EpisodeServers)
