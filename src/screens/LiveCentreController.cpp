/*
 * Turns the state of the live listing into what the live centre page shows. Watching starts once
 * there is a scope, either in the constructor or in componentComplete. From then on rebuild reads
 * the whole listing again, fills both tile models and emits viewChanged. The models and eventAt
 * work on the same lineup, so a tile's row is also its index there.
 */
#include "screens/LiveCentreController.h"
#include "core/Log.h"

#include "catalog/services/ServiceSupport.h"
#include "screens/Log.h"
#include "screens/PageScope.h"

#include <QMetaEnum>

namespace kivo::screens {

QString liveCentreDateLine(const QDateTime &at, const QLocale &locale) {
    // AP in the pattern makes hh a 12-hour clock: 5 March 2024 at 14:05 reads "Tuesday, Mar 5 ·
    // 02:05 PM" in an English locale.
    return locale.toString(at, QStringLiteral("dddd, MMM d")) + QStringLiteral(" · ") +
           locale.toString(at, QStringLiteral("hh:mm AP"));
}

QString liveListingFailure(const core::AsyncValue<catalog::LiveLineupValue> &listing) {
    const QString fallback = LiveCentreController::tr("Unable to load live streams. Please try again.");
    if (!listing.exception())
        return fallback;
    return catalog::failureMessage(listing.exception(), fallback);
}

LiveCentreController::LiveCentreController(QObject *parent) : LiveCentreController(nullptr, parent) {}

LiveCentreController::LiveCentreController(core::Scope *scope, QObject *parent)
    : QObject(parent), m_scope(scope), m_dateLine(liveCentreDateLine(QDateTime::currentDateTime())),
      m_matches(new LiveTileListModel(this)), m_channels(new LiveTileListModel(this)) {
    if (m_scope)
        watch();
}

LiveCentreController::~LiveCentreController() = default;

void LiveCentreController::componentComplete() {
    if (adoptEngineScope(this, m_scope, "live centre"))
        watch();
}

void LiveCentreController::watch() {
    qCInfo(lcScreens) << "page: live centre";
    m_listing = m_scope->watch(catalog::liveEventsProvider, [this] { rebuild(); });
    // Reads the present state right away, so the view does not wait for the next change.
    rebuild();
}

void LiveCentreController::rebuild() {
    const auto listing = m_scope->read(catalog::liveEventsProvider);
    // Starts from the area on screen, because a refresh over a lineup must leave it as it is,
    // Empty included.
    LiveCentreArea area = m_area;
    if (listing.isLoading()) {
        // A refresh keeps the list on screen until the new one is there.
        m_refreshing = m_lineup != nullptr;
        if (!m_refreshing)
            area = LiveCentreArea::Loading;
    } else if (listing.hasError()) {
        m_refreshing = false;
        // With no lineup left, a retry shows Loading instead of counting as a refresh, and eventAt
        // returns an empty request.
        m_lineup.reset();
        m_errorMessage = liveListingFailure(listing);
        m_matches->setItems(std::make_shared<const std::vector<catalog::LiveEvent>>());
        m_channels->setItems(std::make_shared<const std::vector<catalog::LiveEvent>>());
        area = LiveCentreArea::Failed;
        qCWarning(lcScreens).noquote() << "live centre: the listing failed:" << core::loggable(m_errorMessage);
    } else {
        m_refreshing = false;
        m_errorMessage.clear();
        // A missing or null value becomes an empty lineup, so m_lineup is never null below and the
        // page shows Empty.
        m_lineup =
            listing.value() && *listing.value() ? *listing.value() : std::make_shared<const catalog::LiveLineup>();
        // The rows share the lineup's lists.
        m_matches->setItems(LiveTileListModel::List(m_lineup, &m_lineup->matches));
        m_channels->setItems(LiveTileListModel::List(m_lineup, &m_lineup->channels));
        area = m_lineup->matches.empty() && m_lineup->channels.empty() ? LiveCentreArea::Empty : LiveCentreArea::List;
        qCInfo(lcScreens, "live centre: %d matches, %d channels", int(m_lineup->matches.size()),
               int(m_lineup->channels.size()));
        for (const auto *events : {&m_lineup->matches, &m_lineup->channels})
            for (const catalog::LiveEvent &event : *events)
                qCDebug(lcScreens, "live centre event: %s", qPrintable(event.title));
    }
    // m_area already starts as Loading, so without m_shownOnce a first Loading would go unlogged.
    if (area != m_area || !m_shownOnce)
        qCInfo(lcScreens, "live centre shows: %s", QMetaEnum::fromType<LiveCentreArea>().valueToKey(int(area)));
    m_shownOnce = true;
    m_area = area;
    Q_EMIT viewChanged();
}

// The returned task is dropped on purpose: a QCoro task starts at once and runs on without its
// holder.
void LiveCentreController::refresh() { refreshAsync(); }

QCoro::Task<> LiveCentreController::refreshAsync() {
    if (!m_scope)
        co_return;
    qCInfo(lcScreens) << "live centre: refresh";
    const QPointer<core::Scope> scope(m_scope);
    co_await catalog::refreshLive(*scope);
}

playback::LiveRequest LiveCentreController::eventAt(bool channel, int row) const {
    if (!m_lineup)
        return {};
    const auto &events = channel ? m_lineup->channels : m_lineup->matches;
    if (row < 0 || row >= int(events.size()))
        return {};
    qCInfo(lcScreens, "live centre: open %s", qPrintable(events[std::size_t(row)].title));
    // The request gets its own copy of the event, so it neither depends on the lineup nor keeps it
    // alive.
    return playback::LiveRequest(std::make_shared<const catalog::LiveEvent>(events[std::size_t(row)]), 0);
}

} // namespace kivo::screens
