/*
 * Wraps catalogue records as value types that QML can read. ContentSummaryItem holds a shared,
 * constant record and answers each property from it, either directly or through the text functions
 * of SummaryTexts.h, so no text is stored here. CardBadgeValue does the same for a single badge,
 * which it holds by value.
 */
#pragma once

#include "catalog/model/ContentRecords.h"
#include "catalog/model/SummaryTexts.h"

#include <QMetaObject>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <memory>

namespace kivo::catalog {

// One badge as QML sees it (BadgeChip's text and tone).
class CardBadgeValue {
    // A gadget is copied by value and has no signals, hence the CONSTANT properties.
    Q_GADGET
    QML_VALUE_TYPE(cardBadge)
    Q_PROPERTY(QString text READ text CONSTANT)
    Q_PROPERTY(kivo::catalog::badge::Tone tone READ tone CONSTANT)
public:
    CardBadgeValue() = default;
    explicit CardBadgeValue(CardBadge badge) : m_badge(std::move(badge)) {}
    QString text() const { return m_badge.text; }
    badge::Tone tone() const { return m_badge.tone; }
    bool operator==(const CardBadgeValue &) const = default;

private:
    CardBadge m_badge;
};

// A title as QML sees it: the record's fields and the texts its card shows
// (SummaryTexts.h). It shares the record it was made from; a default one is
// an empty "unknown" title. ContentSummaryListModel hands one out per row as
// the role "summary".
class ContentSummaryItem {
    // Nothing tells QML of a change: a changed record needs a new item.
    Q_GADGET
    QML_VALUE_TYPE(contentSummary)
    Q_PROPERTY(QString id READ id CONSTANT)
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString kindName READ kindName CONSTANT)
    Q_PROPERTY(bool isLive READ isLive CONSTANT)
    Q_PROPERTY(QString slug READ slug CONSTANT)
    Q_PROPERTY(QString posterUrl READ posterUrl CONSTANT)
    Q_PROPERTY(bool isPremium READ isPremium CONSTANT)
    Q_PROPERTY(bool isAdult READ isAdult CONSTANT)
    Q_PROPERTY(QString metaLine READ metaLine CONSTANT)
    Q_PROPERTY(QVariantList badges READ badges CONSTANT)
    Q_PROPERTY(QString liveImageUrl READ liveImageUrl CONSTANT)
    Q_PROPERTY(kivo::catalog::CardBadgeValue liveBadge READ liveBadge CONSTANT)
    Q_PROPERTY(QString timeLabel READ timeLabel CONSTANT)
    Q_PROPERTY(bool hasTime READ hasTime CONSTANT)
    Q_PROPERTY(QString teamLine READ teamLine CONSTANT)
    Q_PROPERTY(QString accessibleName READ accessibleName CONSTANT)
public:
    ContentSummaryItem();
    // Shares the given record without copying it. The pointer must not be null, since the
    // accessors dereference it unchecked.
    explicit ContentSummaryItem(std::shared_ptr<const ContentSummary> summary);
    explicit ContentSummaryItem(ContentSummary summary);

    // The reference lasts only as long as some owner still shares the record.
    const ContentSummary &summary() const { return *m_summary; }

    QString id() const { return m_summary->id; }
    QString title() const { return m_summary->title; }
    QString kindName() const;
    bool isLive() const { return m_summary->kind == MediaKind::Live; }
    // An absent slug and an empty one look the same to QML; C++ code can tell them apart through
    // summary().
    QString slug() const { return m_summary->slug.value_or(QString()); }
    QString posterUrl() const { return m_summary->posterUrl.value_or(QString()); }
    bool isPremium() const { return m_summary->isPremium; }
    bool isAdult() const { return m_summary->isAdult; }
    QString metaLine() const { return posterMetaLine(*m_summary); }
    QVariantList badges() const;
    // The namespace must be spelled out, because the member of the same name hides the free
    // function. The same holds for liveBadge.
    QString liveImageUrl() const { return catalog::liveImageUrl(*m_summary); }
    CardBadgeValue liveBadge() const { return CardBadgeValue(catalog::liveBadge(*m_summary)); }
    QString timeLabel() const { return liveTimeLabel(*m_summary); }
    bool hasTime() const { return hasLiveTime(*m_summary); }
    QString teamLine() const { return liveTeamLine(*m_summary); }
    QString accessibleName() const { return cardAccessibleName(*m_summary); }

    // Copies of one item share their record and compare equal by pointer alone; only different
    // records are compared field by field.
    bool operator==(const ContentSummaryItem &other) const {
        return m_summary == other.m_summary || *m_summary == *other.m_summary;
    }

private:
    // Copying an item copies this pointer, not the record. A moved-from item holds null, so it may
    // only be assigned to or destroyed.
    std::shared_ptr<const ContentSummary> m_summary;
};

} // namespace kivo::catalog
