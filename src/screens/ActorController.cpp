#include "screens/ActorController.h"
#include "core/Log.h"

#include "account/AccountProviders.h"
#include "catalog/services/HomeService.h"
#include "catalog/services/ServiceSupport.h"
#include "core/EngineScope.h"
#include "screens/Log.h"

#include <QMetaEnum>
#include <QQmlEngine>
#include <QtQml/qqml.h>

namespace kivo::screens {

double filmographyAspect(catalog::MediaKind kind) { return kind == catalog::MediaKind::Series ? 2.0 / 3 : 16.0 / 9; }

ActorController::ActorController(QObject *parent)
    : QObject(parent), m_titles(new catalog::ContentSummaryListModel(this)) {}

ActorController::ActorController(core::Scope *scope, QString slug, bool adult, QString name, QObject *parent)
    : ActorController(parent) {
    m_slug = std::move(slug);
    m_adult = adult;
    m_name = std::move(name);
    m_scope = scope;
    start();
}

ActorController::~ActorController() = default;

void ActorController::componentComplete() {
    if (m_scope)
        return;
    m_scope = core::engineScope(qmlEngine(this));
    if (!m_scope) {
        qCWarning(lcScreens, "An actor page was created without a scope on its QML engine");
        m_area = DetailArea::Failed;
        m_error = catalog::genericFailureText();
        Q_EMIT profileChanged();
        return;
    }
    start();
}

void ActorController::setActorSlug(const QString &slug) {
    if (m_scope || slug == m_slug)
        return;
    m_slug = slug;
    Q_EMIT argumentsChanged();
}

void ActorController::setAdult(bool adult) {
    if (m_scope || adult == m_adult)
        return;
    m_adult = adult;
    Q_EMIT argumentsChanged();
}

void ActorController::setName(const QString &name) {
    if (m_scope || name == m_name)
        return;
    m_name = name;
    Q_EMIT argumentsChanged();
}

void ActorController::start() {
    qCInfo(lcScreens, "page: actor %s%s", qPrintable(m_slug), m_adult ? " (adult)" : "");
    m_key.emplace(m_slug, m_adult);
    m_watch = m_scope->watch(catalog::actorProvider(*m_key), [this] { rebuild(); });
    m_adultWatch = m_scope->watch(account::adultModeProvider, [this] { rebuild(); });
    rebuild();
}

QString ActorController::shownName() const { return m_profile ? m_profile->name : m_name; }
QString ActorController::photoUrl() const { return m_profile ? m_profile->profileUrl.value_or(QString()) : QString(); }
QString ActorController::bio() const { return m_profile ? m_profile->bio.value_or(QString()) : QString(); }

void ActorController::rebuild() {
    const auto value = m_scope->read(catalog::actorProvider(*m_key));
    DetailArea area = DetailArea::Loading;
    m_error.clear();
    m_profile.reset();
    if (value.hasError() && isNotFound(value.exception())) {
        area = DetailArea::NotFound;
    } else if (value.hasError()) {
        area = DetailArea::Failed;
        m_error = catalog::failureMessage(value.exception(), catalog::genericFailureText());
        qCWarning(lcScreens, "actor %s failed: %s", qPrintable(m_slug),
                  qPrintable(core::loggable(value.errorMessage())));
    } else if (value.hasValue()) {
        m_profile = *value.value();
        area = m_profile ? DetailArea::Ready : DetailArea::NotFound;
    }
    catalog::SummaryList titles =
        m_profile ? std::shared_ptr<const std::vector<catalog::ContentSummary>>(m_profile, &m_profile->filmography)
                  : catalog::emptySummaryList();
    // An actor's adult titles show only on the adult actor page or while
    // adult content may show, as everywhere else.
    const bool adultShown = m_adult || account::adultAllowed(*m_scope->read(account::adultModeProvider)->state());
    if (!adultShown && std::any_of(titles->begin(), titles->end(), catalog::isAdultTitle))
        titles = std::make_shared<const std::vector<catalog::ContentSummary>>(catalog::withoutAdultTitles(*titles));
    m_titles->setItems(titles);
    if (area != m_area || area == DetailArea::Ready)
        qCInfo(lcScreens, "actor %s shows: %s (%d titles)", qPrintable(m_slug),
               QMetaEnum::fromType<DetailArea>().valueToKey(int(area)), m_titles->count());
    m_area = area;
    Q_EMIT profileChanged();
}

void ActorController::retry() {
    if (m_scope && m_area == DetailArea::Failed) {
        qCInfo(lcScreens, "actor %s: retry", qPrintable(m_slug));
        m_scope->invalidate(catalog::actorProvider(*m_key));
    }
}

double ActorController::aspectOf(int row) const {
    return row >= 0 && row < m_titles->count() ? filmographyAspect(m_titles->at(row).kind) : 16.0 / 9;
}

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
