/*
 * Stores the single resume entry as JSON text in the preferences, decides whether a closing player
 * leaves one, and works out what the resume card shows and opens. The store class keeps the entry
 * in memory as a replaceable state object. Saves and clears publish first and then write, while a
 * restore reads first and publishes only if no later change has raised the version. The player and
 * session handlers lead to these operations through the same free functions.
 */
#include "catalog/state/ContinueWatchingStore.h"

#include "account/PreferenceStore.h"
#include "account/SessionState.h"
#include "account/StorageKeys.h"
#include "catalog/model/ContentReaders.h"
#include "core/LiveGuard.h"

#include <QDateTime>
#include <QStringList>

#include <cmath>

namespace kivo::catalog {
namespace {

// Whole milliseconds, the fraction dropped; unknown, negative or endless
// values count as 0.
qint64 wholeMilliseconds(double value) {
    // NaN and the infinities must go first, since converting them to an integer is undefined.
    if (!std::isfinite(value) || value <= 0)
        return 0;
    // The cap stays below the qint64 maximum of about 9.22e18, beyond which the conversion would
    // be undefined too. For example, 1500.9 becomes 1500.
    return value >= 9.0e18 ? qint64(9'000'000'000'000'000'000) : qint64(std::trunc(value));
}

// Runs a task whose failure nobody wants to hear about.
QCoro::Task<> ignoringFailure(QCoro::Task<> task) {
    try {
        co_await std::move(task);
    } catch (...) {
    }
}

} // namespace

// --- Storage ----------------------------------------------------------------------

QCoro::Task<std::optional<WatchProgress>> readEntry(PreferencesPtr prefs) {
    const std::optional<QString> text = co_await prefs->getString(account::keys::lastWatched);
    if (!text || text->isEmpty())
        co_return std::nullopt;
    std::optional<WatchProgress> entry;
    // Text that does not parse or is not an object leaves entry empty and falls through to the
    // removal below, as does a wrong-typed key.
    if (const auto parsed = json::parse(*text); parsed && parsed->is_object()) {
        try {
            entry = readWatchProgress(*parsed);
        } catch (const JsonTypeError &) {
            entry.reset();
        }
    }
    // Removing the unusable text means that the next read finds nothing and does not parse it
    // again. A failing removal propagates like a failing read.
    if (!entry || entry->contentId.isEmpty()) {
        co_await prefs->remove(account::keys::lastWatched);
        co_return std::nullopt;
    }
    co_return entry;
}

QCoro::Task<> writeEntry(PreferencesPtr prefs, WatchProgress entry) {
    co_await prefs->setString(account::keys::lastWatched, json::dump(writeWatchProgress(entry)));
}

QCoro::Task<> removeEntry(PreferencesPtr prefs) { co_await prefs->remove(account::keys::lastWatched); }

// --- The player's side ---------------------------------------------------------------

std::optional<WatchProgress> progressOnClose(const PlayerArguments &title, double positionMs, double durationMs,
                                             qint64 nowMs) {
    if (title.kind == MediaKind::Live)
        return std::nullopt;
    const qint64 duration = wholeMilliseconds(durationMs);
    // The zero check also protects the division below. Without a source the player could not be
    // reopened, so no entry is made.
    if (duration <= 0 || title.source.urlOrKey.isEmpty())
        return std::nullopt;
    const qint64 position = wholeMilliseconds(positionMs);
    // With a duration of 100000 ms, 94999 is kept and 95000 is not; 29999 ms counts as 29 seconds
    // and is dropped, 30000 is kept. Both limits together mean that a title of 31 seconds never
    // leaves an entry, because 30000 of 31000 ms is already above 95 %. A position past the end is
    // dropped as well.
    if (double(position) / double(duration) >= 0.95 || position / 1000 < 30)
        return std::nullopt;

    WatchProgress entry;
    entry.contentId = title.contentId;
    entry.title = title.title;
    // The kind is stored by name, and resume() turns the name back with parseMediaKind, so the two
    // functions must agree.
    entry.contentKind = mediaKindName(title.kind);
    entry.slug = title.slug;
    entry.posterUrl = title.posterUrl;
    entry.backdropUrl = title.backdropUrl;
    entry.isAdult = title.isAdult;
    entry.isPremium = title.isPremium;
    entry.positionMs = position;
    entry.durationMs = duration;
    entry.updatedAtMs = nowMs;
    entry.episodeId = title.episodeId;
    entry.episodeTitle = title.episodeTitle;
    entry.episodeNumber = title.episodeNumber;
    entry.videoSource = writeLocalVideoSource(title.source);
    return entry;
}

// --- Resuming -------------------------------------------------------------------------

ResumeAction resume(const WatchProgress &entry) {
    // Starts as Target::Nothing and stays so when the entry has neither a usable source nor a
    // slug.
    ResumeAction action;
    const MediaKind kind = parseMediaKind(entry.contentKind);
    std::optional<VideoSource> source;
    if (entry.videoSource) {
        try {
            source = readLocalVideoSource(*entry.videoSource);
        } catch (const JsonTypeError &) {
            source.reset(); // an unreadable source is no source: the slug decides
        }
    }
    if (source && !source->urlOrKey.isEmpty()) {
        action.target = ResumeAction::Target::Player;
        // The values are matched to the members by position, so their order must follow the
        // declaration of PlayerArguments. Swapping neighbours of the same type, such as the two
        // image URLs, would still compile.
        action.player = PlayerArguments{entry.contentId, entry.title,     kind,           entry.slug,
                                        entry.posterUrl, entry.backdropUrl, entry.isAdult, entry.isPremium,
                                        *source,         entry.episodeId,   entry.episodeTitle,
                                        entry.episodeNumber};
        action.startPositionMs = entry.positionMs;
    } else if (entry.slug && !entry.slug->isEmpty()) {
        // The detail page gets no start position: startPositionMs stays 0 here.
        action.target = ResumeAction::Target::Detail;
        action.slug = *entry.slug;
        action.kind = kind;
        action.title = entry.title;
    }
    return action;
}

// Episode 3 titled " Pilot " of an adult premium title gives "Episode 3 • Pilot • 18+ • Premium".
// Without a number above 0 the episode title is left out too.
QString resumeCardDetail(const WatchProgress &entry) {
    QStringList parts;
    if (entry.episodeNumber && *entry.episodeNumber > 0) {
        QString episode = QStringLiteral("Episode ") + QString::number(*entry.episodeNumber);
        const QString episodeTitle = entry.episodeTitle.value_or(QString()).trimmed();
        if (!episodeTitle.isEmpty())
            episode += QStringLiteral(" • ") + episodeTitle;
        parts << episode;
    }
    if (entry.isAdult)
        parts << QStringLiteral("18+");
    if (entry.isPremium)
        parts << QStringLiteral("Premium");
    return parts.join(QStringLiteral(" • "));
}

// --- The store --------------------------------------------------------------------------

ContinueWatchingStore::ContinueWatchingStore(PreferencesPtr prefs, Clock clock, QObject *parent)
    : QObject(parent), m_prefs(std::move(prefs)),
      m_clock(clock ? std::move(clock) : Clock([] { return QDateTime::currentMSecsSinceEpoch(); })),
      m_state(std::make_shared<const ResumeState>(ResumeState::loading())) {}

// Swaps in a new state object before the signal, so handlers read the new values and snapshots
// handed out by state() stay as they were.
void ContinueWatchingStore::publish(ResumeState state) {
    m_state = std::make_shared<const ResumeState>(std::move(state));
    Q_EMIT stateChanged();
}

// The state may have no value, or a value without an entry; both give null. The next publish can
// free the entry pointed to.
const WatchProgress *ContinueWatchingStore::entry() const {
    const auto *value = m_state->value();
    return value && *value ? &**value : nullptr;
}

QString ContinueWatchingStore::title() const { return entry() ? entry()->title : QString(); }
QString ContinueWatchingStore::detailLine() const { return entry() ? resumeCardDetail(*entry()) : QString(); }
QString ContinueWatchingStore::posterUrl() const {
    return entry() ? entry()->posterUrl.value_or(QString()) : QString();
}
double ContinueWatchingStore::progressFraction() const {
    return entry() ? catalog::progressFraction(*entry()) : 0.0;
}
int ContinueWatchingStore::watchedPercent() const { return entry() ? catalog::watchedPercent(*entry()) : 0; }

bool ContinueWatchingStore::showsCard(bool adultAllowed) const {
    return showResumeCard(entry() ? std::optional<WatchProgress>(*entry()) : std::nullopt, adultAllowed);
}

QCoro::Task<> ContinueWatchingStore::restoreAsync() {
    // The version is remembered here and compared after the read. If this restore takes 5 and a
    // save raises the member to 6 meanwhile, the result read is dropped.
    const quint64 version = ++m_version;
    const core::LiveGuard alive(this);
    // A copy of the pointer keeps the preferences alive during the read even if this object is
    // destroyed.
    const auto prefs = m_prefs;
    ResumeState next;
    try {
        next = ResumeState::data(co_await readEntry(prefs));
    } catch (...) {
        const auto error = std::current_exception();
        next = ResumeState::error(core::errorText(error), error);
    }
    // The alive test must come first, because m_version is a member and may be read only while the
    // object exists.
    if (!alive || version != m_version)
        co_return;
    publish(std::move(next));
}

QCoro::Task<> ContinueWatchingStore::saveAsync(WatchProgress entry) {
    // Raised before publishing, so a restore still waiting for its read cannot put the old entry
    // back over this one.
    ++m_version;
    const auto prefs = m_prefs;
    publish(ResumeState::data(entry));
    co_await writeEntry(prefs, std::move(entry));
}

QCoro::Task<> ContinueWatchingStore::clearAsync() {
    ++m_version;
    const auto prefs = m_prefs;
    // Publishes a loaded state without an entry, which clearEntryOf() tells apart from one that is
    // still loading.
    publish(ResumeState::data(std::nullopt));
    co_await removeEntry(prefs);
}

void ContinueWatchingStore::clear() { ignoringFailure(clearAsync()); }

void ContinueWatchingStore::onSessionChanged(account::AuthStatus status) {
    if (status == account::AuthStatus::Authenticated) {
        // Hides the entry held so far until the read is done; restoreAsync() turns a read failure
        // into an error state, so its task needs no handling here.
        publish(ResumeState::loading());
        restoreAsync();
    } else {
        clear();
    }
}

QCoro::Task<> ContinueWatchingStore::clearEntryOf(QString contentId) {
    const core::LiveGuard alive(this);
    const auto prefs = m_prefs;
    std::optional<WatchProgress> current;
    // Copies the held entry, because the pointer would not outlast a publish. Storage is read only
    // when the state has no value; a loaded state without an entry leaves nothing to clear.
    if (const WatchProgress *held = entry())
        current = *held;
    else if (!m_state->hasValue())
        current = co_await readEntry(prefs); // still loading, or unreadable before
    // The object may have been destroyed during the read, and clearAsync() uses its members.
    if (!alive)
        co_return;
    if (current && current->contentId == contentId)
        co_await clearAsync();
}

QCoro::Task<> ContinueWatchingStore::onPlayerClosed(PlayerArguments title, double positionMs, double durationMs) {
    try {
        // A live title clears the entry whatever title it belongs to, unlike the comparison by
        // contentId further down.
        if (title.kind == MediaKind::Live) {
            co_await clearAsync();
            co_return;
        }
        // Closing after 20 seconds gives no progress, so an older entry of this same title is
        // cleared, while that of another title stays.
        if (auto entry = progressOnClose(title, positionMs, durationMs, m_clock()))
            co_await saveAsync(std::move(*entry));
        else
            co_await clearEntryOf(title.contentId);
    } catch (...) {
        // Saving and clearing after the page has gone: nobody to tell.
    }
}

QCoro::Task<> ContinueWatchingStore::onPlaybackCompleted(QString contentId) {
    // A failed read or removal ends here, so the caller sees the task finish normally.
    try {
        co_await clearEntryOf(std::move(contentId));
    } catch (...) {
    }
}

} // namespace kivo::catalog
