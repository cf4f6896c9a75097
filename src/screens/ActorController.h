#pragma once

// The page of one actor: what fills it (progress, failure, "not available",
// the profile), the profile's texts and the filmography as a list model (its
// adult titles only on the adult actor page or while adult content may
// show), and what choosing a title opens.

#include "catalog/CatalogProviders.h"
#include "catalog/state/ContentSummaryListModel.h"
#include "core/Scope.h"
#include "screens/RecordPage.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace kivo::screens {

// A filmography card: 2:3 for a series, 16:9 for every other kind.
double filmographyAspect(catalog::MediaKind kind);

// The base is named in full: QML tooling finds it by the name written here.
class ActorController : public kivo::screens::RecordPage {
    Q_OBJECT
    QML_ELEMENT
    // Given by the opener, before the page completes.
    Q_PROPERTY(QString actorSlug READ actorSlug WRITE setActorSlug NOTIFY argumentsChanged)
    Q_PROPERTY(bool adult READ adult WRITE setAdult NOTIFY argumentsChanged)
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY argumentsChanged)

    Q_PROPERTY(kivo::screens::DetailAreas::Area area READ area NOTIFY profileChanged)
    Q_PROPERTY(QString errorMessage READ errorMessage NOTIFY profileChanged)
    Q_PROPERTY(QString shownName READ shownName NOTIFY profileChanged)
    Q_PROPERTY(QString photoUrl READ photoUrl NOTIFY profileChanged)
    Q_PROPERTY(QString bio READ bio NOTIFY profileChanged)
    Q_PROPERTY(int titleCount READ titleCount NOTIFY profileChanged)
    Q_PROPERTY(QAbstractItemModel *filmography READ filmography CONSTANT)

public:
    explicit ActorController(QObject *parent = nullptr);
    // Over a given scope (tests), loading at once.
    ActorController(core::Scope *scope, QString slug, bool adult, QString name, QObject *parent = nullptr);
    ~ActorController() override;

    QString actorSlug() const { return m_slug; }
    void setActorSlug(const QString &slug);
    bool adult() const { return m_adult; }
    void setAdult(bool adult);
    QString name() const { return m_name; }
    void setName(const QString &name);

    QString shownName() const;
    QString photoUrl() const;
    QString bio() const;
    int titleCount() const { return m_titles->count(); }
    QAbstractItemModel *filmography() const { return m_titles; }
    catalog::ContentSummaryListModel *titles() const { return m_titles; }

    // The card's shape (width over height).
    Q_INVOKABLE double aspectOf(int row) const;
    // The slug of the title's detail page; empty when it has none, and then
    // notice() says "Content is unavailable.".
    Q_INVOKABLE QString open(int row);

Q_SIGNALS:
    void profileChanged();
    void notice(const QString &text, int durationMs);

private:
    void start() override;
    void invalidateLookup() override;
    void notifyFilled() override { Q_EMIT profileChanged(); }
    void rebuild();

    bool m_adult = false;
    QString m_name;
    std::optional<catalog::ActorKey> m_key; // made once: this page's lookup
    catalog::ActorValue m_profile;
    catalog::ContentSummaryListModel *m_titles;
    core::Subscription m_watch;
    core::Subscription m_adultWatch;
};

} // namespace kivo::screens
