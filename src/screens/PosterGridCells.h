#pragma once

// The cells of a poster grid: the titles, then at most one trailing cell (a
// further page loading, or its failure with a way to ask again). Both come
// and go as row inserts and removes, so the grid keeps its scroll and focus.

#include "catalog/state/CatalogPager.h"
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

// The titles a grid shows: all of them when adult content is visible,
// otherwise those neither flagged adult nor of the adult kind. The list
// itself is returned when nothing drops out.
catalog::SummaryList shownTitles(const catalog::SummaryList &items, bool adultVisible);

// Whether a scroll position is within 200 units of the end of the
// scrollable extent (content shorter than the view counts as the end).
bool nearGridEnd(double position, double maxExtent);

} // namespace kivo::screens
