#pragma once

// The tiles of the live centre: what each shows of a live event (picture,
// feed badge, time label, title and league), decided here so the tile only
// lays it out, and the list model of a section's tiles.

#include "catalog/model/ContentRecords.h"
#include "catalog/state/ContentSummaryItem.h"
#include "catalog/state/RecordListModel.h"

#include <QLocale>
#include <QMetaObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <memory>

namespace kivo::screens {

// The tile's picture: the event's logo, else the home team's, else the away
// team's; empty when none is there (the tile then shows its placeholder).
QString liveTileImage(const catalog::LiveEvent &event);
// The feed badge: "Premium Feed" (accent) for a premium event, else
// "Live Stream" (neutral).
catalog::CardBadge liveTileBadge(const catalog::LiveEvent &event);
// The badge's icon: the premium glyph or the stream glyph.
QString liveTileBadgeGlyph(const catalog::LiveEvent &event);
// With a match time: that time in local time as "MMM d · hh:mm AP" in the
// locale; without one: "LIVE".
QString liveTileTime(const catalog::LiveEvent &event, const QLocale &locale = QLocale());
bool liveTileHasTime(const catalog::LiveEvent &event);
// What a screen reader says of the tile: the title, the feed badge, the time
// when there is one, and the league when not empty, joined by ", ".
QString liveTileAccessibleName(const catalog::LiveEvent &event, const QLocale &locale = QLocale());

// One tile as QML sees it. It shares the event it was made from.
class LiveTileItem {
    Q_GADGET
    QML_VALUE_TYPE(liveTile)
    Q_PROPERTY(QString eventId READ eventId CONSTANT)
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString leagueTitle READ leagueTitle CONSTANT)
    Q_PROPERTY(QString imageUrl READ imageUrl CONSTANT)
    Q_PROPERTY(kivo::catalog::CardBadgeValue badge READ badge CONSTANT)
    Q_PROPERTY(QString badgeGlyph READ badgeGlyph CONSTANT)
    Q_PROPERTY(QString timeLabel READ timeLabel CONSTANT)
    Q_PROPERTY(bool hasTime READ hasTime CONSTANT)
    Q_PROPERTY(QString accessibleName READ accessibleName CONSTANT)
public:
    LiveTileItem();
    explicit LiveTileItem(std::shared_ptr<const catalog::LiveEvent> event);

    QString eventId() const { return m_event->id; }
    QString title() const { return m_event->title; }
    QString leagueTitle() const { return m_event->leagueTitle.value_or(QString()); }
    QString imageUrl() const { return liveTileImage(*m_event); }
    catalog::CardBadgeValue badge() const { return catalog::CardBadgeValue(liveTileBadge(*m_event)); }
    QString badgeGlyph() const { return liveTileBadgeGlyph(*m_event); }
    QString timeLabel() const { return liveTileTime(*m_event); }
    bool hasTime() const { return liveTileHasTime(*m_event); }
    QString accessibleName() const { return liveTileAccessibleName(*m_event); }

    bool operator==(const LiveTileItem &other) const { return m_event == other.m_event || *m_event == *other.m_event; }

private:
    std::shared_ptr<const catalog::LiveEvent> m_event;
};

// The tiles of one section, in the service's order. Roles: eventId, title and
// tile (a LiveTileItem). Two entries are the same event when their ids agree.
class LiveTileListModel final : public catalog::RecordListModel<catalog::LiveEvent> {
public:
    explicit LiveTileListModel(QObject *parent = nullptr);
};

} // namespace kivo::screens
