#pragma once

// Small fixtures of the poster-grid pages' tests: titles, lists of them and
// adult-mode states.

#include "account/ViewerPreferences.h"
#include "catalog/model/ContentRecords.h"
#include "catalog/state/CatalogPager.h"

#include <QStringList>

#include <memory>
#include <vector>

namespace kivo::test {

// A film whose slug is its id; an adult one is of the adult kind.
inline catalog::ContentSummary title(const QString &id, bool adult = false) {
    catalog::ContentSummary s;
    s.id = id;
    s.title = QStringLiteral("Title ") + id;
    s.slug = id;
    s.kind = adult ? catalog::MediaKind::XMovie : catalog::MediaKind::Movie;
    s.isAdult = adult;
    return s;
}

inline catalog::SummaryList list(std::vector<catalog::ContentSummary> items) {
    return std::make_shared<const std::vector<catalog::ContentSummary>>(std::move(items));
}

// Adult content visible or not (premium and switched on, or neither).
inline account::AdultModeState adultMode(bool visible, bool loading = false) {
    account::AdultModeState s;
    s.enabled = visible;
    s.isPremium = visible;
    s.isLoading = loading;
    return s;
}

inline QStringList ids(const catalog::SummaryList &items) {
    QStringList out;
    for (const auto &s : *items)
        out << s.id;
    return out;
}

} // namespace kivo::test
