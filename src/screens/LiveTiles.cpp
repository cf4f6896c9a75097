/*
 * Derives a tile's picture, badge, time label and spoken name from a live event, and offers the
 * events to QML as a list model. The functions keep no state; LiveTileItem calls them when a
 * property is read, so nothing derived is stored.
 */
#include "screens/LiveTiles.h"

#include "ui/Icons.h"

#include <QCoreApplication>

namespace kivo::screens {
namespace {

bool present(const std::optional<QString> &text) { return text && !text->isEmpty(); }

QString tr(const char *text) { return QCoreApplication::translate("LiveEventTile", text); }

} // namespace

QString liveTileImage(const catalog::LiveEvent &event) {
    // An empty address counts as missing: with an empty logo and a home team logo, the home team's
    // is returned.
    for (const auto *picture : {&event.logoUrl, &event.homeTeamLogo, &event.awayTeamLogo})
        if (present(*picture))
            return **picture;
    return {};
}

catalog::CardBadge liveTileBadge(const catalog::LiveEvent &event) {
    if (event.isPremium)
        return {tr("Premium Feed"), catalog::badge::Tone::Accent};
    return {tr("Live Stream"), catalog::badge::Tone::Neutral};
}

QString liveTileBadgeGlyph(const catalog::LiveEvent &event) {
    return event.isPremium ? ui::Icons::premium() : ui::Icons::stream();
}

bool liveTileHasTime(const catalog::LiveEvent &event) { return event.matchTime && event.matchTime->isValid(); }

QString liveTileTime(const catalog::LiveEvent &event, const QLocale &locale) {
    if (!liveTileHasTime(event))
        return tr("LIVE");
    // A match time of 18:30 UTC reads 08:30 PM on a device two hours ahead of UTC.
    return locale.toString(event.matchTime->toLocalTime(), QStringLiteral("MMM d \u00B7 hh:mm AP"));
}

QString liveTileAccessibleName(const catalog::LiveEvent &event, const QLocale &locale) {
    QStringList parts{event.title, liveTileBadge(event).text};
    if (liveTileHasTime(event))
        parts << liveTileTime(event, locale);
    parts << event.leagueTitle.value_or(QString());
    // Drops empty parts so no stray comma is read out: "Final" without time or league gives
    // "Final, Live Stream".
    parts.removeAll(QString());
    return parts.join(QStringLiteral(", "));
}

LiveTileItem::LiveTileItem() : m_event(std::make_shared<const catalog::LiveEvent>()) {}

// A null event is replaced by a blank one, since the accessors dereference m_event unchecked.
LiveTileItem::LiveTileItem(std::shared_ptr<const catalog::LiveEvent> event)
    : m_event(event ? std::move(event) : std::make_shared<const catalog::LiveEvent>()) {}

// The tile role's pointer shares ownership of the whole list, not of one event, so the record
// passed in must be an element of items().
LiveTileListModel::LiveTileListModel(QObject *parent)
    : RecordListModel<catalog::LiveEvent>(
          {
              {"eventId", [](const catalog::LiveEvent &e) { return QVariant(e.id); }},
              {"title", [](const catalog::LiveEvent &e) { return QVariant(e.title); }},
              {"tile",
               [this](const catalog::LiveEvent &e) {
                   // The row's event, kept alive by the list it came from.
                   return QVariant::fromValue(LiveTileItem(std::shared_ptr<const catalog::LiveEvent>(items(), &e)));
               }},
          },
          [](const catalog::LiveEvent &a, const catalog::LiveEvent &b) { return a.id == b.id; }, parent) {}

} // namespace kivo::screens
