#pragma once

// The one local resume entry ("kivo_last_watched" in the preferences): its
// storage, the state the home page shows, the rule the on-demand player
// applies when it closes, and what selecting the "Resume Watching" card does.

#include "core/AsyncValue.h"
#include "catalog/model/ContentRecords.h"
#include "catalog/model/WatchProgress.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>

namespace kivo::account {
class PreferenceStore;
enum class AuthStatus;
} // namespace kivo::account

namespace kivo::catalog {

using PreferencesPtr = std::shared_ptr<account::PreferenceStore>;

// --- Storage ----------------------------------------------------------------------

// The stored entry. None when nothing (or empty text) is stored; a text that
// is not a JSON object, has a wrong-typed key or an empty "contentId" is
// deleted and gives none. Failures of the store itself propagate.
QCoro::Task<std::optional<WatchProgress>> readEntry(PreferencesPtr prefs);
// Replaces the stored entry with the fifteen keys of `entry`.
QCoro::Task<> writeEntry(PreferencesPtr prefs, WatchProgress entry);
QCoro::Task<> removeEntry(PreferencesPtr prefs);

// --- The player's side ---------------------------------------------------------------

// What the on-demand player was opened with: the title it plays and the
// source; for an episode its id, title and number (and contentId is the
// episode's id).
struct PlayerArguments {
    QString contentId;
    QString title;
    MediaKind kind = MediaKind::Movie;
    std::optional<QString> slug;
    std::optional<QString> posterUrl;
    std::optional<QString> backdropUrl;
    bool isAdult = false;
    bool isPremium = false;
    VideoSource source;
    std::optional<QString> episodeId;
    std::optional<QString> episodeTitle;
    std::optional<qint64> episodeNumber;
    bool operator==(const PlayerArguments &) const = default;
};

// The entry to keep when the player closes at positionMs of durationMs
// (fractions dropped; unknown or invalid durations count as 0): only for a
// title that is not live, with a known duration and a source, watched for at
// least 30 whole seconds and less than 95 %. None means: do not keep one.
std::optional<WatchProgress> progressOnClose(const PlayerArguments &title, double positionMs, double durationMs,
                                             qint64 nowMs);

// --- Resuming -------------------------------------------------------------------------

// What selecting the resume card opens.
struct ResumeAction {
    enum class Target { Nothing, Player, Detail };
    Target target = Target::Nothing;
    // Target::Player: the stored title and source, starting at startPositionMs.
    PlayerArguments player;
    qint64 startPositionMs = 0;
    // Target::Detail: the title's page by slug.
    QString slug;
    MediaKind kind = MediaKind::Unknown;
    QString title;
};

// The player with the stored source when it has a URL or key; else the
// detail page when the entry has a slug; else nothing.
ResumeAction resume(const WatchProgress &entry);

// The card's detail line: "Episode N" (with " • " and the episode title when
// it is not blank) when the number is above 0, "18+" when adult, "Premium"
// when premium, joined with " • "; empty when none applies.
QString resumeCardDetail(const WatchProgress &entry);

// --- The store --------------------------------------------------------------------------

using ResumeState = core::AsyncValue<std::optional<WatchProgress>>;

class ContinueWatchingStore : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Provided by the app")
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY stateChanged)
    Q_PROPERTY(bool hasEntry READ hasEntry NOTIFY stateChanged)
    Q_PROPERTY(QString title READ title NOTIFY stateChanged)
    Q_PROPERTY(QString detailLine READ detailLine NOTIFY stateChanged)
    Q_PROPERTY(QString posterUrl READ posterUrl NOTIFY stateChanged)
    Q_PROPERTY(double progressFraction READ progressFraction NOTIFY stateChanged)
    Q_PROPERTY(int watchedPercent READ watchedPercent NOTIFY stateChanged)

public:
    using Clock = std::function<qint64()>; // milliseconds since the Unix epoch

    // Starts in the loading state; the provider starts the first restore.
    explicit ContinueWatchingStore(PreferencesPtr prefs, Clock clock = {}, QObject *parent = nullptr);

    std::shared_ptr<const ResumeState> state() const { return m_state; }
    // The entry, when the state holds one.
    const WatchProgress *entry() const;

    bool isLoading() const { return m_state->isLoading(); }
    bool hasEntry() const { return entry() != nullptr; }
    QString title() const;
    QString detailLine() const;
    QString posterUrl() const;
    double progressFraction() const;
    int watchedPercent() const;
    // Whether the home page offers the card, given the page's adultAllowed.
    Q_INVOKABLE bool showsCard(bool adultAllowed) const;

    // Reads the stored entry into the state (an error state when the store
    // fails). Dropped when a save or clear came in meanwhile.
    QCoro::Task<> restoreAsync();
    // The state holds the entry at once; then it is stored.
    QCoro::Task<> saveAsync(WatchProgress entry);
    // The state holds no entry at once; then the stored one is deleted.
    QCoro::Task<> clearAsync();
    // The card's remove control: clearAsync, failures ignored.
    Q_INVOKABLE void clear();

    // The session listener: signed in reloads the entry; any other status
    // clears it.
    void onSessionChanged(account::AuthStatus status);

    // The player closed (page gone). A live title clears the entry. A title
    // kept by progressOnClose is saved. Otherwise the entry is cleared only
    // when it is this title's (same contentId): the resume point of another
    // title stays. Failures are ignored; callers need not wait.
    QCoro::Task<> onPlayerClosed(PlayerArguments title, double positionMs, double durationMs);
    // Playback of contentId reached its end: its entry goes, another stays.
    // Failures are ignored.
    QCoro::Task<> onPlaybackCompleted(QString contentId);

Q_SIGNALS:
    void stateChanged();

private:
    void publish(ResumeState state);
    QCoro::Task<> clearEntryOf(QString contentId);

    PreferencesPtr m_prefs;
    Clock m_clock;
    std::shared_ptr<const ResumeState> m_state;
    quint64 m_version = 0; // bumped by every restore, save and clear
};

} // namespace kivo::catalog
