/*
 * Builds a title's detail page from one lookup and works out what can be played from it. A change
 * of that lookup runs rebuild(), which refills everything drawn from the detail; narrower watches
 * refresh just the watch-later state, or the server and episode lists that depend on the viewer's
 * plan. Episodes come from the detail itself or, for a season that has none there, from a second
 * lookup. Rows chosen in QML come back as indexes and are checked before use. A
 * default-constructed request is the answer when there is nothing to play.
 */
#include "screens/DetailController.h"
#include "core/Log.h"

#include "account/AccountProviders.h"
#include "catalog/services/ServiceSupport.h"
#include "core/EngineScope.h"
#include "core/LiveGuard.h"
#include "screens/Log.h"

#include <QMetaEnum>
#include <QQmlEngine>
#include <QtQml/qqml.h>

namespace kivo::screens {

using catalog::ContentDetail;
using catalog::MediaKind;

namespace {

// For log lines. T must be an enum known to Qt's meta-object system; a value without a key gives
// an empty string.
template<typename T>
QString enumName(T value) {
    return QString::fromLatin1(QMetaEnum::fromType<T>().valueToKey(int(value)));
}

bool premiumOf(core::Scope *scope) {
    const auto session = scope->read(account::sessionProvider);
    return session && session->isPremium();
}

} // namespace

// Dresses a live title up as a live event so that the live player can take it. Other kinds give a
// default request.
playback::LiveRequest watchLiveRequestFor(const ContentDetail &detail) {
    if (detail.kind != MediaKind::Live)
        return {};
    auto event = std::make_shared<catalog::LiveEvent>();
    event->id = detail.id;
    event->title = detail.title;
    event->logoUrl = detail.posterUrl;
    event->isPremium = detail.isPremium;
    // Only the first source is used; without sources the event keeps its default stream address.
    if (!detail.videoSources.empty())
        event->streamUrl = detail.videoSources.front().urlOrKey;
    return playback::LiveRequest(std::move(event), 0);
}

// The three conditions are independent: a live title with a source meets both the first and the
// last.
DetailActions detailActions(const ContentDetail &detail) {
    return DetailActions{!detail.videoSources.empty(), isMovieLike(detail.kind), detail.kind == MediaKind::Live};
}

bool isMovieLike(MediaKind kind) { return kind == MediaKind::Movie || kind == MediaKind::XMovie; }

// Either sign is enough: the flag on the title, or its kind.
bool isAdultTitle(const ContentDetail &detail) { return detail.isAdult || detail.kind == MediaKind::XMovie; }

// The order is fixed and an absent value leaves no gap: a title with year 2021, 95 minutes and no
// rating or resolution gives "2021" and "95 min".
QStringList detailMetaChips(const ContentDetail &detail) {
    QStringList chips;
    if (detail.year)
        chips << *detail.year;
    if (detail.durationInMinutes)
        chips << DetailController::tr("%1 min").arg(*detail.durationInMinutes);
    if (detail.rating)
        chips << QStringLiteral("\u2B50\uFE0F ") + *detail.rating;
    if (detail.resolution)
        chips << *detail.resolution;
    return chips;
}

// With a single source there is nothing to choose, and a series has its servers per episode, so
// the list needs two or more sources on any other kind.
bool showsServerList(const ContentDetail &detail) {
    return detail.kind != MediaKind::Series && detail.videoSources.size() >= 2;
}

catalog::PlayerArguments titlePlayerArguments(const ContentDetail &detail, const catalog::VideoSource &source) {
    catalog::PlayerArguments args;
    args.title = detail.title;
    args.contentId = detail.id;
    args.source = source;
    args.kind = detail.kind;
    args.isAdult = detail.isAdult;
    args.isPremium = detail.isPremium;
    args.slug = detail.slug;
    args.posterUrl = detail.posterUrl;
    args.backdropUrl = detail.backdropUrl;
    return args;
}

// Success wins over any error the list still holds. After a failure the list's own text is
// preferred, and a missing or empty one falls back to the general sentence.
QString watchLaterFeedback(bool removing, bool succeeded, const std::optional<QString> &listError) {
    if (succeeded)
        return removing ? DetailController::tr("Removed from Watch Later.")
                        : DetailController::tr("Added to Watch Later.");
    if (listError && !listError->isEmpty())
        return *listError;
    return DetailController::tr("Unable to update watch later list.");
}

EpisodeChoice episodeChoice(const catalog::Episode &episode) {
    switch (episode.videoSources.size()) {
    case 0:
        return EpisodeChoice::Nothing;
    case 1:
        return EpisodeChoice::Play;
    default:
        return EpisodeChoice::ChooseServer;
    }
}

// Fits a wanted season to those there are: of 3 seasons, index 5 gives 2 and -1 gives 0. Having
// none is handled first, because std::clamp is undefined when its upper bound is below its lower
// one.
int shownSeason(int index, int seasonCount) {
    if (seasonCount <= 0)
        return -1;
    return std::clamp(index, 0, seasonCount - 1);
}

std::vector<ServerRow> serverRows(const ContentDetail &detail, bool isPremiumUser) {
    std::vector<ServerRow> rows;
    if (!showsServerList(detail))
        return rows;
    for (std::size_t i = 0; i < detail.videoSources.size(); ++i) {
        const auto &source = detail.videoSources[i];
        // The number shown counts from 1, while the lock is decided on the index from 0, the same
        // index serverRequest() takes as its row.
        rows.push_back(ServerRow{int(i) + 1, source.label,
                                 playback::serverDetailLine(source, playback::ServerLabels::WithPlaceholders),
                                 playback::serverLocked(int(i), isPremiumUser)});
    }
    return rows;
}

DetailLookup *DetailLookup::create(QQmlEngine *engine, QJSEngine *) {
    return new DetailLookup(core::engineScope(engine));
}

// The kind is parsed just as setKind() parses it. A different slug or kind would make another key,
// and the page would then start a request of its own.
void DetailLookup::prefetch(const QString &slug, const QString &kind) const {
    core::Scope *scope = m_scope;
    if (!scope || slug.isEmpty())
        return;
    // The lookup is kept once made: reading it starts the request, and the
    // page watches the same value.
    (void)scope->read(catalog::contentDetailProvider(catalog::ContentKey{slug, catalog::parseMediaKind(kind)}));
}

// Each model gets its role names with their getters and, for servers and episodes, a test for the
// same row: the number or the id. A server whose lock changes thus still counts as the same row.
// Missing cast fields reach QML as empty strings. The models are children of the controller and go
// with it.
DetailController::DetailController(QObject *parent)
    : RecordPage("detail", parent),
      m_servers(new catalog::RecordListModel<ServerRow>(
          {{"number", [](const ServerRow &r) { return QVariant(r.number); }},
           {"label", [](const ServerRow &r) { return QVariant(r.label); }},
           {"detail", [](const ServerRow &r) { return QVariant(r.detail); }},
           {"locked", [](const ServerRow &r) { return QVariant(r.locked); }}},
          [](const ServerRow &a, const ServerRow &b) { return a.number == b.number; }, this)),
      m_cast(new catalog::RecordListModel<catalog::CastMember>(
          {{"name", [](const catalog::CastMember &c) { return QVariant(c.name); }},
           {"character", [](const catalog::CastMember &c) { return QVariant(c.characterName.value_or(QString())); }},
           {"profileUrl", [](const catalog::CastMember &c) { return QVariant(c.profileUrl.value_or(QString())); }}},
          {}, this)),
      m_episodes(new catalog::RecordListModel<EpisodeTile>(
          {{"heading", [](const EpisodeTile &e) { return QVariant(e.heading); }},
           {"episodeTitle", [](const EpisodeTile &e) { return QVariant(e.title); }},
           {"imageUrl", [](const EpisodeTile &e) { return QVariant(e.imageUrl); }},
           {"playable", [](const EpisodeTile &e) { return QVariant(e.playable); }}},
          [](const EpisodeTile &a, const EpisodeTile &b) { return a.id == b.id; }, this)) {}

// startIn() comes last, as the lookup it starts depends on the slug and the kind.
DetailController::DetailController(core::Scope *scope, QString slug, MediaKind kind, QString title, QObject *parent)
    : DetailController(parent) {
    m_slug = std::move(slug);
    m_kind = kind;
    m_title = std::move(title);
    startIn(scope);
}

DetailController::~DetailController() = default;

void DetailController::setSlug(const QString &slug) { setArgument(m_slug, slug); }

// Ignored once the page has started: the watch is by then on the lookup made with the earlier
// kind.
void DetailController::setKind(const QString &kind) {
    if (started())
        return;
    m_kind = catalog::parseMediaKind(kind);
    Q_EMIT argumentsChanged();
}

void DetailController::setTitle(const QString &title) { setArgument(m_title, title); }

void DetailController::start() {
    qCInfo(lcScreens, "page: detail %s", qPrintable(m_slug));
    m_detailWatch = m_scope->watch(catalog::contentDetailProvider(key()), [this] { rebuild(); });
    m_watchLaterWatch = m_scope->watch(catalog::watchLaterProvider, [this] { rebuildWatchLater(); });
    m_sessionWatch = m_scope->watch(account::sessionProvider, [this] { rebuildUser(); });
    // Set before rebuild(), which needs the plan for the server locks and the number of visible
    // episodes. The signal is sent here because rebuildUser() sends it only on a change.
    m_premium = premiumOf(m_scope);
    Q_EMIT userChanged();
    rebuild();
}

QString DetailController::notFoundText() const { return tr("Content not found: %1").arg(m_title); }

QString DetailController::detailTitle() const { return m_detail ? m_detail->title : m_title; }

QString DetailController::posterUrl() const { return m_detail ? m_detail->posterUrl.value_or(QString()) : QString(); }

// The poster stands in for a missing backdrop; with neither, the result is empty.
QString DetailController::backdropUrl() const {
    if (!m_detail)
        return {};
    return m_detail->backdropUrl.value_or(m_detail->posterUrl.value_or(QString()));
}

QStringList DetailController::metaChips() const { return m_detail ? detailMetaChips(*m_detail) : QStringList(); }

QString DetailController::description() const {
    return m_detail ? m_detail->description.value_or(QString()) : QString();
}

QString DetailController::watchLaterLabel() const {
    return m_inWatchLater ? tr("Remove from Watch Later") : tr("Add to Watch Later");
}

QAbstractItemModel *DetailController::servers() const { return m_servers; }
QAbstractItemModel *DetailController::cast() const { return m_cast; }
QAbstractItemModel *DetailController::episodes() const { return m_episodes; }

// The chips carry the seasons' own numbers, not their positions: if the first season is number 3,
// index 0 reads "Season 3".
QStringList DetailController::seasons() const {
    QStringList chips;
    if (m_detail)
        for (const auto &season : m_detail->seasons)
            chips << tr("Season %1").arg(season.seasonNumber);
    return chips;
}

// Replaces m_detail first, since the actions, lists and requests are all derived from it. Watch
// later and episodes come last and send their own signals.
void DetailController::rebuild() {
    DetailArea area = DetailArea::Loading;
    std::tie(area, m_detail) = readLookup(m_scope->read(catalog::contentDetailProvider(key())));
    m_actions = m_detail ? detailActions(*m_detail) : DetailActions{};
    // Compared before m_area takes the new value, so repeats of a loading or failed state stay out
    // of the log.
    if (area != m_area || area == DetailArea::Ready)
        qCInfo(lcScreens, "detail %s shows: %s", qPrintable(m_slug), qPrintable(enumName(area)));
    if (area == DetailArea::Ready)
        qCInfo(lcScreens, "detail %s: \"%s\" play=%d watchLater=%d watchLive=%d servers=%d seasons=%d cast=%d",
               qPrintable(m_slug), qPrintable(m_detail->title), m_actions.play, m_actions.watchLater,
               m_actions.watchLive, showsServers() ? int(m_detail->videoSources.size()) : 0,
               int(m_detail->seasons.size()), int(m_detail->cast.size()));
    m_area = area;

    m_servers->setItems(std::make_shared<const std::vector<ServerRow>>(m_detail ? serverRows(*m_detail, m_premium)
                                                                                : std::vector<ServerRow>()));
    // Shares ownership of the whole detail while pointing at its cast, so the model's rows stay
    // valid after m_detail is replaced.
    m_cast->setItems(m_detail ? std::shared_ptr<const std::vector<catalog::CastMember>>(m_detail, &m_detail->cast)
                              : nullptr);
    Q_EMIT detailChanged();
    rebuildWatchLater();
    rebuildEpisodes();
}

// Without a detail both flags are false. The watch covers the whole list, so changes to other
// titles end at the comparison and send no signal.
void DetailController::rebuildWatchLater() {
    const auto list = m_scope->read(catalog::watchLaterProvider);
    const bool in = m_detail && list->isSaved(m_detail->id);
    const bool busy = m_detail && list->isPending(m_detail->id);
    if (in == m_inWatchLater && busy == m_watchLaterBusy)
        return;
    m_inWatchLater = in;
    m_watchLaterBusy = busy;
    Q_EMIT watchLaterChanged();
}

// A session change that leaves the plan as it was ends here. Otherwise the server locks and the
// episode cut are worked out again; the rest of the page does not depend on the plan.
void DetailController::rebuildUser() {
    const bool premium = premiumOf(m_scope);
    if (premium == m_premium)
        return;
    m_premium = premium;
    Q_EMIT userChanged();
    m_servers->setItems(std::make_shared<const std::vector<ServerRow>>(m_detail ? serverRows(*m_detail, m_premium)
                                                                                : std::vector<ServerRow>()));
    rebuildEpisodes();
}

// Finds the season to show, gets its episodes, limits them to what the plan allows and fills the
// tiles. It runs after a change of detail, plan or season, and when a season's own lookup changes.
// Results are gathered in locals and stored together near the end.
void DetailController::rebuildEpisodes() {
    EpisodesArea area = EpisodesArea::NoSeasons;
    QString error;
    std::shared_ptr<const std::vector<catalog::Episode>> all;
    // -1 stands for no detail or no seasons; the area then stays NoSeasons and the list is
    // emptied.
    const int index = m_detail ? shownSeason(m_season, int(m_detail->seasons.size())) : -1;
    std::optional<catalog::SeasonKey> fetched;
    if (index >= 0) {
        const catalog::Season &season = m_detail->seasons[std::size_t(index)];
        if (!season.episodes.empty()) {
            // Episodes that came with the detail are used in place; the pointer keeps the whole
            // detail alive.
            all = std::shared_ptr<const std::vector<catalog::Episode>>(m_detail, &season.episodes);
        } else {
            fetched = seasonKey(*m_detail, season);
            // Subscribes only when the season's key has changed. The callback runs this same
            // function, so subscribing each time would replace the watch from within its own
            // callback.
            if (!m_episodesKey || !(*m_episodesKey == *fetched))
                m_episodesWatch =
                    m_scope->watch(catalog::seasonEpisodesProvider(*fetched), [this] { rebuildEpisodes(); });
            const auto value = m_scope->read(catalog::seasonEpisodesProvider(*fetched));
            if (value.hasError()) {
                area = EpisodesArea::Failed;
                error = catalog::failureMessage(value.exception(), catalog::genericFailureText());
            } else if (value.hasValue()) {
                // A lookup that succeeded with a null list counts as an empty one, so the page
                // ends at Empty rather than looking unfinished.
                all = *value.value() ? *value.value() : std::make_shared<const std::vector<catalog::Episode>>();
            } else {
                area = EpisodesArea::Loading;
            }
        }
        if (all)
            area = EpisodesArea::Grid;
    }
    // A season that needs no lookup drops the previous season's watch, so a late answer for that
    // one no longer rebuilds the page.
    if (!fetched)
        m_episodesWatch = {};
    m_episodesKey = fetched;

    auto tiles = std::make_shared<std::vector<EpisodeTile>>();
    bool cut = false;
    if (all) {
        // If 3 of 10 episodes are visible, 3 tiles are made and cut is true; if all 10 are, cut is
        // false.
        const int shown = visibleEpisodeCount(int(all->size()), m_premium);
        cut = shown < int(all->size());
        for (int i = 0; i < shown; ++i) {
            const catalog::Episode &e = (*all)[std::size_t(i)];
            qCDebug(lcScreens, "detail %s episode tile %d: %d sources", qPrintable(m_slug), i,
                    int(e.videoSources.size()));
            // An episode without an image shows the title's poster. One without sources still gets
            // a tile, marked as not playable.
            tiles->push_back(EpisodeTile{e.id, tr("Episode %1").arg(e.episodeNumber), e.title,
                                         e.imageUrl.value_or(m_detail->posterUrl.value_or(QString())),
                                         !e.videoSources.empty()});
        }
        // Tested on the tiles, so this also covers a list whose visible count came out as zero.
        if (tiles->empty())
            area = EpisodesArea::Empty;
    }
    if (area != m_episodesArea && m_detail && m_detail->kind == MediaKind::Series)
        qCInfo(lcScreens, "detail %s season %d shows: %s (%d episodes%s)", qPrintable(m_slug), index + 1,
               qPrintable(enumName(area)), int(tiles->size()), cut ? ", cut" : "");
    // The uncut list is kept; shownEpisode() applies the limit through the number of tiles.
    m_seasonEpisodes = all;
    m_episodesArea = area;
    m_episodesError = error;
    m_episodesCut = cut;
    // Stores the fitted index, so 4 becomes 1 when there are two seasons. With no seasons the old
    // choice is kept, and a detail that loads again returns to it.
    if (index >= 0)
        m_season = index;
    m_episodes->setItems(std::move(tiles));
    Q_EMIT episodesChanged();
}

void DetailController::invalidateLookup() { m_scope->invalidate(catalog::contentDetailProvider(key())); }

// Plays the first source, which is also the first row where a server list is shown.
playback::PlayerRequest DetailController::playRequest() const {
    if (!m_detail || m_detail->videoSources.empty())
        return {};
    qCInfo(lcScreens, "detail %s: play %s", qPrintable(m_slug), qPrintable(m_detail->videoSources.front().label));
    return playback::PlayerRequest(titlePlayerArguments(*m_detail, m_detail->videoSources.front()));
}

bool DetailController::serverLocked(int row) const {
    const bool locked = playback::serverLocked(row, m_premium);
    if (locked)
        qCInfo(lcScreens, "detail %s: server %d is locked", qPrintable(m_slug), row + 1);
    return locked;
}

// Tests the lock itself, so a locked row gives a default request even if serverLocked() was not
// asked first.
playback::PlayerRequest DetailController::serverRequest(int row) const {
    if (!m_detail || row < 0 || row >= int(m_detail->videoSources.size()) || playback::serverLocked(row, m_premium))
        return {};
    qCInfo(lcScreens, "detail %s: play server %d", qPrintable(m_slug), row + 1);
    return playback::PlayerRequest(titlePlayerArguments(*m_detail, m_detail->videoSources[std::size_t(row)]));
}

void DetailController::toggleWatchLater() { toggleWatchLaterAsync(); }

// Gives whether the list was updated; false also when there is no detail, the title can't be
// saved, or an update is still running.
QCoro::Task<bool> DetailController::toggleWatchLaterAsync() {
    if (!m_detail || !m_actions.watchLater || m_watchLaterBusy)
        co_return false;
    const core::LiveGuard alive(this);
    const auto list = m_scope->read(catalog::watchLaterProvider);
    // Holds the record during the wait: rebuild() may replace m_detail meanwhile, and add() was
    // given a reference into it.
    const auto detail = m_detail;
    // Remembered before the wait, because the list's watch may flip m_inWatchLater before the
    // feedback is chosen.
    const bool removing = m_inWatchLater;
    qCInfo(lcScreens, "detail %s: %s watch later", qPrintable(m_slug), removing ? "remove from" : "add to");
    bool ok = false;
    if (removing)
        ok = co_await list->remove(detail->id);
    else
        ok = co_await list->add(*detail);
    // If the page is gone, the result is still returned, but no member is read and no notice is
    // sent.
    if (!alive)
        co_return ok;
    const QString text = watchLaterFeedback(removing, ok, list->state()->errorMessage);
    qCInfo(lcScreens, "detail %s: watch later %s: %s", qPrintable(m_slug), ok ? "done" : "failed",
           qPrintable(core::loggable(text)));
    Q_EMIT notice(text, kNoticeMs);
    co_return ok;
}

// Empty for a row out of range and for a cast member without a page.
QString DetailController::actorSlug(int row) const {
    if (row < 0 || row >= m_cast->count())
        return {};
    const QString slug = m_cast->at(row).slug.value_or(QString());
    qCInfo(lcScreens, "detail %s: actor %s%s", qPrintable(m_slug), qPrintable(m_cast->at(row).name),
           slug.isEmpty() ? " (no page)" : "");
    return slug;
}

QString DetailController::actorName(int row) const {
    return row >= 0 && row < m_cast->count() ? m_cast->at(row).name : QString();
}

playback::LiveRequest DetailController::watchLiveRequest() const {
    if (!m_detail || !m_actions.watchLive)
        return {};
    qCInfo(lcScreens, "detail %s: watch live", qPrintable(m_slug));
    return watchLiveRequestFor(*m_detail);
}

// The index is not checked here: rebuildEpisodes() fits it to the seasons and stores the fitted
// value.
void DetailController::selectSeason(int index) {
    if (!m_detail || index == m_season)
        return;
    m_season = index;
    qCInfo(lcScreens, "detail %s: season %d", qPrintable(m_slug), index + 1);
    rebuildEpisodes();
}

// Only a season fetched by its own lookup has a key, so episodes that came with the detail are
// never requested again.
void DetailController::retryEpisodes() {
    if (m_episodesKey && m_episodesArea == EpisodesArea::Failed) {
        qCInfo(lcScreens, "detail %s: season %d again", qPrintable(m_slug), m_season + 1);
        m_scope->invalidate(catalog::seasonEpisodesProvider(*m_episodesKey));
    }
}

// Bounded by the tiles, not the full list: with 3 tiles of 10 episodes, row 3 gives null, so an
// episode beyond the cut can't be opened. The pointer leads into m_seasonEpisodes and must not be
// kept past the next rebuildEpisodes().
const catalog::Episode *DetailController::shownEpisode(int row) const {
    if (!m_seasonEpisodes || row < 0 || row >= m_episodes->count())
        return nullptr;
    return &(*m_seasonEpisodes)[std::size_t(row)];
}

EpisodeChoice DetailController::episodeChoice(int row) const {
    const catalog::Episode *episode = shownEpisode(row);
    // The namespace is spelled out because this method hides the free function of the same name.
    const EpisodeChoice choice = episode ? screens::episodeChoice(*episode) : EpisodeChoice::Nothing;
    if (episode)
        qCInfo(lcScreens, "detail %s: episode %lld: %s", qPrintable(m_slug), episode->episodeNumber,
               qPrintable(enumName(choice)));
    return choice;
}

// Takes the episode's first source. The detail, season and plan go along as the context of the
// episode being played.
playback::PlayerRequest DetailController::episodeRequest(int row) const {
    const catalog::Episode *episode = shownEpisode(row);
    if (!episode || episode->videoSources.empty())
        return {};
    return playback::PlayerRequest(playback::episodePlayerArguments(*m_detail, *episode, episode->videoSources.front()),
                                   std::nullopt, playback::EpisodeContext{m_detail, m_season, m_premium});
}

// Carries the whole episode rather than one source, for the case where episodeChoice() asks for a
// server to be chosen.
playback::EpisodeServers DetailController::episodeServers(int row) const {
    const catalog::Episode *episode = shownEpisode(row);
    if (!episode)
        return {};
    return playback::EpisodeServers(m_detail, *episode, m_premium, m_season);
}

} // namespace kivo::screens
