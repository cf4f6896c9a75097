#pragma once

// The cells of a poster grid: the titles, then at most one trailing cell (a
// further page loading, or its failure with a way to ask again). Both come
// and go as row inserts and removes, so the grid keeps its scroll and focus.

#include "catalog/state/ContentSummaryListModel.h"

#include <QConcatenateTablesProxyModel>

#include <optional>

namespace kivo::screens {

class TrailingCellModel;

class PosterGridCells final : public QConcatenateTablesProxyModel {
public:
    explicit PosterGridCells(QObject *parent = nullptr);

    // The titles' rows; hand it each new list with setItems.
    catalog::ContentSummaryListModel *titles() const { return m_titles; }
    void setTrailingCell(bool shown);
    bool hasTrailingCell() const;

    // The titles' role names; the trailing cell reads as an empty title.
    QHash<int, QByteArray> roleNames() const override;

private:
    catalog::ContentSummaryListModel *m_titles;
    TrailingCellModel *m_trailing;
};

// Whether a scroll position is within 200 units of the end of the
// scrollable extent (content shorter than the view counts as the end).
bool nearGridEnd(double position, double maxExtent);

// The endless scroll of a grid: a scroll report near the end asks for the
// next page. After a further page failed, a report asks once more only when
// the grid has moved since (a later scroll to the end, not the report of the
// change that showed the failure); its "Try again" asks at any time.
class EndlessScroll {
public:
    // Whether this report asks for the next page; `failed`: the last
    // further page failed.
    bool wantsMore(double position, double maxExtent, bool failed);

private:
    std::optional<double> m_last;     // the position last reported
    std::optional<double> m_failedAt; // where the grid was when the failure showed
    bool m_movedSince = false;        // and it has moved since
};

} // namespace kivo::screens
