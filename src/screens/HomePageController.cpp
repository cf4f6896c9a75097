/*
 * Turns the home feed, the continue-watching entry and the adult mode into one view of the home
 * page, and a chosen card into the target to open. Free functions compute both from plain values;
 * the controller reads the providers, keeps the last view and logs what changed. A change in any
 * of the three providers runs the same rebuild(), which hands the sections to a list model whose
 * rows each lead to a nested model of titles. Nothing is watched until a scope is there, either
 * given to the constructor or adopted when the QML component completes.
 */
#include "screens/HomePageController.h"
#include "core/Log.h"

#include "account/AccountProviders.h"
#include "catalog/services/ServiceSupport.h"
#include "screens/Log.h"
#include "screens/PageScope.h"
#include "ui/PosterStore.h"
#include "ui/UiProviders.h"

#include <QMetaEnum>
#include <QQmlEngine>

namespace kivo::screens {

namespace {

// The key comes from the enum's meta-object, so HomeArea has to stay registered with Qt for this
// to compile. A value outside the enum gives a null pointer.
const char *areaName(HomeArea area) { return QMetaEnum::fromType<HomeArea>().valueToKey(int(area)); }

// Joins the titles in feed order. rebuild() compares these strings to tell whether the rows
// changed, so a change of items under the same titles does not count.
QString rowTitles(const std::vector<catalog::HomeSection> &sections) {
    QStringList titles;
    for (const catalog::HomeSection &section : sections)
        titles << section.title;
    return titles.join(QStringLiteral(", "));
}

// Serves both as the log text and as the value rebuild() compares, so the card is logged again
// when its title or whole percent changes. An entry "A" at 42 percent gives "shown A 42%".
QString resumeCardLine(const std::optional<catalog::WatchProgress> &entry) {
    if (!entry)
        return QStringLiteral("none");
    return QStringLiteral("shown %1 %2%").arg(entry->title).arg(catalog::watchedPercent(*entry));
}

} // namespace

// Picks the area in a fixed order: loading, failed, empty, list. Each early return leaves the
// later fields at their defaults, so a resume entry is set only together with the List area. The
// sections pointer is never null, which lets callers dereference it in every area.
HomeView homeView(const core::AsyncValue<catalog::HomeSectionsValue> &feed, const catalog::ResumeState &resume,
                  const account::AdultModeState &adult) {
    HomeView view;
    view.sections = std::make_shared<const std::vector<catalog::HomeSection>>();
    if (feed.isLoading())
        return view;
    if (feed.hasError()) {
        view.area = HomeArea::Failed;
        view.errorMessage = catalog::failureMessage(feed.exception(), catalog::genericFailureText());
        return view;
    }
    const bool allowed = account::adultAllowed(adult);
    // Two checks, because the feed may hold no value and the value is itself a pointer that may be
    // null. Either case keeps the empty list made above.
    if (feed.value() && *feed.value())
        view.sections = std::make_shared<const std::vector<catalog::HomeSection>>(
            catalog::visibleHomeSections(**feed.value(), allowed));
    // Tested after the adult filter, so a feed left with no sections by it shows as Empty as well.
    if (view.sections->empty()) {
        view.area = HomeArea::Empty;
        return view;
    }
    view.area = HomeArea::List;
    // A loading or failed entry is no entry.
    const std::optional<catalog::WatchProgress> entry =
        resume.value() ? *resume.value() : std::optional<catalog::WatchProgress>();
    // The entry goes through the same adult flag as the sections, so openResume() can use the
    // stored entry without asking again.
    if (catalog::showResumeCard(entry, allowed))
        view.resume = entry;
    return view;
}

// Builds the event from what the card carries: the wide image stands in as the logo, and the
// league, team logos and time are filled only when the card has a match.
catalog::LiveEvent liveEventOfCard(const catalog::ContentSummary &item) {
    catalog::LiveEvent event;
    event.id = item.id;
    event.title = item.title;
    event.logoUrl = item.wideImageUrl;
    event.isPremium = item.isPremium;
    if (item.match) {
        event.leagueTitle = item.match->leagueTitle;
        event.homeTeamLogo = item.match->homeTeamLogo;
        event.awayTeamLogo = item.match->awayTeamLogo;
        event.matchTime = item.match->matchTime;
    }
    return event;
}

// The order of the tests matters. The adult test comes first, so an adult live title is refused
// too; the live test comes before the slug test, so a live title opens its feeds with or without a
// slug. A title that is neither live nor has a non-empty slug keeps the default target, which
// openItem() logs as having no page.
HomeOpening homeItemOpening(const catalog::ContentSummary &item, bool adultAllowed) {
    HomeOpening opening;
    if (!adultAllowed && catalog::isAdultTitle(item)) {
        opening.target = HomeTarget::Refused;
    } else if (item.kind == catalog::MediaKind::Live) {
        opening.target = HomeTarget::Live;
        opening.live = playback::LiveRequest(std::make_shared<const catalog::LiveEvent>(liveEventOfCard(item)), 0);
    } else if (item.slug && !item.slug->isEmpty()) {
        opening.target = HomeTarget::Detail;
        opening.slug = *item.slug;
        opening.kindName = catalog::mediaKindName(item.kind);
        opening.title = item.title;
    }
    return opening;
}

// Translates the catalog's resume decision into the page's own target. Only the fields of the
// chosen target are filled; Nothing returns the default opening.
HomeOpening homeResumeOpening(const catalog::WatchProgress &entry) {
    const catalog::ResumeAction action = catalog::resume(entry);
    HomeOpening opening;
    switch (action.target) {
    case catalog::ResumeAction::Target::Player:
        opening.target = HomeTarget::Player;
        opening.player = playback::PlayerRequest(action.player, action.startPositionMs);
        break;
    case catalog::ResumeAction::Target::Detail:
        opening.target = HomeTarget::Detail;
        opening.slug = action.slug;
        opening.kindName = catalog::mediaKindName(action.kind);
        opening.title = action.title;
        break;
    case catalog::ResumeAction::Target::Nothing:
        break;
    }
    return opening;
}

// --- The rows ----------------------------------------------------------------

HomeSectionListModel::HomeSectionListModel(QObject *parent)
    : RecordListModel(
          {{"title", [](const catalog::HomeSection &s) { return QVariant(s.title); }},
           {"kindName", [](const catalog::HomeSection &s) { return QVariant(catalog::mediaKindName(s.kind)); }},
           {"isLive", [](const catalog::HomeSection &s) { return QVariant(s.kind == catalog::MediaKind::Live); }},
           {"titles", [this](const catalog::HomeSection &s) { return QVariant::fromValue<QObject *>(titlesFor(s)); }}},
          [](const catalog::HomeSection &a, const catalog::HomeSection &b) {
              // Two sections are the same row when title and kind match, even if their items
              // differ. Item changes reach the page through the row's nested model, which
              // setSections() refills.
              return a.title == b.title && a.kind == b.kind;
          },
          parent) {}

HomeSectionListModel::~HomeSectionListModel() = default;

// Looks the model up by the same title and kind pair that setSections() stores under. Null when
// there is no such section.
catalog::ContentSummaryListModel *HomeSectionListModel::titlesFor(const catalog::HomeSection &section) const {
    const auto found = m_titles.find({section.title, int(section.kind)});
    return found == m_titles.end() ? nullptr : found->second;
}

catalog::ContentSummaryListModel *HomeSectionListModel::titlesOf(int row) const {
    return row >= 0 && row < count() ? titlesFor(at(row)) : nullptr;
}

// Reuses the nested model of each section that stays, so views bound to it keep their object. With
// old rows A and B and new rows B and C, B's model moves to the new map, C gets a new one, and A's
// is what remains in the old map and is destroyed. A null list is treated as an empty one.
void HomeSectionListModel::setSections(List sections) {
    if (!sections)
        sections = std::make_shared<const std::vector<catalog::HomeSection>>();
    // Every row's titles first, so a row inserted below finds its model.
    std::map<std::pair<QString, int>, catalog::ContentSummaryListModel *> kept;
    for (const catalog::HomeSection &section : *sections) {
        const std::pair<QString, int> key{section.title, int(section.kind)};
        if (kept.count(key))
            continue; // a second row of the same title and kind shares the first's titles
        auto found = m_titles.find(key);
        catalog::ContentSummaryListModel *titles = nullptr;
        if (found != m_titles.end()) {
            titles = found->second;
            m_titles.erase(found);
        } else {
            titles = new catalog::ContentSummaryListModel(this);
        }
        // The aliasing pointer refers to this section's items but shares ownership of the whole
        // section list. The items are not copied, and they live as long as any nested model holds
        // them.
        titles->setItems(catalog::ContentSummaryListModel::List(sections, &section.items));
        kept.emplace(key, titles);
    }
    // The new map must be in place before setItems(), because the "titles" role reads m_titles
    // when a view asks for a row.
    const auto gone = std::exchange(m_titles, std::move(kept));
    setItems(std::move(sections));
    // The rows that went are destroyed once their views let them go.
    for (const auto &entry : gone)
        entry.second->deleteLater();
}

// The limits count positions, not collected posters: live cards, cards without a poster and
// repeats use up a place. With one row of three cards holding a live title, P1 and P1, the result
// is just P1, even if a fourth card has P2.
QStringList firstScreenPosters(const std::vector<catalog::HomeSection> &sections, int rows, int cards) {
    QStringList urls;
    for (int row = 0; row < rows && row < int(sections.size()); ++row) {
        const auto &items = sections[size_t(row)].items;
        for (int at = 0; at < cards && at < int(items.size()); ++at) {
            const catalog::ContentSummary &item = items[size_t(at)];
            if (item.kind != catalog::MediaKind::Live && item.posterUrl && !item.posterUrl->isEmpty() &&
                !urls.contains(*item.posterUrl))
                urls.append(*item.posterUrl);
        }
    }
    return urls;
}

// --- The page ----------------------------------------------------------------

HomePageController::HomePageController(QObject *parent) : HomePageController(nullptr, parent) {}

// A given scope starts the page at once. Without one, m_scope stays null until
// componentComplete().
HomePageController::HomePageController(core::Scope *scope, QObject *parent)
    : QObject(parent), m_scope(scope), m_sections(new HomeSectionListModel(this)) {
    if (m_scope)
        watch();
}

HomePageController::~HomePageController() = default;

void HomePageController::componentComplete() {
    if (adoptEngineScope(this, m_scope, "home page"))
        watch();
}

// Subscribes to all three sources first, then rebuilds once itself to show the values already
// there.
void HomePageController::watch() {
    qCInfo(lcScreens) << "page: home";
    m_feedWatch = m_scope->watch(catalog::homeSectionsProvider, [this] { rebuild(); });
    m_resumeWatch = m_scope->watch(catalog::continueWatchingProvider, [this] { rebuild(); });
    m_adultWatch = m_scope->watch(account::adultModeProvider, [this] { rebuild(); });
    rebuild();
}

// Reads all three providers afresh, whichever one changed. Until the end m_view still holds the
// previous view, which the log conditions compare against, so it must be replaced last and before
// viewChanged() is emitted.
void HomePageController::rebuild() {
    const auto resume = m_scope->read(catalog::continueWatchingProvider)->state();
    HomeView view = homeView(m_scope->read(catalog::homeSectionsProvider), *resume,
                             *m_scope->read(account::adultModeProvider)->state());
    // Taken before setSections() replaces the list; afterwards the old titles could no longer be
    // compared.
    const QString rowsBefore = m_sections->items() ? rowTitles(*m_sections->items()) : QString();
    m_sections->setSections(view.sections);

    // What the page shows, for the keyboard journeys that read the log.
    if (view.area != m_view.area || !m_shownOnce)
        qCInfo(lcScreens, "home shows: %s", areaName(view.area));
    if (view.area == HomeArea::Failed && view.errorMessage != m_view.errorMessage)
        qCWarning(lcScreens, "home: the feed failed: %s", qPrintable(core::loggable(view.errorMessage)));
    const QString rows = rowTitles(*view.sections);
    if (rows != rowsBefore && !view.sections->empty())
        qCInfo(lcScreens, "home rows: %s", qPrintable(rows));
    if (view.area == HomeArea::List &&
        (resumeCardLine(view.resume) != resumeCardLine(m_view.resume) || m_view.area != HomeArea::List))
        qCInfo(lcScreens, "home resume card: %s", qPrintable(resumeCardLine(view.resume)));
    // The first screen's posters are asked for as soon as the rows are
    // known, while their cards are still being made.
    if (view.area == HomeArea::List && !m_postersAsked) {
        // Set on the first list with rows, so later feed changes do not ask again. It is set even
        // when the controller has no QML engine.
        m_postersAsked = true;
        if (QQmlEngine *engine = qmlEngine(this))
            ui::prefetchCardPictures(*engine, firstScreenPosters(*view.sections));
    }
    m_shownOnce = true;
    m_view = std::move(view);
    Q_EMIT viewChanged();
}

QString HomePageController::resumeTitle() const { return m_view.resume ? m_view.resume->title : QString(); }

QString HomePageController::resumeDetail() const {
    return m_view.resume ? catalog::resumeCardDetail(*m_view.resume) : QString();
}

QString HomePageController::resumePosterUrl() const {
    return m_view.resume ? m_view.resume->posterUrl.value_or(QString()) : QString();
}

double HomePageController::resumeProgress() const {
    return m_view.resume ? catalog::progressFraction(*m_view.resume) : 0.0;
}

int HomePageController::resumePercent() const { return m_view.resume ? catalog::watchedPercent(*m_view.resume) : 0; }

// `section` is the row in the section list and `row` the card within it. A bad index in either
// logs a warning and returns the default opening. Refused is handled here with a snack bar; for
// the other targets the returned opening tells the caller what to open.
HomeOpening HomePageController::openItem(int section, int row) {
    const catalog::ContentSummaryListModel *titles = m_sections->titlesOf(section);
    if (!titles || row < 0 || row >= titles->count()) {
        qCWarning(lcScreens, "home: no title at row %d of row %d", row, section);
        return {};
    }
    const catalog::ContentSummary &item = titles->at(row);
    // Adult mode is read at the moment of the choice rather than taken from the last view. Without
    // a scope it counts as off.
    const bool allowed = m_scope && account::adultAllowed(*m_scope->read(account::adultModeProvider)->state());
    HomeOpening opening = homeItemOpening(item, allowed);
    switch (opening.target) {
    case HomeTarget::Refused: {
        qCInfo(lcScreens, "home opens: nothing, adult mode is off (%s)", qPrintable(item.title));
        auto bar = m_scope->read(ui::snackBarProvider);
        bar->hide();
        bar->show(tr("Enable adult mode in Account settings to view this content."), 2000);
        break;
    }
    case HomeTarget::Live:
        qCInfo(lcScreens, "home opens: feeds of %s", qPrintable(item.id));
        break;
    case HomeTarget::Detail:
        qCInfo(lcScreens, "home opens: detail %s", qPrintable(opening.slug));
        break;
    default:
        qCInfo(lcScreens, "home opens: nothing, \"%s\" has no page", qPrintable(item.title));
        break;
    }
    return opening;
}

// Opens the entry of the last view, the one the card shows, not a fresh read of the provider.
HomeOpening HomePageController::openResume() {
    if (!m_view.resume) {
        qCWarning(lcScreens, "home: the resume card was selected without an entry");
        return {};
    }
    HomeOpening opening = homeResumeOpening(*m_view.resume);
    switch (opening.target) {
    case HomeTarget::Player:
        // The 0 is for the log only; the returned request keeps a missing start position as
        // missing.
        qCInfo(lcScreens, "home opens: player %s at %lld ms", qPrintable(opening.player.arguments.contentId),
               static_cast<long long>(opening.player.startPositionMs.value_or(0)));
        break;
    case HomeTarget::Detail:
        qCInfo(lcScreens, "home opens: detail %s", qPrintable(opening.slug));
        break;
    default:
        qCInfo(lcScreens, "home opens: nothing, the entry names no source and no page");
        break;
    }
    return opening;
}

// Clears the provider and leaves m_view alone; the card follows when the provider's change
// triggers rebuild().
void HomePageController::removeResume() {
    if (!m_scope)
        return;
    qCInfo(lcScreens, "home: resume entry removed");
    m_scope->read(catalog::continueWatchingProvider)->clear();
}

} // namespace kivo::screens
