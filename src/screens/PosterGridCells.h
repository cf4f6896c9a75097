#pragma once

// The cells of a poster grid: the titles, then at most one trailing cell (a
// further page loading, or its failure with a way to ask again). Both come
// and go as row inserts and removes, so the grid keeps its scroll and focus.

#include "catalog/state/ContentSummaryListModel.h"

#include <QConcatenateTablesProxyModel>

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
// the grid has been scrolled away from the end since and is back (a later
// scroll to the end, not the rest of the scroll that met the failure); its
// "Try again" asks at any time.
class EndlessScroll {
public:
    // Whether this report asks for the next page; `failed`: the last
    // further page failed.
    bool wantsMore(double position, double maxExtent, bool failed);

private:
    bool m_awaySinceFailure = false; // left the end since the failure showed
};

} // namespace kivo::screens
