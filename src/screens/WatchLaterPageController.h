#pragma once

// The watch-later page: the saved titles that pass the adult rule as a list
// model (pages and changes arrive as row inserts and removes), the note when
// some are hidden, which content area shows, the trailing cell of the grid,
// the endless-scroll trigger, and what selecting a title does. The page lays
// these out and forwards its keys. The journeys wait on its log lines
// ("watch later shows: …", "watch later: N titles", "watch later error
// (header|page): …"): change them together.

#include "account/ViewerPreferences.h"
#include "catalog/state/WatchLaterController.h"
#include "core/Scope.h"
#include "screens/PosterGridCells.h"

#include <QAbstractItemModel>
#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <memory>

namespace kivo::screens {

class WatchLaterAreas : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Enumeration only")
public:
    // What fills the page below its header.
    enum class Area { Loading, Failed, Empty, Grid };
    Q_ENUM(Area)
    // The cell after the last title: none, a progress tile, or "Unable to
    // load more titles." with "Retry".
    enum class Tail { None, LoadingMore, LoadMoreFailed };
    Q_ENUM(Tail)
};
using WatchLaterArea = WatchLaterAreas::Area;
using WatchLaterTail = WatchLaterAreas::Tail;

struct WatchLaterView {
    WatchLaterArea area = WatchLaterArea::Loading;
    catalog::SummaryList items; // the titles shown, list order
    WatchLaterTail tail = WatchLaterTail::None;
    bool adultHidden = false; // some saved titles are not shown
    bool headerError = false; // the failure shows beside the title
};

// The saved titles shown: all of them when adult content is visible,
// otherwise those neither flagged adult nor of the adult kind. The list
// itself is returned when nothing drops out.
catalog::SummaryList watchLaterShownItems(const catalog::SummaryList &items, bool adultVisible);
// First match wins: loading with nothing shown, failed with nothing shown,
// nothing shown, else the grid. The trailing cell: a further page loading,
// or more pages and the last further page failed (another failure, of a
// refresh or of a change, shows only in the header).
WatchLaterView watchLaterView(const catalog::WatchLaterState &state, const account::AdultModeState &adult);
class WatchLaterPageController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Created by the app")
    Q_PROPERTY(kivo::screens::WatchLaterAreas::Area area READ area NOTIFY viewChanged)
    Q_PROPERTY(kivo::screens::WatchLaterAreas::Tail tail READ tail NOTIFY viewChanged)
    Q_PROPERTY(QString errorMessage READ errorMessage NOTIFY viewChanged)
    Q_PROPERTY(bool headerError READ headerError NOTIFY viewChanged)
    Q_PROPERTY(bool adultHidden READ adultHidden NOTIFY viewChanged)
    // The first page (or a refresh) is loading: "Refresh" is disabled.
    Q_PROPERTY(bool loading READ loading NOTIFY viewChanged)
    Q_PROPERTY(int itemCount READ itemCount NOTIFY viewChanged)
    // The grid's cells: the titles (role "summary" and the others of
    // ContentSummaryListModel), then the trailing cell when there is one.
    Q_PROPERTY(QAbstractItemModel *cells READ cells CONSTANT)
public:
    explicit WatchLaterPageController(core::Scope *scope, QObject *parent = nullptr);
    ~WatchLaterPageController() override;

    WatchLaterArea area() const { return m_view.area; }
    WatchLaterTail tail() const { return m_view.tail; }
    QString errorMessage() const { return m_state->errorMessage.value_or(QString()); }
    bool headerError() const { return m_view.headerError; }
    bool adultHidden() const { return m_view.adultHidden; }
    bool loading() const { return m_state->isLoading; }
    int itemCount() const { return m_items->count(); }
    QAbstractItemModel *cells() const { return m_cells; }
    catalog::ContentSummaryListModel *items() const { return m_items; }

    // "Refresh" and "Try Again": the first page again, replacing the list.
    // Nothing while it is loading already.
    Q_INVOKABLE void refresh();
    // "Retry" of the trailing cell, and the endless scroll.
    Q_INVOKABLE void loadMore();
    // The grid scrolled (or its content grew): asks for the next page near
    // the end.
    Q_INVOKABLE void scrolled(double position, double maxExtent);
    // A card was chosen: the slug of its detail page; for a title without
    // one, empty, and the snack bar says the details are unavailable.
    Q_INVOKABLE QString open(int row);

Q_SIGNALS:
    void viewChanged();

private:
    void rebuild();

    core::Scope *m_scope;
    std::shared_ptr<catalog::WatchLaterController> m_list;
    std::shared_ptr<const catalog::WatchLaterState> m_state;
    WatchLaterView m_view;
    bool m_shownOnce = false;
    EndlessScroll m_endless;
    PosterGridCells *m_cells;
    catalog::ContentSummaryListModel *m_items;
    core::Subscription m_listWatch;
    core::Subscription m_adultWatch;
};

} // namespace kivo::screens
