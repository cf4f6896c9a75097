/*
 * Builds title values around a ContentSummary record that is never null after construction, so the
 * getters can dereference it without a check.
 */
#include "catalog/state/ContentSummaryItem.h"

namespace kivo::catalog {
namespace {

// One empty record, made on first use, serves default items and null pointers alike.
const std::shared_ptr<const ContentSummary> &emptySummary() {
    static const auto empty = std::make_shared<const ContentSummary>();
    return empty;
}

} // namespace

ContentSummaryItem::ContentSummaryItem() : m_summary(emptySummary()) {}

ContentSummaryItem::ContentSummaryItem(std::shared_ptr<const ContentSummary> summary)
    : m_summary(summary ? std::move(summary) : emptySummary()) {}

ContentSummaryItem::ContentSummaryItem(ContentSummary summary)
    : m_summary(std::make_shared<const ContentSummary>(std::move(summary))) {}

QString ContentSummaryItem::kindName() const { return mediaKindName(m_summary->kind); }

QVariantList ContentSummaryItem::badges() const {
    QVariantList list;
    // The list holds each badge as a CardBadgeValue, the type whose text and tone QML can read.
    for (CardBadge &badge : posterBadges(*m_summary))
        list.append(QVariant::fromValue(CardBadgeValue(std::move(badge))));
    return list;
}

} // namespace kivo::catalog
