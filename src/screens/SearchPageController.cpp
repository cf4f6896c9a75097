/*
 * Turns typed text into searches, and the search state into what the page shows. Edits wait on a
 * single alarm while submit and flush skip the wait; all three end in send, which hands the text
 * to the search controller. Results come back through the two watches, which call rebuild to read
 * the state anew and refill the list model. rebuild never writes m_text, so arriving results do
 * not disturb what was typed.
 */
#include "screens/SearchPageController.h"
#include "core/Log.h"

#include "account/AccountProviders.h"
#include "catalog/CatalogProviders.h"
#include "screens/Log.h"
#include "screens/PageScope.h"
#include "screens/PosterGridCells.h"

#include <QMetaEnum>

namespace kivo::screens {

// Tests the unfiltered results first and the filtered ones last. With a query and three results,
// all adult, and includeAdult false, the early returns for missing results do not apply; items
// ends empty, and the panel is Loading while a search runs and Empty after it. A failure that kept
// its results never gives Error.
SearchView searchView(const catalog::SearchState &state, bool includeAdult) {
    SearchView view;
    // Set before the early returns, so callers can dereference items whichever panel comes out.
    view.items = catalog::emptySummaryList();
    const bool noResults = state.results->empty();
    if (state.isLoading && noResults) {
        view.panel = SearchPanel::Loading;
        return view;
    }
    if (state.errorMessage && noResults) {
        view.panel = SearchPanel::Error;
        return view;
    }
    if (state.query.isEmpty()) {
        view.panel = SearchPanel::Idle;
        return view;
    }
    view.items = shownTitles(state.results, includeAdult);
    if (view.items->empty())
        view.panel = state.isLoading ? SearchPanel::Loading : SearchPanel::Empty;
    else
        view.panel = SearchPanel::Grid;
    return view;
}

QString searchResultSlug(const catalog::ContentSummary &item) {
    if (item.kind == catalog::MediaKind::Live)
        return {};
    return item.slug.value_or(QString());
}

const core::Provider<std::shared_ptr<playback::PlayerClock>>
    pageClockProvider(QStringLiteral("pageClockProvider"), [](core::Ref &) { return playback::systemPlayerClock(); });

SearchPageController::SearchPageController(QObject *parent) : SearchPageController(nullptr, nullptr, parent) {}

SearchPageController::SearchPageController(core::Scope *scope, std::shared_ptr<playback::PlayerClock> clock,
                                           QObject *parent)
    : QObject(parent), m_scope(scope), m_clock(std::move(clock)),
      m_results(new catalog::ContentSummaryListModel(this)) {
    if (m_scope)
        watch();
}

SearchPageController::~SearchPageController() {
    if (pending())
        qCInfo(lcScreens, "search: the pending search is cancelled");
}

void SearchPageController::setActive(bool active) {
    if (active == m_active)
        return;
    m_active = active;
    Q_EMIT activeChanged();
    if (!active && pending()) {
        qCInfo(lcScreens, "search: the pending search is cancelled");
        m_pause->stop();
        Q_EMIT pendingChanged();
    }
}

void SearchPageController::componentComplete() {
    // False also when the constructor was given a scope: watch has run by then and must not run
    // twice.
    if (adoptEngineScope(this, m_scope, "search page"))
        watch();
}

void SearchPageController::watch() {
    qCInfo(lcScreens, "page: search");
    if (!m_clock)
        m_clock = m_scope->read(pageClockProvider);
    m_pause = m_clock->alarm();
    m_searchWatch = m_scope->watch(catalog::searchProvider, [this] { rebuild(); });
    m_adultWatch = m_scope->watch(account::adultModeProvider, [this] { rebuild(); });
    // Fills m_state, which the starting text is read from next, and m_search, without which submit
    // does nothing.
    rebuild();
    // The field starts with the query whose results show, so they match.
    m_initialText = m_text = m_state->query;
}

bool SearchPageController::includeAdult() const {
    return m_scope && m_scope->read(account::adultModeProvider)->enabled();
}

QString SearchPageController::errorMessage() const {
    return m_state ? m_state->errorMessage.value_or(QString()) : QString();
}

bool SearchPageController::pending() const { return m_pause && m_pause->isActive(); }

void SearchPageController::rebuild() {
    m_search = m_scope->read(catalog::searchProvider);
    m_state = m_search->state();
    SearchView view = searchView(*m_state, includeAdult());

    const auto shownBefore = m_results->items();
    m_results->setItems(view.items);

    // What the page shows, for the keyboard journeys that read the log.
    if (view.panel != m_view.panel || !m_shownOnce)
        qCInfo(lcScreens, "search shows: %s", QMetaEnum::fromType<SearchPanel>().valueToKey(int(view.panel)));
    if (view.panel == SearchPanel::Grid && (view.items != shownBefore || view.panel != m_view.panel)) {
        for (const catalog::ContentSummary &item : *view.items)
            qCDebug(lcScreens, "search title: %s", qPrintable(item.title));
        qCInfo(lcScreens, "search: %d results for \"%s\"", int(view.items->size()), qPrintable(m_state->query));
    }
    if (m_state->errorMessage && m_state->errorMessage != m_loggedError)
        qCWarning(lcScreens, "search failed (%s): %s", view.panel == SearchPanel::Error ? "shown" : "results kept",
                  qPrintable(core::loggable(*m_state->errorMessage)));
    // Stored even when there is no error, so a message that clears and comes back is logged again,
    // while one that merely stays is logged once.
    m_loggedError = m_state->errorMessage;
    m_shownOnce = true;
    m_view = std::move(view);
    Q_EMIT viewChanged();
}

void SearchPageController::edit(const QString &text) {
    // m_text starts as the query shown, so a field reporting its initial text starts no search.
    if (!m_pause || !m_active || text == m_text)
        return;
    m_text = text;
    // Starting the alarm again replaces the wait: changes at 0 and 300 ms send one search, at 700
    // ms.
    m_pause->start(searchPauseMs, [this] {
        Q_EMIT pendingChanged();
        send(m_text);
    });
    Q_EMIT pendingChanged();
}

void SearchPageController::submit(const QString &text) {
    if (!m_search || !m_active)
        return;
    // Kept so that an edit reporting this same text afterwards is ignored.
    m_text = text;
    if (pending()) {
        qCInfo(lcScreens, "search: the pending search of the same text is dropped");
        m_pause->stop();
        Q_EMIT pendingChanged();
    }
    send(text);
}

void SearchPageController::flush() {
    // m_active needs no check here: edit starts no wait while inactive, and setActive(false) stops
    // a running one.
    if (!pending())
        return;
    m_pause->stop();
    Q_EMIT pendingChanged();
    send(m_text);
}

void SearchPageController::send(const QString &text) {
    // Trimmed for the log and the empty test only; the controller gets the text as typed, and an
    // empty one too.
    const QString query = text.trimmed();
    if (query.isEmpty())
        qCInfo(lcScreens, "search cleared");
    else
        qCInfo(lcScreens, "search sent: %s", qPrintable(query));
    // The adult setting is read at sending, so a change made during the pause counts.
    m_search->search(text, includeAdult());
}

QString SearchPageController::open(int row) const {
    if (row < 0 || row >= m_results->count()) {
        qCWarning(lcScreens, "search: no title at %d", row);
        return {};
    }
    const catalog::ContentSummary &item = m_results->at(row);
    const QString slug = searchResultSlug(item);
    if (slug.isEmpty()) {
        qCInfo(lcScreens, "search: \"%s\" opens nothing", qPrintable(item.title));
        return {};
    }
    qCInfo(lcScreens, "search opens: %s", qPrintable(slug));
    return slug;
}

} // namespace kivo::screens
