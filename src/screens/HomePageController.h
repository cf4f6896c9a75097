#pragma once

// The home page: the rows of the home feed that pass the adult rule (a list
// model of rows, each with its own model of titles, so rows and titles come
// and go as inserts and removes), the "Resume Watching" card, what fills the
// page, and what selecting a title or the card opens. The page is created
// from QML and watches the feed, the resume entry and adult mode in its
// engine's scope.

#include "account/ViewerPreferences.h"
#include "catalog/CatalogProviders.h"
#include "catalog/state/ContentSummaryListModel.h"
#include "core/Scope.h"
#include "playback/LiveRequest.h"
#include "playback/PlayerRequest.h"

#include <QObject>
#include <QQmlParserStatus>
#include <QtQml/qqmlregistration.h>

#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace kivo::screens {

class HomeAreas : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Enumeration only")
public:
    // What fills the page.
    enum class Area { Loading, Failed, Empty, List };
    Q_ENUM(Area)
    // What selecting a title or the resume card leads to: nothing, the
    // adult-mode snack bar (already shown), the feed chooser of a live event,
    // a detail page, or the on-demand player.
    enum class Target { Nothing, Refused, Live, Detail, Player };
    Q_ENUM(Target)
};
using HomeArea = HomeAreas::Area;
using HomeTarget = HomeAreas::Target;

// What a selection opens, handed to the page as a value.
class HomeOpening {
    Q_GADGET
    QML_VALUE_TYPE(homeOpening)
    Q_PROPERTY(kivo::screens::HomeAreas::Target target MEMBER target CONSTANT)
    Q_PROPERTY(kivo::playback::LiveRequest live MEMBER live CONSTANT)
    Q_PROPERTY(kivo::playback::PlayerRequest player MEMBER player CONSTANT)
    Q_PROPERTY(QString slug MEMBER slug CONSTANT)
    Q_PROPERTY(QString kindName MEMBER kindName CONSTANT)
    Q_PROPERTY(QString title MEMBER title CONSTANT)
public:
    HomeTarget target = HomeTarget::Nothing;
    playback::LiveRequest live;     // Target::Live: the event, no feed chosen yet
    playback::PlayerRequest player; // Target::Player
    QString slug;                   // Target::Detail
    QString kindName;               // Target::Detail
    QString title;                  // Target::Detail
    bool operator==(const HomeOpening &) const = default;
};

// What the page shows, from the feed, the resume entry and adult mode.
struct HomeView {
    HomeArea area = HomeArea::Loading;
    QString errorMessage;                                              // Area::Failed
    std::shared_ptr<const std::vector<catalog::HomeSection>> sections; // the visible rows
    std::optional<catalog::WatchProgress> resume;                      // the card's entry when it shows
};

// Loading while the feed loads; failed (with the failure's text) when it
// failed; empty when no row is left after the adult rule (and then no card);
// else the rows, with the card when the resume entry qualifies.
HomeView homeView(const core::AsyncValue<catalog::HomeSectionsValue> &feed, const catalog::ResumeState &resume,
                  const account::AdultModeState &adult);

// The event a live card stands for: id, title, the wide picture as its logo,
// premium, and the card's match details; no stream and no feeds (the feed
// chooser looks them up).
catalog::LiveEvent liveEventOfCard(const catalog::ContentSummary &item);
// A home card: refused when it is adult and adult content is not allowed;
// a live title's feed chooser; else its detail page when it has a slug; else
// nothing.
HomeOpening homeItemOpening(const catalog::ContentSummary &item, bool adultAllowed);
// The resume card: the player at the stored position with the stored source,
// else the detail page, else nothing.
HomeOpening homeResumeOpening(const catalog::WatchProgress &entry);

// The posters of the page's first screen, in the order they show: up to
// `cards` of each of the first `rows` rows (a live row takes its place but
// has no posters), each picture once.
QStringList firstScreenPosters(const std::vector<catalog::HomeSection> &sections, int rows = 3, int cards = 7);

// The visible rows: roles title, kindName, isLive and titles (the row's own
// ContentSummaryListModel, kept for as long as the row is shown).
class HomeSectionListModel final : public catalog::RecordListModel<catalog::HomeSection> {
public:
    explicit HomeSectionListModel(QObject *parent = nullptr);
    ~HomeSectionListModel() override;

    // Replaces the rows; rows that stay keep their titles' model, which
    // applies the change of titles as inserts and removes.
    void setSections(List sections);
    catalog::ContentSummaryListModel *titlesOf(int row) const;

private:
    catalog::ContentSummaryListModel *titlesFor(const catalog::HomeSection &section) const;

    std::map<std::pair<QString, int>, catalog::ContentSummaryListModel *> m_titles;
};

class HomePageController : public QObject, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT
    Q_PROPERTY(kivo::screens::HomeAreas::Area area READ area NOTIFY viewChanged)
    Q_PROPERTY(QString errorMessage READ errorMessage NOTIFY viewChanged)
    Q_PROPERTY(QAbstractItemModel *sections READ sections CONSTANT)
    Q_PROPERTY(int sectionCount READ sectionCount NOTIFY viewChanged)
    Q_PROPERTY(bool showsResume READ showsResume NOTIFY viewChanged)
    Q_PROPERTY(QString resumeTitle READ resumeTitle NOTIFY viewChanged)
    Q_PROPERTY(QString resumeDetail READ resumeDetail NOTIFY viewChanged)
    Q_PROPERTY(QString resumePosterUrl READ resumePosterUrl NOTIFY viewChanged)
    Q_PROPERTY(double resumeProgress READ resumeProgress NOTIFY viewChanged)
    Q_PROPERTY(int resumePercent READ resumePercent NOTIFY viewChanged)

public:
    explicit HomePageController(QObject *parent = nullptr);
    // For tests: the scope to watch in.
    explicit HomePageController(core::Scope *scope, QObject *parent = nullptr);
    ~HomePageController() override;

    void classBegin() override {}
    void componentComplete() override;

    HomeArea area() const { return m_view.area; }
    QString errorMessage() const { return m_view.errorMessage; }
    QAbstractItemModel *sections() const { return m_sections; }
    HomeSectionListModel *sectionModel() const { return m_sections; }
    int sectionCount() const { return m_sections->count(); }
    bool showsResume() const { return m_view.resume.has_value(); }
    QString resumeTitle() const;
    QString resumeDetail() const;
    QString resumePosterUrl() const;
    double resumeProgress() const;
    int resumePercent() const;

    // A card of a row was selected. A refused one shows the snack bar here.
    Q_INVOKABLE kivo::screens::HomeOpening openItem(int section, int row);
    // The resume card was selected.
    Q_INVOKABLE kivo::screens::HomeOpening openResume();
    // "Remove" on the resume card: the card goes at once, then the entry.
    Q_INVOKABLE void removeResume();

Q_SIGNALS:
    void viewChanged();

private:
    void watch();
    void rebuild();

    core::Scope *m_scope = nullptr;
    HomeView m_view;
    bool m_shownOnce = false;
    bool m_postersAsked = false;
    HomeSectionListModel *m_sections;
    core::Subscription m_feedWatch;
    core::Subscription m_resumeWatch;
    core::Subscription m_adultWatch;
};

} // namespace kivo::screens

Q_DECLARE_METATYPE(kivo::screens::HomeOpening)
