/*
 * Joins the titles and an optional trailing row into one model for a poster grid, and decides when
 * scrolling should ask for another page. The two halves share no state: PosterGridCells forwards
 * to its two source models, while EndlessScroll remembers whether the grid left the end after a
 * failure.
 */
#include "screens/PosterGridCells.h"

#include "catalog/state/ContentSummaryItem.h"

namespace kivo::screens {

// The one row after the titles, present or not. Every role reads as an empty
// title, so the grid's delegate is fed alike for every cell.
class TrailingCellModel final : public QAbstractListModel {
public:
    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() || !m_shown ? 0 : 1; }
    QVariant data(const QModelIndex &index, int) const override {
        if (!checkIndex(index, CheckIndexOption::IndexIsValid))
            return {};
        return QVariant::fromValue(catalog::ContentSummaryItem());
    }
    bool shown() const { return m_shown; }
    void setShown(bool shown) {
        // Announcing an insert or remove that changes nothing would put views out of step with
        // rowCount().
        if (shown == m_shown)
            return;
        if (shown) {
            beginInsertRows({}, 0, 0);
            // The flag flips between begin and end, so rowCount() matches what views expect on
            // either side of the change.
            m_shown = true;
            endInsertRows();
        } else {
            beginRemoveRows({}, 0, 0);
            m_shown = false;
            endRemoveRows();
        }
    }

private:
    bool m_shown = false;
};

PosterGridCells::PosterGridCells(QObject *parent)
    : QConcatenateTablesProxyModel(parent), m_titles(new catalog::ContentSummaryListModel(this)),
      m_trailing(new TrailingCellModel(this)) {
    // Source order is row order: with 20 titles in rows 0 to 19, the trailing cell is row 20.
    addSourceModel(m_titles);
    addSourceModel(m_trailing);
}

void PosterGridCells::setTrailingCell(bool shown) { m_trailing->setShown(shown); }

bool PosterGridCells::hasTrailingCell() const { return m_trailing->shown(); }

QHash<int, QByteArray> PosterGridCells::roleNames() const { return m_titles->roleNames(); }

// For an extent of 1000, 800 is near and 799 is not. With an extent of 0 the threshold is -200, so
// position 0 counts as near.
bool nearGridEnd(double position, double maxExtent) { return position >= maxExtent - 200; }

// Without a failure, each report near the end answers true, repeats included. After one, with an
// extent of 1000: 900 gives false, 500 marks the grid as away, 850 gives true, and 900 gives false
// again until the grid has left the end once more.
bool EndlessScroll::wantsMore(double position, double maxExtent, bool failed) {
    const bool nearEnd = nearGridEnd(position, maxExtent);
    if (!failed) {
        // Forgets any move away that belonged to an earlier failure, so the next failure starts
        // afresh.
        m_awaySinceFailure = false;
        return nearEnd;
    }
    if (!nearEnd) {
        m_awaySinceFailure = true;
        return false;
    }
    if (!m_awaySinceFailure)
        return false;
    // Once for this return to the end.
    m_awaySinceFailure = false;
    return true;
}

} // namespace kivo::screens
