/*
 * Runs the library page of one category by combining its pager's state with adult mode into a
 * LibraryView and passing the titles to the grid's cells. A change of adult mode first calls
 * followAdultRule(), which takes or drops the pager subscription, and then rebuild(), which reads
 * the pager only while that subscription is held; a pager change calls rebuild() alone. Requests
 * run the other way: retry(), loadMore() and scrolled() act on the pager, and the results come
 * back through the watch. The constructor's rebuild() sets m_page, which the getters dereference
 * unchecked.
 */
#include "screens/LibraryController.h"

#include "account/AccountProviders.h"
#include "catalog/CatalogProviders.h"
#include "catalog/services/HomeService.h"
#include "screens/Log.h"

#include <QMetaEnum>

namespace kivo::screens {

using catalog::MediaLibraryCategory;

QString libraryTitle(MediaLibraryCategory category) {
    switch (category) {
    case MediaLibraryCategory::Movies:
        return LibraryController::tr("Movies");
    case MediaLibraryCategory::Series:
        return LibraryController::tr("Series");
    case MediaLibraryCategory::XMovies:
        return LibraryController::tr("X Movies");
    }
    // A value outside the enum ends here with an empty title.
    return {};
}

QString libraryEmptyText(const QString &title) {
    return LibraryController::tr("No %1 content available yet.").arg(title);
}

catalog::SummaryList libraryItems(MediaLibraryCategory category, const catalog::SummaryList &items, bool adultVisible) {
    if (adultVisible || category == MediaLibraryCategory::XMovies)
        return items;
    // Scanning first lets the usual case return the same shared list, so a copy is made only when
    // a title has to go.
    const bool anyAdult =
        std::any_of(items->begin(), items->end(), [](const catalog::ContentSummary &s) { return s.isAdult; });
    if (!anyAdult)
        return items;
    return std::make_shared<const std::vector<catalog::ContentSummary>>(
        catalog::withoutAdultTitles(*items, /*alsoXMovies=*/false));
}

LibraryView libraryView(MediaLibraryCategory category, const catalog::CatalogPageState &page,
                        const account::AdultModeState &adult) {
    LibraryView view;
    const bool visible = account::adultAllowed(adult);
    view.items = libraryItems(category, page.items, visible);
    if (page.isLoadingMore)
        view.tail = LibraryTail::LoadingMore;
    else if (page.loadMoreError)
        view.tail = LibraryTail::LoadMoreFailed;

    // Judged by the unfiltered page, unlike the later test on view.items. With 20 titles that are
    // all adult and hidden, this is false and the filtered list is empty, so an idle page without
    // an error ends as Empty.
    const bool nothingYet = page.items->empty();
    if (page.isLoading && nothingYet)
        view.area = LibraryArea::Loading;
    else if (page.errorMessage && nothingYet)
        view.area = LibraryArea::Failed;
    else if (category == MediaLibraryCategory::XMovies && !visible)
        view.area = adult.isLoading ? LibraryArea::Loading : LibraryArea::Locked;
    else if (view.items->empty())
        view.area = page.isLoading      ? LibraryArea::Loading
                    : page.errorMessage ? LibraryArea::Failed
                                        : LibraryArea::Empty;
    else
        view.area = LibraryArea::Grid;
    return view;
}

LibraryController::LibraryController(core::Scope *scope, MediaLibraryCategory category, QObject *parent)
    : QObject(parent), m_scope(scope), m_category(category), m_title(libraryTitle(category)),
      m_cells(new PosterGridCells(this)), m_items(m_cells->titles()) {
    // The rule runs before the rebuild because rebuild() takes m_pagerWatch as the sign of whether
    // there is a pager to read.
    m_adultWatch = m_scope->watch(account::adultModeProvider, [this] {
        followAdultRule();
        rebuild();
    });
    followAdultRule();
    rebuild();
}

void LibraryController::followAdultRule() {
    // For movies and series this is constantly true, so their pager is subscribed once and kept;
    // only the adult library can switch.
    const bool wanted = m_category != MediaLibraryCategory::XMovies ||
                        account::adultAllowed(*m_scope->read(account::adultModeProvider)->state());
    if (wanted && !m_pagerWatch) {
        m_pagerWatch = m_scope->watch(catalog::pagerProviderFor(m_category), [this] { rebuild(); });
    } else if (!wanted && m_pagerWatch) {
        qCInfo(lcScreens, "library %s: titles dropped, adult content hidden", qPrintable(m_title));
        // This ends only the watch; m_pager and the old titles are let go by the rebuild() that
        // has to follow.
        m_pagerWatch.reset();
    }
}

LibraryController::~LibraryController() = default;

QString LibraryController::errorMessage() const { return m_page->errorMessage.value_or(QString()); }
QString LibraryController::loadMoreError() const { return m_page->loadMoreError.value_or(QString()); }
QAbstractItemModel *LibraryController::cells() const { return m_cells; }

void LibraryController::rebuild() {
    if (m_pagerWatch) {
        m_pager = m_scope->read(catalog::pagerProviderFor(m_category));
        m_page = m_pager->state();
    } else {
        // A page with no titles that is not loading, shared by all controllers. With isLoading
        // false, libraryView() passes its first-page tests and lets adult mode choose between
        // Loading and Locked.
        static const auto idle = [] {
            catalog::CatalogPageState state;
            state.isLoading = false;
            return std::make_shared<const catalog::CatalogPageState>(state);
        }();
        m_pager.reset();
        m_page = idle;
    }
    const auto adult = m_scope->read(account::adultModeProvider)->state();
    LibraryView view = libraryView(m_category, *m_page, *adult);

    const int before = m_items->count();
    m_items->setItems(view.items);
    const int after = m_items->count();
    // Growing from 20 to 40 logs rows 20 to 39 and then the count; shrinking logs the count alone,
    // and a change that keeps the count logs nothing.
    if (after != before) {
        // The titles that came, for the keyboard journeys that read the log.
        for (int row = std::max(0, before); row < after && after > before; ++row)
            qCDebug(lcScreens, "library %s title: %s", qPrintable(m_title), qPrintable(m_items->at(row).title));
        qCInfo(lcScreens, "library %s: %d titles", qPrintable(m_title), after);
    }
    // The tail is worked out for every area, but its cell is added only below a grid of titles.
    m_cells->setTrailingCell(view.area == LibraryArea::Grid && view.tail != LibraryTail::None);
    if (view.area != m_view.area || !m_shownOnce)
        qCInfo(lcScreens, "library %s shows: %s", qPrintable(m_title),
               QMetaEnum::fromType<LibraryArea>().valueToKey(int(view.area)));
    if (view.tail != m_view.tail)
        qCInfo(lcScreens, "library %s tail: %s", qPrintable(m_title),
               QMetaEnum::fromType<LibraryTail>().valueToKey(int(view.tail)));
    m_shownOnce = true;
    // The old view is needed for the comparisons above, and the getters must have the new one
    // before the signal goes out.
    m_view = std::move(view);
    Q_EMIT viewChanged();
}

void LibraryController::retry() {
    // Also does nothing when there is no pager, as in the adult library while its content is
    // hidden.
    if (!m_pager || m_page->isLoading) {
        qCDebug(lcScreens, "library %s: retry ignored while loading", qPrintable(m_title));
        return;
    }
    m_pager->refresh();
}

void LibraryController::loadMore() {
    if (m_pager)
        m_pager->loadMore();
}

void LibraryController::scrolled(double position, double maxExtent) {
    // The grid reports while it applies a change of rows; the request (and
    // the trailing cell it adds) waits until that is done, and goes only if
    // no further page failed meanwhile.
    const bool failed = m_page->loadMoreError.has_value();
    // The failure flag is captured now and compared again when the queued call runs: if it was
    // false and a page has failed since, the request is dropped. Passing this as context also
    // discards the call if the controller is destroyed first.
    if (m_endless.wantsMore(position, maxExtent, failed))
        QMetaObject::invokeMethod(
            this,
            [this, failed] {
                if (m_page->loadMoreError.has_value() == failed)
                    loadMore();
            },
            Qt::QueuedConnection);
}

QString LibraryController::open(int row) const {
    // Rows count titles only, so with 20 titles the trailing cell, at 20, is refused here.
    if (row < 0 || row >= m_items->count()) {
        qCWarning(lcScreens, "library %s: no title at %d", qPrintable(m_title), row);
        return {};
    }
    const QString slug = m_items->at(row).slug.value_or(QString());
    if (slug.isEmpty())
        qCInfo(lcScreens, "library %s: \"%s\" has no detail page", qPrintable(m_title),
               qPrintable(m_items->at(row).title));
    return slug;
}

} // namespace kivo::screens
