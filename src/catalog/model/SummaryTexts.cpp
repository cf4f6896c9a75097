/*
 * Derives the texts, badges and image of a card from a ContentSummary without changing it. Posters
 * and live items have their own functions, and the accessible name is put together from the same
 * badge and time functions, so what is spoken follows what is shown. Joined texts leave out empty
 * parts, so no stray separator appears.
 */
#include "catalog/model/SummaryTexts.h"

#include <QCoreApplication>
#include <QLocale>

namespace kivo::catalog {
namespace {

const QString separator = QStringLiteral(" \u2022 ");

bool present(const std::optional<QString> &text) { return text && !text->isEmpty(); }

// Translations are looked up by this context together with the source text, so changing either one
// loses the existing translation.
QString tr(const char *text) { return QCoreApplication::translate("ContentCard", text); }

} // namespace

std::vector<CardBadge> posterBadges(const ContentSummary &summary) {
    std::vector<CardBadge> badges;
    if (summary.isPremium)
        badges.push_back({tr("Premium"), badge::Tone::Accent});
    if (summary.isAdult)
        badges.push_back({tr("18+"), badge::Tone::Danger});
    if (present(summary.resolution))
        badges.push_back({*summary.resolution, badge::Tone::Neutral});
    return badges;
}

QString posterMetaLine(const ContentSummary &summary) {
    QStringList parts;
    if (present(summary.year))
        parts << *summary.year;
    if (present(summary.rating))
        parts << QStringLiteral("\u2B50 ") + *summary.rating;
    // Year "2020" alone gives "2020"; with rating "8.1" the line is "2020 • ⭐ 8.1".
    return parts.join(separator);
}

QString liveImageUrl(const ContentSummary &summary) {
    if (present(summary.wideImageUrl))
        return *summary.wideImageUrl;
    return summary.posterUrl.value_or(QString());
}

CardBadge liveBadge(const ContentSummary &summary) {
    if (summary.isPremium)
        return {tr("Premium Feed"), badge::Tone::Accent};
    return {tr("Live"), badge::Tone::Neutral};
}

bool hasLiveTime(const ContentSummary &summary) {
    // The order guards each dereference, and liveTimeLabel relies on this test before it reads the
    // time.
    return summary.match && summary.match->matchTime && summary.match->matchTime->isValid();
}

QString liveTimeLabel(const ContentSummary &summary) {
    if (!hasLiveTime(summary))
        return tr("LIVE");
    return QLocale().toString(summary.match->matchTime->toLocalTime(), QStringLiteral("MMM d \u2022 hh:mm AP"));
}

QString liveTeamLine(const ContentSummary &summary) {
    if (!summary.match)
        return {};
    QStringList teams;
    if (present(summary.match->homeTeamTitle))
        teams << *summary.match->homeTeamTitle;
    if (present(summary.match->awayTeamTitle))
        teams << *summary.match->awayTeamTitle;
    return teams.join(separator);
}

QString cardAccessibleName(const ContentSummary &summary) {
    QStringList parts{summary.title};
    if (summary.kind == MediaKind::Live) {
        parts << liveBadge(summary).text;
        if (hasLiveTime(summary))
            parts << liveTimeLabel(summary);
        if (summary.match)
            parts << summary.match->homeTeamTitle.value_or(QString())
                  << summary.match->awayTeamTitle.value_or(QString());
    } else {
        // May add an empty part, as the team titles above may; the sweep before the join removes
        // it.
        parts << summary.year.value_or(QString());
        if (present(summary.rating))
            parts << tr("Rated %1").arg(*summary.rating);
        for (const CardBadge &badge : posterBadges(summary))
            parts << badge.text;
    }
    // A null QString equals an empty one, so both kinds of blank go. "Dune" without a year, rated
    // "8.1" and premium, gives "Dune, Rated 8.1, Premium".
    parts.removeAll(QString());
    return parts.join(QStringLiteral(", "));
}

} // namespace kivo::catalog
