#pragma once

#include "catalog/model/ContentRecords.h"
#include "catalog/state/RecordListModel.h"

namespace kivo::catalog {

// Titles for grids and rows. Roles: id, title, kind (the MediaKind name),
// slug, posterUrl, wideImageUrl, rating, year, isPremium, isAdult, resolution,
// and for live home items leagueTitle, homeTeamTitle, awayTeamTitle,
// homeTeamLogo, awayTeamLogo, matchTime (a date-time, invalid when none),
// and summary: the whole title as a ContentSummaryItem (QML type
// contentSummary) that shares the row's record, with the texts its card shows.
// Absent texts read as empty. Two entries are the same title when kind, id and
// slug agree.
class ContentSummaryListModel final : public RecordListModel<ContentSummary> {
public:
    explicit ContentSummaryListModel(QObject *parent = nullptr);

    QVariant data(const QModelIndex &index, int role) const override;
};

} // namespace kivo::catalog
