/*
 * Maps the saved titles and the adult setting to what the page shows, and passes the page's
 * requests to the list controller. Both watches call rebuild, which reads both states anew,
 * derives a view, updates the grid's cells and logs what differs from the view before. refresh,
 * loadMore and scrolled only ask; they leave m_state and m_view alone, which rebuild replaces.
 */
#include "screens/WatchLaterPageController.h"
#include "core/Log.h"

#include "account/AccountProviders.h"
#include "catalog/CatalogProviders.h"
#include "catalog/services/HomeService.h"
#include "screens/Log.h"
#include "ui/UiProviders.h"

#include <QMetaEnum>

#include <algorithm>

namespace kivo::screens {

catalog::SummaryList watchLaterShownItems(const catalog::SummaryList &items, bool adultVisible) {
    return shownTitles(items, adultVisible);
}

// The area is judged on the titles left after the adult filter. With five saved and two hidden,
// three show and adultHidden is true; with two saved and both hidden, a page neither loading nor
// failed is Empty, still with adultHidden true.
WatchLaterView watchLaterView(const catalog::WatchLaterState &state, const account::AdultModeState &adult) {
    WatchLaterView view;
    view.items = watchLaterShownItems(state.items, account::adultAllowed(adult));
    view.adultHidden = view.items->size() < state.items->size();
    const bool nothingShown = view.items->empty();
    const bool failed = state.errorMessage.has_value();
    // Needs titles on show, so it is never set together with the Failed area.
    view.headerError = failed && !nothingShown;
    if (state.isLoading && nothingShown)
        view.area = WatchLaterArea::Loading;
    else if (failed && nothingShown)
        view.area = WatchLaterArea::Failed;
    else if (nothingShown)
        view.area = WatchLaterArea::Empty;
    else
        view.area = WatchLaterArea::Grid;
    if (view.area == WatchLaterArea::Grid) {
        // A further page being loaded takes precedence over the failure of an earlier try.
        if (state.isLoadingMore)
            view.tail = WatchLaterTail::LoadingMore;
        else if (state.hasMore && state.moreFailed)
            view.tail = WatchLaterTail::LoadMoreFailed;
    }
    return view;
}

WatchLaterPageController::WatchLaterPageController(core::Scope *scope, QObject *parent)
    : QObject(parent), m_scope(scope), m_cells(new PosterGridCells(this)), m_items(m_cells->titles()) {
    qCInfo(lcScreens, "page: watchLater");
    m_listWatch = m_scope->watch(catalog::watchLaterProvider, [this] { rebuild(); });
    m_adultWatch = m_scope->watch(account::adultModeProvider, [this] { rebuild(); });
    // Must run before the constructor ends: errorMessage, loading, refresh and scrolled
    // dereference m_state unchecked.
    rebuild();
}

WatchLaterPageController::~WatchLaterPageController() = default;

void WatchLaterPageController::rebuild() {
    m_list = m_scope->read(catalog::watchLaterProvider);
    const auto before = m_state;
    m_state = m_list->state();
    const auto adult = m_scope->read(account::adultModeProvider)->state();
    WatchLaterView view = watchLaterView(*m_state, *adult);

    const int countBefore = m_items->count();
    m_items->setItems(view.items);
    const int countAfter = m_items->count();
    m_cells->setTrailingCell(view.tail != WatchLaterTail::None);

    // What the page shows, for the keyboard journeys that read the log.
    if (countAfter != countBefore || !m_shownOnce) {
        for (int row = 0; row < countAfter; ++row)
            qCDebug(lcScreens, "watch later title: %s", qPrintable(m_items->at(row).title));
        qCInfo(lcScreens, "watch later: %d titles", countAfter);
    }
    if (view.area != m_view.area || !m_shownOnce)
        qCInfo(lcScreens, "watch later shows: %s", QMetaEnum::fromType<WatchLaterArea>().valueToKey(int(view.area)));
    if (view.tail != m_view.tail)
        qCInfo(lcScreens, "watch later tail: %s", QMetaEnum::fromType<WatchLaterTail>().valueToKey(int(view.tail)));
    if (view.adultHidden != m_view.adultHidden || !m_shownOnce)
        qCInfo(lcScreens, "watch later adult note: %s", view.adultHidden ? "shown" : "none");
    if (!before || before->isLoading != m_state->isLoading)
        qCInfo(lcScreens, "watch later refresh: %s", m_state->isLoading ? "disabled" : "enabled");
    // headerError is compared too, because the same message can move: once no title shows any
    // more, it goes from header to page and is logged again.
    if (!before || before->errorMessage != m_state->errorMessage || view.headerError != m_view.headerError) {
        if (m_state->errorMessage)
            qCInfo(lcScreens, "watch later error (%s): %s", view.headerError ? "header" : "page",
                   qPrintable(core::loggable(*m_state->errorMessage)));
        else if (before && before->errorMessage)
            qCInfo(lcScreens, "watch later error: none");
    }
    m_shownOnce = true;
    // Replaced only after the comparisons above, and before viewChanged, whose listeners read the
    // new values through the getters.
    m_view = std::move(view);
    Q_EMIT viewChanged();
}

void WatchLaterPageController::refresh() {
    if (m_state->isLoading) {
        qCDebug(lcScreens, "watch later: refresh ignored while loading");
        return;
    }
    m_list->load();
}

void WatchLaterPageController::loadMore() { m_list->loadMore(); }

void WatchLaterPageController::scrolled(double position, double maxExtent) {
    // The grid reports while it applies a change of rows; the request (and
    // the trailing cell it adds) waits until that is done, and goes only if
    // no further page failed meanwhile. Other failures (a refresh, a change
    // on a detail page) do not hold the scroll back.
    const bool failed = m_state->moreFailed;
    // Each report goes to wantsMore, even one far from the end, as it keeps track of whether the
    // grid left the end since a failure. The queued call has this object as its context, so it is
    // dropped if the controller is destroyed first.
    if (m_endless.wantsMore(position, maxExtent, failed))
        QMetaObject::invokeMethod(
            this,
            [this, failed] {
                // Compared with the captured value, not tested for false, so that asking again
                // after a failure still works: true then true goes out, false then true is
                // dropped.
                if (m_state->moreFailed == failed)
                    loadMore();
            },
            Qt::QueuedConnection);
}

QString WatchLaterPageController::open(int row) {
    // The count is of titles only: with 20 titles the trailing cell is row 20, and choosing it
    // yields no slug.
    if (row < 0 || row >= m_items->count()) {
        qCWarning(lcScreens, "watch later: no title at %d", row);
        return {};
    }
    const catalog::ContentSummary &item = m_items->at(row);
    const QString slug = item.slug.value_or(QString());
    if (slug.isEmpty()) {
        qCInfo(lcScreens, "watch later: \"%s\" has no detail page", qPrintable(item.title));
        auto bar = m_scope->read(ui::snackBarProvider);
        bar->hide();
        bar->show(tr("Details for this title are unavailable."));
    } else {
        qCInfo(lcScreens, "watch later opens: %s", qPrintable(slug));
    }
    return slug;
}

} // namespace kivo::screens
