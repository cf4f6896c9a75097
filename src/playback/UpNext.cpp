/*
 * Decides when an episode is near its end, finds the one to play after it and runs the countdown
 * card. begin resets the state for an episode; onProgress then drives it, starting one lookup when
 * the end is reached and showing the card once a next episode is found. The countdown or the
 * viewer's answer leads to play, whose hook is expected to call begin again. An epoch, advanced by
 * begin and stop, makes a lookup for an earlier episode end without effect.
 */
#include "playback/UpNext.h"

#include "core/Log.h"
#include "playback/Log.h"
#include "playback/ServerChoice.h"

#include <QCoreApplication>
#include <QPointer>

#include <algorithm>

namespace kivo::playback {

using catalog::Episode;
using catalog::MediaKind;

// With 8 episodes a free viewer gets min(8, 3) = 3 and a premium viewer 8.
int visibleEpisodeCount(int total, bool isPremiumUser) {
    return isPremiumUser ? total : std::min(total, kFreeEpisodes);
}

catalog::SeasonKey seasonKey(const catalog::ContentDetail &series, const catalog::Season &season) {
    return catalog::SeasonKey{season.id, series.kind == MediaKind::XMovie};
}

bool offersUpNext(const PlayerRequest &request) {
    const MediaKind kind = request.arguments.kind;
    return request.episode.series && request.arguments.episodeId && kind != MediaKind::Live && kind != MediaKind::Movie;
}

bool upNextDue(qint64 positionMs, qint64 durationMs, bool completed) {
    if (completed)
        return true;
    // A stream whose last 20 s would be most of it (a 20.05 s clip would
    // show the card from its first frame) gets the card at its end only.
    return durationMs > 2 * kUpNextLeadMs && positionMs >= durationMs - kUpNextLeadMs;
}

// The search for afterId and for its successor both stop at the visible count. For a free viewer
// with 8 episodes, the second gives from = 2 and may return the third; after the third, from = 3
// equals the limit and the result is null. The pointer leads into the given vector, which must
// outlive it.
const Episode *episodeAfter(const std::vector<Episode> &episodes, const std::optional<QString> &afterId,
                            bool isPremiumUser) {
    const auto visible = std::size_t(visibleEpisodeCount(int(episodes.size()), isPremiumUser));
    std::size_t from = 0;
    if (afterId) {
        const auto end = episodes.begin() + std::ptrdiff_t(visible);
        const auto at = std::find_if(episodes.begin(), end, [&](const Episode &e) { return e.id == *afterId; });
        if (at == end)
            return nullptr;
        from = std::size_t(at - episodes.begin()) + 1;
    }
    for (std::size_t i = from; i < visible; ++i)
        if (!episodes[i].videoSources.empty())
            return &episodes[i];
    return nullptr;
}

QString upNextHeading(const catalog::Season &season, const Episode &episode, bool newSeason) {
    if (newSeason)
        return QCoreApplication::translate("UpNext", "Season %1 • Episode %2")
            .arg(QString::number(season.seasonNumber), QString::number(episode.episodeNumber));
    return QCoreApplication::translate("UpNext", "Episode %1").arg(QString::number(episode.episodeNumber));
}

QCoro::Task<std::optional<NextEpisode>> findNextEpisode(PlayerRequest current, SeasonEpisodes lookup) {
    const auto series = current.episode.series;
    const int first = current.episode.seasonIndex;
    if (!series || first < 0)
        co_return std::nullopt;
    for (int index = first; index < int(series->seasons.size()); ++index) {
        const catalog::Season &season = series->seasons[std::size_t(index)];
        std::shared_ptr<const std::vector<Episode>> episodes;
        if (!season.episodes.empty()) {
            // Shares ownership with the series while pointing at the embedded list, so nothing is
            // copied and the list stays alive as long as this pointer.
            episodes = std::shared_ptr<const std::vector<Episode>>(series, &season.episodes);
        } else if (lookup) {
            try {
                const auto fetched = co_await lookup(seasonKey(*series, season));
                episodes = fetched;
            } catch (const std::exception &error) {
                qCWarning(lcPlayback).noquote() << "Up next: season" << season.seasonNumber
                                                << "could not be looked up:" << QString::fromUtf8(error.what());
                // Ends the search instead of trying a later season, which could skip over the
                // episodes that failed to load.
                co_return std::nullopt;
            }
        }
        if (!episodes)
            continue;
        const bool sameSeason = index == first;
        // In a later season there is no episode to follow, so the search starts at its first one.
        const Episode *next = episodeAfter(*episodes, sameSeason ? current.arguments.episodeId : std::nullopt,
                                           current.episode.isPremiumUser);
        // A null result has two causes: nothing offerable follows, or the episode is not listed.
        // This check covers the whole list, not just the visible part, so a free viewer on episode
        // 3 of 8 still goes on to the next season.
        if (!next && sameSeason && !std::any_of(episodes->begin(), episodes->end(), [&](const Episode &e) {
                return e.id == current.arguments.episodeId;
            })) {
            // The season no longer lists the episode: nothing to go on from.
            co_return std::nullopt;
        }
        if (!next)
            continue;
        // The copied context carries the season found, so the search after that episode starts
        // from there.
        EpisodeContext where = current.episode;
        where.seasonIndex = index;
        NextEpisode found{
            PlayerRequest(episodePlayerArguments(*series, *next, next->videoSources.front()), std::nullopt, where),
            upNextHeading(season, *next, !sameSeason), next->title,
            next->imageUrl.value_or(series->posterUrl.value_or(QString()))};
        co_return found;
    }
    co_return std::nullopt;
}

UpNext::UpNext(std::shared_ptr<PlayerClock> clock, Hooks hooks, QObject *parent)
    : QObject(parent), m_hooks(std::move(hooks)), m_tick(clock->alarm()) {}

UpNext::~UpNext() { stop(); }

void UpNext::setClock(std::shared_ptr<PlayerClock> clock) {
    const bool running = m_tick->isActive();
    // The new alarm knows nothing of the old one, so a running countdown is started again. The
    // seconds left are kept; only the current second begins anew.
    m_tick = clock->alarm();
    if (running)
        startTicking();
}

QString UpNext::countdownText() const {
    return QCoreApplication::translate("UpNext", "Playing in %1 s").arg(m_secondsLeft);
}

void UpNext::begin(const PlayerRequest &request) {
    // Invalidates a lookup still running for the previous episode. m_playedOn is left as it is,
    // because it counts across episodes.
    m_episodes.advance();
    m_tick->stop();
    m_request = request;
    m_offered = offersUpNext(request);
    m_lookedUp = false;
    m_dismissed = false;
    m_next.reset();
    setPhase(Phase::Watching);
}

void UpNext::onProgress(qint64 positionMs, qint64 durationMs, bool completed) {
    // While the question shows, progress is ignored, so only an answer or a new episode takes it
    // away.
    if (!m_offered || m_stopped || m_phase == Phase::StillWatching)
        return;
    const bool due = upNextDue(positionMs, durationMs, completed);
    if (!due) {
        // Sought back out of the end: the card goes, and comes again there.
        m_dismissed = false;
        if (m_phase == Phase::Card) {
            m_tick->stop();
            setPhase(Phase::Watching);
            qCInfo(lcPlayback, "player: up next card hidden (sought back)");
        }
        return;
    }
    if (m_dismissed || m_phase == Phase::Card)
        return;
    // A next episode found earlier is reused when the viewer seeks back and reaches the end again.
    if (m_next) {
        showCard();
    } else if (!m_lookedUp) {
        // Set before the lookup starts, since progress reports keep coming while it runs. A lookup
        // that finds nothing is not repeated for this episode.
        m_lookedUp = true;
        lookUp(m_request);
    }
}

QCoro::Task<> UpNext::lookUp(PlayerRequest request) {
    const core::LiveGuard current(this, m_episodes);
    const SeasonEpisodes lookup = m_lookup;
    std::optional<NextEpisode> found = co_await findNextEpisode(std::move(request), lookup);
    // After the wait this object may be gone or on another episode, so the guard is tested before
    // a member is read.
    if (!current || m_stopped)
        co_return;
    if (!found) {
        qCInfo(lcPlayback).noquote() << "player: up next: nothing after" << m_request.arguments.contentId;
        co_return;
    }
    m_next = std::move(found);
    if (!m_dismissed)
        showCard();
}

void UpNext::showCard() {
    // Set before the phase changes, so that listeners to changed() already read the full count.
    // m_next must be set by now.
    m_secondsLeft = kUpNextCountdownSeconds;
    qCInfo(lcPlayback, "player: up next card: %s after %s is %s", qPrintable(m_next->heading),
           qPrintable(m_request.arguments.contentId), qPrintable(m_next->request.arguments.contentId));
    setPhase(Phase::Card);
    Q_EMIT changed();
    Q_EMIT focusWanted();
    if (!m_held)
        startTicking();
}

void UpNext::startTicking() {
    // Each alarm covers one second and tick arms the next: from 10, the tenth tick reaches 0 and
    // ends the countdown.
    m_tick->start(1000, [this] { tick(); });
}

void UpNext::tick() {
    m_secondsLeft = std::max(0, m_secondsLeft - 1);
    Q_EMIT changed();
    if (m_secondsLeft > 0)
        startTicking();
    else
        countdownEnded();
}

void UpNext::setHeld(bool held) {
    if (m_held == held)
        return;
    // Remembered even without a card, so one that appears during a pause waits at its full count.
    // Playing on resumes from the seconds left.
    m_held = held;
    if (m_phase != Phase::Card)
        return;
    if (held)
        m_tick->stop();
    else if (!m_tick->isActive())
        startTicking();
}

void UpNext::countdownEnded() {
    // Three countdowns raise the count from 0 to 3 and play on; the fourth asks instead, unless
    // noteViewer has reset it.
    if (m_playedOn >= kStillWatchingAfter) {
        qCInfo(lcPlayback, "player: up next asks: still watching? (%d episodes played on)", m_playedOn);
        setPhase(Phase::StillWatching);
        if (m_hooks.pause)
            m_hooks.pause();
        Q_EMIT focusWanted();
        return;
    }
    ++m_playedOn;
    play("countdown");
}

void UpNext::play(const char *why) {
    if (!m_next)
        return;
    m_tick->stop();
    // A copy, because the hook leads to begin, which clears m_next while the request is still in
    // use.
    const PlayerRequest next = m_next->request;
    qCInfo(lcPlayback, "player: up next plays %s (%s) after %s: %s", qPrintable(next.arguments.contentId), why,
           qPrintable(m_request.arguments.contentId), qPrintable(next.arguments.title));
    // The hook starts the next episode, which begins anew here.
    if (m_hooks.playNext)
        m_hooks.playNext(next);
}

void UpNext::noteViewer() { m_playedOn = 0; }

void UpNext::playNow() {
    if (m_phase != Phase::Card)
        return;
    noteViewer();
    play("selected");
}

void UpNext::dismiss() {
    if (m_phase != Phase::Card)
        return;
    noteViewer();
    m_tick->stop();
    // Holds the card back while the position stays in the end stretch. m_next is kept for a return
    // after seeking back.
    m_dismissed = true;
    qCInfo(lcPlayback, "player: up next dismissed");
    setPhase(Phase::Watching);
}

void UpNext::keepWatching() {
    if (m_phase != Phase::StillWatching)
        return;
    noteViewer();
    play("still watching");
}

void UpNext::stopWatching() {
    if (m_phase != Phase::StillWatching)
        return;
    noteViewer();
    qCInfo(lcPlayback, "player: up next: the viewer stopped watching");
    if (m_hooks.leave)
        m_hooks.leave();
}

void UpNext::stop() {
    m_stopped = true;
    // Ends a pending lookup at its guard, while m_stopped keeps later progress from starting
    // another.
    m_episodes.advance();
    m_tick->stop();
}

void UpNext::setPhase(Phase phase) {
    if (m_phase == phase)
        return;
    // Going from the card to the question also releases the focus; countdownEnded then asks for it
    // again.
    if (m_phase != Phase::Watching)
        Q_EMIT focusReleased();
    m_phase = phase;
    Q_EMIT changed();
}

} // namespace kivo::playback
