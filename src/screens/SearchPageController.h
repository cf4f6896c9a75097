#pragma once

// The search page: the field's debounce (one pending search, 400 ms after
// the last change; confirming the field searches at once), what the results
// panel shows, the titles it shows as a list model (new results arrive as
// row inserts and removes), and what selecting one does. The page binds and
// forwards the field's changes. Destroying the controller (leaving the page)
// cancels the pending search; one already sent still completes and
// publishes into the search state, which outlives the page. The journeys
// wait on its log lines ("search shows: …", "search sent: …", "search: N
// results for …"): change them together.

#include "account/ViewerPreferences.h"
#include "catalog/state/ContentSummaryListModel.h"
#include "catalog/state/SearchController.h"
#include "core/Scope.h"
#include "playback/PlayerClock.h"

#include <QAbstractItemModel>
#include <QObject>
#include <QQmlParserStatus>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>

namespace kivo::screens {

class SearchPanels : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Enumeration only")
public:
    // What fills the page below the field.
    enum class Panel { Idle, Loading, Error, Empty, Grid };
    Q_ENUM(Panel)
};
using SearchPanel = SearchPanels::Panel;

// The pause after the last change of the text before it is searched.
inline constexpr int searchPauseMs = 400;

struct SearchView {
    SearchPanel panel = SearchPanel::Idle;
    catalog::SummaryList items; // the titles shown, service order
};

// The panel, first match wins: loading with no results; a failure with no
// results; no query (idle); loading with none of the results shown;
// nothing shown; else the grid. With `includeAdult` every result is shown,
// otherwise only those neither flagged adult nor of the adult kind.
SearchView searchView(const catalog::SearchState &state, bool includeAdult);

// The slug of the detail page a result opens: none (empty) for a live title
// or a title without slug.
QString searchResultSlug(const catalog::ContentSummary &item);

// The clock of the pages' timers (the search pause); tests put their own.
extern const core::Provider<std::shared_ptr<playback::PlayerClock>> pageClockProvider;

class SearchPageController : public QObject, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT
    Q_PROPERTY(kivo::screens::SearchPanels::Panel panel READ panel NOTIFY viewChanged)
    Q_PROPERTY(QString errorMessage READ errorMessage NOTIFY viewChanged)
    Q_PROPERTY(int itemCount READ itemCount NOTIFY viewChanged)
    // The titles of the grid (role "summary" and the others of
    // ContentSummaryListModel).
    Q_PROPERTY(QAbstractItemModel *results READ results CONSTANT)
    // The text the field starts with: the query whose results still show.
    Q_PROPERTY(QString initialText READ initialText CONSTANT)
    // A search waits for the pause to end.
    Q_PROPERTY(bool pending READ pending NOTIFY pendingChanged)
    Q_PROPERTY(bool active READ active WRITE setActive NOTIFY activeChanged)

public:
    explicit SearchPageController(QObject *parent = nullptr);
    // For tests: the scope to watch in and the clock of the pause.
    SearchPageController(core::Scope *scope, std::shared_ptr<playback::PlayerClock> clock, QObject *parent = nullptr);
    ~SearchPageController() override;

    void classBegin() override {}
    void componentComplete() override;

    SearchPanel panel() const { return m_view.panel; }
    QString errorMessage() const;
    int itemCount() const { return m_results->count(); }
    QAbstractItemModel *results() const { return m_results; }
    catalog::ContentSummaryListModel *resultModel() const { return m_results; }
    QString initialText() const { return m_initialText; }
    bool pending() const;

    // Every change of the field's text: the search waits for a pause of
    // 400 ms, and each change starts the wait again.
    Q_INVOKABLE void edit(const QString &text);
    // The field confirmed: searches its text at once. The pending search
    // of the same text is dropped (it would only repeat this one).
    Q_INVOKABLE void submit(const QString &text);
    // The search waiting for the pause goes out now (the on-screen
    // keyboard's Done); nothing happens when none waits.
    Q_INVOKABLE void flush();
    // False while the page is disabled (the shell fades a page out before
    // it destroys it, and creates one disabled): the pending search is
    // cancelled, and changes start none.
    bool active() const { return m_active; }
    void setActive(bool active);
    // A title was chosen: the slug of its detail page, or empty when it has
    // none (live titles, titles without slug), and then nothing opens.
    Q_INVOKABLE QString open(int row) const;

Q_SIGNALS:
    void viewChanged();
    void pendingChanged();
    void activeChanged();

private:
    void watch();
    void rebuild();
    void send(const QString &text);
    bool includeAdult() const;

    core::Scope *m_scope = nullptr;
    std::shared_ptr<playback::PlayerClock> m_clock;
    std::unique_ptr<playback::Alarm> m_pause;
    std::shared_ptr<catalog::SearchController> m_search;
    std::shared_ptr<const catalog::SearchState> m_state;
    SearchView m_view;
    bool m_shownOnce = false;
    bool m_active = true;
    std::optional<QString> m_loggedError;
    QString m_text;
    QString m_initialText;
    catalog::ContentSummaryListModel *m_results;
    core::Subscription m_searchWatch;
    core::Subscription m_adultWatch;
};

} // namespace kivo::screens
