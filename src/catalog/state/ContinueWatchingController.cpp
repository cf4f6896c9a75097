/*
 * Keeps the single resume entry in memory and in the preferences, in step with the session and the
 * player. Saving and clearing publish the new state first and then write it, while restoring reads
 * first and then publishes. All three advance m_changes, so a restore still reading when something
 * newer happens drops its result. Failures of a restore become an error state; those of saving and
 * clearing reach the caller, and the event handlers log them.
 */
#include "catalog/state/ContinueWatchingController.h"
#include "core/Log.h"

#include "account/PreferenceStore.h"
#include "account/SessionState.h"
#include "catalog/Log.h"
#include "core/AsyncValue.h"

#include <QDateTime>

namespace kivo::catalog {
namespace {

// Runs a task whose failure nobody waits for: it is logged and dropped.
QCoro::Task<> ignoringFailure(QCoro::Task<> task) {
    try {
        co_await std::move(task);
    } catch (...) {
        qCWarning(lcCatalog) << "Resume entry change failed:" << core::loggable(std::current_exception());
    }
}

} // namespace

// An empty clock is replaced by the system time. The state begins as loading, and nothing is read
// until a restore is asked for.
ContinueWatchingController::ContinueWatchingController(PreferencesPtr prefs, Clock clock, QObject *parent)
    : QObject(parent), m_prefs(std::move(prefs)),
      m_clock(clock ? std::move(clock) : Clock([] { return QDateTime::currentMSecsSinceEpoch(); })),
      m_state(std::make_shared<const ResumeState>(ResumeState::loading())) {}

void ContinueWatchingController::publish(ResumeState state) {
    m_state = std::make_shared<const ResumeState>(std::move(state));
    Q_EMIT stateChanged();
}

const WatchProgress *ContinueWatchingController::entry() const {
    const auto *value = m_state->value();
    // Null both while no value is loaded and when the loaded value says there is no entry. The
    // pointer leads into m_state and is valid only until the next publish.
    return value && *value ? &**value : nullptr;
}

QString ContinueWatchingController::title() const { return entry() ? entry()->title : QString(); }
QString ContinueWatchingController::detailLine() const { return entry() ? resumeCardDetail(*entry()) : QString(); }
QString ContinueWatchingController::posterUrl() const {
    return entry() ? entry()->posterUrl.value_or(QString()) : QString();
}
double ContinueWatchingController::progressFraction() const {
    return entry() ? catalog::progressFraction(*entry()) : 0.0;
}
int ContinueWatchingController::watchedPercent() const { return entry() ? catalog::watchedPercent(*entry()) : 0; }

bool ContinueWatchingController::showsCard(bool adultAllowed) const {
    return showResumeCard(entry() ? std::optional<WatchProgress>(*entry()) : std::nullopt, adultAllowed);
}

QCoro::Task<> ContinueWatchingController::restoreAsync() {
    // Advance first, then take the guard: a guard taken before would be stale at once and the
    // result would never be published.
    m_changes.advance();
    const core::LiveGuard current(this, m_changes);
    const auto prefs = m_prefs;
    ResumeState next;
    try {
        next = ResumeState::data(co_await readEntry(prefs));
    } catch (...) {
        const auto error = std::current_exception();
        next = ResumeState::error(core::errorText(error), error);
    }
    // A save, a clear or another restore came in between, or the controller is gone; what was read
    // may be older than what is shown now.
    if (!current)
        co_return;
    publish(std::move(next));
}

QCoro::Task<> ContinueWatchingController::saveAsync(WatchProgress entry) {
    m_changes.advance();
    const auto prefs = m_prefs;
    // Shown before it is written, so the card does not wait for the store. If the write fails, the
    // published entry stays and the exception goes to the caller.
    publish(ResumeState::data(entry));
    // Only locals are used from here on, so the write can finish without the controller.
    co_await writeEntry(prefs, std::move(entry));
}

QCoro::Task<> ContinueWatchingController::clearAsync() {
    m_changes.advance();
    const auto prefs = m_prefs;
    // Publishes a loaded value without an entry, which differs from loading: clearEntryOf then
    // knows there is nothing to look up.
    publish(ResumeState::data(std::nullopt));
    co_await removeEntry(prefs);
}

void ContinueWatchingController::clear() { ignoringFailure(clearAsync()); }

void ContinueWatchingController::onSessionChanged(account::AuthStatus status) {
    if (status == account::AuthStatus::Authenticated) {
        // Hides the entry held so far while the stored one is being read.
        publish(ResumeState::loading());
        restoreAsync();
    } else {
        // Every status other than Authenticated also removes the stored entry, not just the one in
        // memory.
        clear();
    }
}

QCoro::Task<> ContinueWatchingController::clearEntryOf(QString contentId) {
    const core::LiveGuard alive(this);
    const auto prefs = m_prefs;
    std::optional<WatchProgress> current;
    // The entry is copied because the pointer would not outlive a publish. A loaded state without
    // an entry takes neither branch and clears nothing.
    if (const WatchProgress *held = entry())
        current = *held;
    else if (!m_state->hasValue())
        current = co_await readEntry(prefs); // still loading, or unreadable before
    if (!alive)
        co_return;
    if (current && current->contentId == contentId)
        co_await clearAsync();
}

QCoro::Task<> ContinueWatchingController::onPlayerClosed(PlayerArguments title, double positionMs, double durationMs) {
    try {
        // Live playback has no place to keep, and leaves the entry alone.
        if (title.kind == MediaKind::Live)
            co_return;
        // When progressOnClose gives no entry, only an entry with this title's contentId is
        // removed; one kept for another title stays.
        if (auto entry = progressOnClose(title, positionMs, durationMs, m_clock()))
            co_await saveAsync(std::move(*entry));
        else
            co_await clearEntryOf(title.contentId);
    } catch (...) {
        qCWarning(lcCatalog) << "Resume entry not saved after the player closed:"
                             << core::loggable(std::current_exception());
        // Saving and clearing after the page has gone: nobody to tell.
    }
}

QCoro::Task<> ContinueWatchingController::onPlaybackCompleted(QString contentId) {
    // Failures end here in the log, so a caller need not await or handle the task.
    try {
        co_await clearEntryOf(std::move(contentId));
    } catch (...) {
        qCWarning(lcCatalog) << "Resume entry not cleared:" << core::loggable(std::current_exception());
    }
}

} // namespace kivo::catalog
