#pragma once

// What a card shows of a title, decided here so screens only lay it out.

#include "catalog/model/ContentRecords.h"

#include <QMetaObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <vector>

namespace kivo::catalog {

namespace badge {
Q_NAMESPACE
QML_NAMED_ELEMENT(BadgeTone)
// The background of a badge: neutral (faint white), the accent, or red.
enum class Tone { Neutral, Accent, Danger };
Q_ENUM_NS(Tone)
} // namespace badge

struct CardBadge {
    QString text;
    badge::Tone tone = badge::Tone::Neutral;
    bool operator==(const CardBadge &) const = default;
};

// The badges of a poster, in order: "Premium" (accent) for a premium title,
// "18+" (red) for an adult one, then the resolution when it is not empty.
std::vector<CardBadge> posterBadges(const ContentSummary &summary);

// The line under a poster's title: the year when not empty, then "⭐ " and
// the rating when not empty, joined by " • "; empty when neither is there.
QString posterMetaLine(const ContentSummary &summary);

// The image of a live card: the wide image, else the poster; empty if none.
QString liveImageUrl(const ContentSummary &summary);

// The badge of a live card: "Premium Feed" (accent) or "Live" (neutral).
CardBadge liveBadge(const ContentSummary &summary);

// When the live item has a match time: that time in local time as
// "MMM d • hh:mm AP" in the default locale. Otherwise "LIVE".
QString liveTimeLabel(const ContentSummary &summary);
bool hasLiveTime(const ContentSummary &summary);

// The home and away team titles, each only when present and not empty,
// joined by " • "; empty when neither is there.
QString liveTeamLine(const ContentSummary &summary);

// What a screen reader says of a card, the parts joined by ", ", each only
// when not empty. A poster: the title, the year, "Rated " and the rating,
// then its badges in order ("Premium", "18+", the resolution). A live
// item: the title, its badge ("Live" or "Premium Feed"), the match time
// when it has one, then the home and away teams.
QString cardAccessibleName(const ContentSummary &summary);

} // namespace kivo::catalog
