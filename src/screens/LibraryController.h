#pragma once

// The library page of one category (movies, series, adult movies): which
// content area shows, the titles that pass the adult rule as a list model
// (pages arrive as row inserts), the trailing cell of the grid and the
// endless-scroll trigger. The page lays these out and forwards its keys.
// The adult library watches its pager only while adult content may show:
// locked, nothing of it is asked for, listed or drawn.

#include "account/ViewerPreferences.h"
#include "catalog/model/MediaKind.h"
#include "catalog/state/CatalogPager.h"
#include "catalog/state/ContentSummaryListModel.h"
#include "core/Scope.h"
#include "screens/PosterGridCells.h"

#include <QAbstractItemModel>
#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <memory>

namespace kivo::screens {

class LibraryAreas : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Enumeration only")
public:
    // What fills the page below its title.
    enum class Area { Loading, Failed, Locked, Empty, Grid };
    Q_ENUM(Area)
    // The cell after the last title: none, a progress tile, or the failure
    // of a further page with "Try again".
    enum class Tail { None, LoadingMore, LoadMoreFailed };
    Q_ENUM(Tail)
};
using LibraryArea = LibraryAreas::Area;
using LibraryTail = LibraryAreas::Tail;

struct LibraryView {
    LibraryArea area = LibraryArea::Loading;
    catalog::SummaryList items; // the titles shown, service order
    LibraryTail tail = LibraryTail::None;
};

// The page's title: "Movies", "Series" or "X Movies".
QString libraryTitle(catalog::MediaLibraryCategory category);
// "No <title> content available yet."
QString libraryEmptyText(const QString &title);
// The titles a category shows: adult titles drop out of movies and series
// unless adult content is visible; the adult library shows all it gets. The
// list itself is returned when nothing drops out.
catalog::SummaryList libraryItems(catalog::MediaLibraryCategory category, const catalog::SummaryList &items,
                                  bool adultVisible);
// The content area, the titles and the trailing cell, first match wins:
// first page loading with nothing yet, first page failed with nothing yet,
// adult library without adult content (loading while adult mode loads),
// then loading / failed / empty by the titles that pass, else the grid.
LibraryView libraryView(catalog::MediaLibraryCategory category, const catalog::CatalogPageState &page,
                        const account::AdultModeState &adult);
class LibraryController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Created by the app")
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString emptyText READ emptyText CONSTANT)
    Q_PROPERTY(kivo::screens::LibraryAreas::Area area READ area NOTIFY viewChanged)
    Q_PROPERTY(kivo::screens::LibraryAreas::Tail tail READ tail NOTIFY viewChanged)
    Q_PROPERTY(QString errorMessage READ errorMessage NOTIFY viewChanged)
    Q_PROPERTY(QString loadMoreError READ loadMoreError NOTIFY viewChanged)
    Q_PROPERTY(int itemCount READ itemCount NOTIFY viewChanged)
    // The grid's cells: the titles (role "summary" and the others of
    // ContentSummaryListModel), then the trailing cell when there is one.
    Q_PROPERTY(QAbstractItemModel *cells READ cells CONSTANT)
public:
    LibraryController(core::Scope *scope, catalog::MediaLibraryCategory category, QObject *parent = nullptr);
    ~LibraryController() override;

    QString title() const { return m_title; }
    QString emptyText() const { return libraryEmptyText(m_title); }
    LibraryArea area() const { return m_view.area; }
    LibraryTail tail() const { return m_view.tail; }
    QString errorMessage() const;
    QString loadMoreError() const;
    int itemCount() const { return m_items->count(); }
    QAbstractItemModel *cells() const;
    catalog::ContentSummaryListModel *items() const { return m_items; }

    // "Retry": the first page again; nothing while it is loading.
    Q_INVOKABLE void retry();
    // "Try again", and the endless scroll.
    Q_INVOKABLE void loadMore();
    // The grid scrolled (or its content grew): asks for the next page near
    // the end (EndlessScroll).
    Q_INVOKABLE void scrolled(double position, double maxExtent);
    // A card was chosen: the slug of its detail page, or empty when it has
    // none (then nothing opens).
    Q_INVOKABLE QString open(int row) const;

Q_SIGNALS:
    void viewChanged();

private:
    void rebuild();
    // The adult library's pager exists only while adult content may show:
    // until then nothing of it is asked for, built or kept.
    void followAdultRule();

    core::Scope *m_scope;
    catalog::MediaLibraryCategory m_category;
    QString m_title;
    std::shared_ptr<catalog::CatalogPager> m_pager;
    std::shared_ptr<const catalog::CatalogPageState> m_page;
    LibraryView m_view;
    bool m_shownOnce = false;
    EndlessScroll m_endless;
    PosterGridCells *m_cells;
    catalog::ContentSummaryListModel *m_items;
    core::Subscription m_pagerWatch;
    core::Subscription m_adultWatch;
};

} // namespace kivo::screens
