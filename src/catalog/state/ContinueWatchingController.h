#pragma once

// The one local resume entry as the app sees it: the state the home page
// shows, the rule the on-demand player applies when it closes, and the
// session's effect on it. Storage is in ResumeEntryStore.h, the decisions in
// ResumeDecision.h.

#include "catalog/state/ResumeDecision.h"
#include "catalog/state/ResumeEntryStore.h"
#include "core/AsyncValue.h"
#include "core/LiveGuard.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>

namespace kivo::account {
enum class AuthStatus;
} // namespace kivo::account

namespace kivo::catalog {

using ResumeState = core::AsyncValue<std::optional<WatchProgress>>;

class ContinueWatchingController : public QObject {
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
    explicit ContinueWatchingController(PreferencesPtr prefs, Clock clock = {}, QObject *parent = nullptr);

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

    // The player closed (page gone). A live title leaves the entry alone. A title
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
    core::Epoch m_changes; // advanced by every restore, save and clear
};

} // namespace kivo::catalog
