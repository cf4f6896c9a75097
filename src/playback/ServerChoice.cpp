/*
 * Supplies the rows of an episode's server chooser and turns a picked row into a player request. A
 * page sets one EpisodeServers value on the model, and the rows, the locks and the subtitle are
 * worked out from it on each read, with nothing cached beside it. The lock rule and the detail
 * line are free functions, so a list outside this model can give the same answers. requestFor does
 * not test the lock itself: callers ask isLocked first.
 */
#include "playback/ServerChoice.h"

#include <QCoreApplication>

namespace kivo::playback {

bool serverLocked(int position, bool isPremiumUser) { return !isPremiumUser && position > 0; }

QString serverDetailLine(const catalog::VideoSource &source, ServerLabels labels) {
    QString quality = source.quality;
    // Upper-casing comes before the placeholders are filled in, so a translated "DIRECT" appears
    // just as its translator wrote it.
    QString provider = source.provider.toUpper();
    if (labels == ServerLabels::WithPlaceholders) {
        if (quality.isEmpty())
            quality = QCoreApplication::translate("ServerChooser", "AUTO");
        if (provider.isEmpty())
            provider = QCoreApplication::translate("ServerChooser", "DIRECT");
    }
    return quality + QStringLiteral(" • ") + provider;
}

QString episodeServerSubtitle(const catalog::Episode &episode) {
    // The two-argument form of arg fills both places in one pass, so a title that itself contains
    // "%1" stays as it is.
    return QCoreApplication::translate("ServerChooser", "Episode %1 • %2")
        .arg(QString::number(episode.episodeNumber), episode.title);
}

catalog::PlayerArguments episodePlayerArguments(const catalog::ContentDetail &series, const catalog::Episode &episode,
                                                const catalog::VideoSource &source) {
    catalog::PlayerArguments arguments;
    arguments.title = QCoreApplication::translate("ServerChooser", "%1 • Episode %2")
                          .arg(series.title, QString::number(episode.episodeNumber));
    // Both contentId and episodeId carry the episode's id; the series' own id is not passed on.
    arguments.contentId = episode.id;
    arguments.source = source;
    arguments.kind = series.kind;
    arguments.isAdult = series.isAdult;
    arguments.isPremium = series.isPremium;
    arguments.slug = series.slug;
    arguments.posterUrl = episode.imageUrl ? episode.imageUrl : series.posterUrl;
    arguments.backdropUrl = series.backdropUrl;
    arguments.episodeId = episode.id;
    arguments.episodeTitle = episode.title;
    arguments.episodeNumber = episode.episodeNumber;
    return arguments;
}

void ServerChooserModel::setServers(const EpisodeServers &servers) {
    // Writing an equal value neither resets the views nor signals. Equality compares the series by
    // pointer, so a freshly loaded copy of the same series counts as a change.
    if (m_servers == servers)
        return;
    // A sheet is given its episode once, before it shows: a reset is right.
    beginResetModel();
    m_servers = servers;
    endResetModel();
    Q_EMIT serversChanged();
}

int ServerChooserModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : m_servers.count(); }

QVariant ServerChooserModel::data(const QModelIndex &index, int role) const {
    // This check also keeps the row within the sources, which the indexing below relies on.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const catalog::VideoSource &source = m_servers.episode.videoSources[std::size_t(index.row())];
    switch (role) {
    case NumberRole:
        return index.row() + 1;
    case LabelRole:
        return source.label;
    case DetailRole:
        return serverDetailLine(source, ServerLabels::AsGiven);
    case LockedRole:
        return isLocked(index.row());
    default:
        return {};
    }
}

QHash<int, QByteArray> ServerChooserModel::roleNames() const {
    return {{NumberRole, "number"}, {LabelRole, "label"}, {DetailRole, "detail"}, {LockedRole, "locked"}};
}

bool ServerChooserModel::isLocked(int row) const { return serverLocked(row, m_servers.isPremiumUser); }

PlayerRequest ServerChooserModel::requestFor(int row) const {
    // The series is dereferenced below, so a missing one yields a default-constructed request, as
    // a row out of range does.
    if (row < 0 || row >= m_servers.count() || !m_servers.series)
        return {};
    const catalog::VideoSource &source = m_servers.episode.videoSources[std::size_t(row)];
    return PlayerRequest(episodePlayerArguments(*m_servers.series, m_servers.episode, source), std::nullopt,
                         EpisodeContext{m_servers.series, m_servers.seasonIndex, m_servers.isPremiumUser});
}

} // namespace kivo::playback
