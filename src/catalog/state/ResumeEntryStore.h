#pragma once

// The stored resume entry: "kivo_last_watched" in the preferences, as JSON
// with the fifteen keys of WatchProgress.

#include "catalog/model/WatchProgress.h"

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

namespace kivo::account {
class PreferenceStore;
} // namespace kivo::account

namespace kivo::catalog {

using PreferencesPtr = std::shared_ptr<account::PreferenceStore>;

// The stored entry. None when nothing (or empty text) is stored; a text that
// is not a JSON object, has a wrong-typed key or an empty "contentId" is
// deleted and gives none. Failures of the store itself propagate.
QCoro::Task<std::optional<WatchProgress>> readEntry(PreferencesPtr prefs);
// Replaces the stored entry with the fifteen keys of `entry`.
QCoro::Task<> writeEntry(PreferencesPtr prefs, WatchProgress entry);
QCoro::Task<> removeEntry(PreferencesPtr prefs);

} // namespace kivo::catalog
