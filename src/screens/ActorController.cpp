/*
 * Fills an actor page from one lookup and narrows the filmography to what may be shown. The slug
 * and the adult flag must be in place before start(), which makes the lookup's key from them and
 * watches both the lookup and adult mode. Either change runs rebuild(), which replaces the
 * profile, the list and the area and then sends one signal. Rows that QML passes back are checked
 * against the list as shown, after filtering.
 */
#include "screens/ActorController.h"
#include "core/Log.h"

#include "account/AccountProviders.h"
#include "catalog/services/HomeService.h"
#include "catalog/services/ServiceSupport.h"
#include "screens/Log.h"

#include <QMetaEnum>
#include <QQmlEngine>
#include <QtQml/qqml.h>

namespace kivo::screens {

double filmographyAspect(catalog::MediaKind kind) { return kind == catalog::MediaKind::Series ? 2.0 / 3 : 16.0 / 9; }

ActorController::ActorController(QObject *parent)
    : RecordPage("actor", parent), m_titles(new catalog::ContentSummaryListModel(this)) {}

// startIn() comes last because start() builds the key from the slug and the adult flag.
ActorController::ActorController(core::Scope *scope, QString slug, bool adult, QString name, QObject *parent)
    : ActorController(parent) {
    m_slug = std::move(slug);
    m_adult = adult;
    m_name = std::move(name);
    startIn(scope);
}

ActorController::~ActorController() = default;

void ActorController::setActorSlug(const QString &slug) { setArgument(m_slug, slug); }

void ActorController::setAdult(bool adult) { setArgument(m_adult, adult); }

void ActorController::setName(const QString &name) { setArgument(m_name, name); }

void ActorController::start() {
    qCInfo(lcScreens, "page: actor %s%s", qPrintable(m_slug), m_adult ? " (adult)" : "");
    // Made before the first watch: rebuild() and invalidateLookup() use the key without testing
    // it.
    m_key.emplace(m_slug, m_adult);
    m_watch = m_scope->watch(catalog::actorProvider(*m_key), [this] { rebuild(); });
    m_adultWatch = m_scope->watch(account::adultModeProvider, [this] { rebuild(); });
    rebuild();
}

// The opener's name stands in as long as there is no profile, so the heading has a text while
// loading or after a failure.
QString ActorController::shownName() const { return m_profile ? m_profile->name : m_name; }
QString ActorController::photoUrl() const { return m_profile ? m_profile->profileUrl.value_or(QString()) : QString(); }
QString ActorController::bio() const { return m_profile ? m_profile->bio.value_or(QString()) : QString(); }

void ActorController::rebuild() {
    DetailArea area = DetailArea::Loading;
    std::tie(area, m_profile) = readLookup(m_scope->read(catalog::actorProvider(*m_key)));
    // Points at the filmography inside the profile but shares ownership of the whole profile.
    // Nothing is copied, and the list stays valid in the model after m_profile is replaced.
    catalog::SummaryList titles =
        m_profile ? std::shared_ptr<const std::vector<catalog::ContentSummary>>(m_profile, &m_profile->filmography)
                  : catalog::emptySummaryList();
    // An actor's adult titles show only on the adult actor page or while
    // adult content may show, as everywhere else.
    const bool adultShown = m_adult || account::adultAllowed(*m_scope->read(account::adultModeProvider)->state());
    // A new list is made only when there is something to remove: 40 titles with 2 adult ones give
    // a copy of 38, while 40 without any keep the shared list.
    if (!adultShown && std::any_of(titles->begin(), titles->end(), catalog::isAdultTitle))
        titles = std::make_shared<const std::vector<catalog::ContentSummary>>(catalog::withoutAdultTitles(*titles));
    m_titles->setItems(titles);
    // Compared before m_area is updated, so a repeated loading or failed state is logged once, but
    // each ready result is logged.
    if (area != m_area || area == DetailArea::Ready)
        qCInfo(lcScreens, "actor %s shows: %s (%d titles)", qPrintable(m_slug),
               QMetaEnum::fromType<DetailArea>().valueToKey(int(area)), m_titles->count());
    m_area = area;
    Q_EMIT profileChanged();
}

void ActorController::invalidateLookup() { m_scope->invalidate(catalog::actorProvider(*m_key)); }

double ActorController::aspectOf(int row) const {
    return row >= 0 && row < m_titles->count() ? filmographyAspect(m_titles->at(row).kind) : 16.0 / 9;
}

// A row out of range gives an empty slug without a notice; a title whose slug is missing or empty
// also sends the notice.
QString ActorController::open(int row) {
    if (row < 0 || row >= m_titles->count())
        return {};
    const auto &title = m_titles->at(row);
    const QString slug = title.slug.value_or(QString());
    qCInfo(lcScreens, "actor %s: title %s%s", qPrintable(m_slug), qPrintable(title.title),
           slug.isEmpty() ? " (unavailable)" : "");
    if (slug.isEmpty())
        Q_EMIT notice(tr("Content is unavailable."), kNoticeMs);
    return slug;
}

} // namespace kivo::screens
