#pragma once

// Up next: at the end of an episode a card for the series' next episode (the
// next of its season, else the first of a following season) counts down and
// then plays it (waiting while the viewer pauses); Select plays it at once,
// Back dismisses it. After kStillWatchingAfter episodes in a row played on by
// the countdown with no key pressed, "Are you still watching?" asks instead.
// Never for films or live. The rules are free functions; UpNext holds one
// player's card, its countdown on the player's clock, and the count of
// episodes played on. The screen (UpNextCard.qml, StillWatchingPrompt.qml)
// lays out what it publishes.

#include "catalog/model/ContentRecords.h"
#include "catalog/services/CatalogKeys.h"
#include "core/LiveGuard.h"
#include "playback/PlayerClock.h"
#include "playback/PlayerRequest.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace kivo::playback {

// The card shows for the last kUpNextLeadMs of an episode; a stream no longer
// than that shows it when it completes.
inline constexpr qint64 kUpNextLeadMs = 20000;
inline constexpr int kUpNextCountdownSeconds = 10;
// Episodes played on by the countdown, no key pressed, before the question.
inline constexpr int kStillWatchingAfter = 3;

// How many of a season's episodes a viewer may pick: all for premium viewers
// and short seasons, otherwise the first kFreeEpisodes.
inline constexpr int kFreeEpisodes = 3;
int visibleEpisodeCount(int total, bool isPremiumUser);

// Where a season's episodes are looked up when the series does not embed
// them: on the adult path for an adult series.
catalog::SeasonKey seasonKey(const catalog::ContentDetail &series, const catalog::Season &season);

// Whether a title offers Up next: an episode opened from its series (a
// context with the series), neither live nor a film.
bool offersUpNext(const PlayerRequest &request);

// Whether the card is due at positionMs of durationMs: within the last
// kUpNextLeadMs of a stream more than twice as long as that, or once
// playback completed (a shorter stream's card comes at its end).
bool upNextDue(qint64 positionMs, qint64 durationMs, bool completed);

// The episode to offer among a season's: the first with a source after the
// one with id afterId (after none: the first with a source), among the
// viewer's visible episodes. Null when there is none, also when afterId is
// not among them.
const catalog::Episode *episodeAfter(const std::vector<catalog::Episode> &episodes,
                                     const std::optional<QString> &afterId, bool isPremiumUser);

// The card's heading: "Episode N", or "Season S • Episode N" when the next
// episode opens another season.
QString upNextHeading(const catalog::Season &season, const catalog::Episode &episode, bool newSeason);

// The episodes of a season looked up (null: none).
using SeasonEpisodes =
    std::function<QCoro::Task<std::shared_ptr<const std::vector<catalog::Episode>>>(catalog::SeasonKey key)>;

// The next episode found for a request.
struct NextEpisode {
    PlayerRequest request;
    QString heading;
    QString title;
    QString imageUrl;
};

// The next episode after the request's: the next in its season, else the
// first of the following seasons that has one; seasons without embedded
// episodes are looked up with `lookup`. None when the series ends there or a
// lookup fails (logged).
QCoro::Task<std::optional<NextEpisode>> findNextEpisode(PlayerRequest current, SeasonEpisodes lookup);

class UpNext : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by a player")
    Q_PROPERTY(kivo::playback::UpNext::Phase phase READ phase NOTIFY changed)
    Q_PROPERTY(bool cardShown READ cardShown NOTIFY changed)
    Q_PROPERTY(bool stillWatchingShown READ stillWatchingShown NOTIFY changed)
    Q_PROPERTY(int secondsLeft READ secondsLeft NOTIFY changed)
    Q_PROPERTY(QString countdownText READ countdownText NOTIFY changed)
    Q_PROPERTY(QString heading READ heading NOTIFY changed)
    Q_PROPERTY(QString nextTitle READ nextTitle NOTIFY changed)
    Q_PROPERTY(QString imageUrl READ imageUrl NOTIFY changed)

public:
    enum class Phase { Watching, Card, StillWatching };
    Q_ENUM(Phase)

    // playNext switches the player to the episode; leave closes the page;
    // pause holds the picture while the question shows.
    struct Hooks {
        std::function<void(const PlayerRequest &)> playNext;
        std::function<void()> leave;
        std::function<void()> pause;
    };

    UpNext(std::shared_ptr<PlayerClock> clock, Hooks hooks, QObject *parent = nullptr);
    ~UpNext() override;

    Phase phase() const { return m_phase; }
    bool cardShown() const { return m_phase == Phase::Card; }
    bool stillWatchingShown() const { return m_phase == Phase::StillWatching; }
    int secondsLeft() const { return m_secondsLeft; }
    // "Playing in N s".
    QString countdownText() const;
    QString heading() const { return m_next ? m_next->heading : QString(); }
    QString nextTitle() const { return m_next ? m_next->title : QString(); }
    QString imageUrl() const { return m_next ? m_next->imageUrl : QString(); }
    // How many episodes in a row the countdown played on with no key.
    int playedOn() const { return m_playedOn; }

    // The player's clock (the countdown's alarms come from it).
    void setClock(std::shared_ptr<PlayerClock> clock);
    // Where seasons without embedded episodes are looked up.
    void setLookup(SeasonEpisodes lookup) { m_lookup = std::move(lookup); }
    // A new episode plays (the player's first, or the next): nothing shown,
    // nothing looked up yet for it.
    void begin(const PlayerRequest &request);
    // The player's position and completion.
    void onProgress(qint64 positionMs, qint64 durationMs, bool completed);
    // The viewer pressed a key on the player (or tapped it).
    void noteViewer();
    // The viewer paused (held) or played again: a paused card's countdown
    // waits.
    void setHeld(bool held);
    // The player closes: the countdown stops, nothing more is looked up.
    void stop();

    // The card's Select: the next episode now.
    Q_INVOKABLE void playNow();
    // The card's Back: gone for this episode.
    Q_INVOKABLE void dismiss();
    // The question's answers.
    Q_INVOKABLE void keepWatching();
    Q_INVOKABLE void stopWatching();

Q_SIGNALS:
    void changed();
    // The card or the question appeared: the screen moves the focus to it.
    void focusWanted();
    // The card or the question is about to go: the screen gives the focus
    // back to the player first (while they are still shown).
    void focusReleased();

private:
    QCoro::Task<> lookUp(PlayerRequest request);
    void showCard();
    void tick();
    void startTicking();
    void countdownEnded();
    void play(const char *why);
    void setPhase(Phase phase);

    SeasonEpisodes m_lookup;
    Hooks m_hooks;
    std::unique_ptr<Alarm> m_tick;
    PlayerRequest m_request;
    bool m_offered = false;
    bool m_lookedUp = false;  // a lookup started for this episode
    bool m_dismissed = false; // Back on this episode's card
    std::optional<NextEpisode> m_next;
    Phase m_phase = Phase::Watching;
    int m_secondsLeft = 0;
    int m_playedOn = 0;
    bool m_stopped = false;
    bool m_held = false;
    core::Epoch m_episodes;
};

} // namespace kivo::playback
