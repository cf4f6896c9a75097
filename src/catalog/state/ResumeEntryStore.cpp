/*
 * Loads, saves and clears the one resume entry, held as JSON text under a single preference key
 * that all three functions share. Reading also deletes text it cannot use, so a bad entry is not
 * parsed again next time.
 */
#include "catalog/state/ResumeEntryStore.h"

#include "account/PreferenceStore.h"
#include "account/StorageKeys.h"
#include "catalog/model/ContentReaders.h"

namespace kivo::catalog {

QCoro::Task<std::optional<WatchProgress>> readEntry(PreferencesPtr prefs) {
    const std::optional<QString> text = co_await prefs->getString(account::keys::lastWatched);
    if (!text || text->isEmpty())
        co_return std::nullopt;
    std::optional<WatchProgress> entry;
    if (const auto parsed = json::parse(*text); parsed && parsed->is_object()) {
        try {
            entry = readWatchProgress(*parsed);
        } catch (const JsonTypeError &) {
            entry.reset();
        }
    }
    if (!entry || entry->contentId.isEmpty()) {
        // The removal waits until after the catch block because co_await is not allowed inside a
        // handler.
        co_await prefs->remove(account::keys::lastWatched);
        co_return std::nullopt;
    }
    co_return entry;
}

QCoro::Task<> writeEntry(PreferencesPtr prefs, WatchProgress entry) {
    co_await prefs->setString(account::keys::lastWatched, json::dump(writeWatchProgress(entry)));
}

QCoro::Task<> removeEntry(PreferencesPtr prefs) { co_await prefs->remove(account::keys::lastWatched); }

} // namespace kivo::catalog
