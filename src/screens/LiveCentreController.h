#pragma once

// The live centre page: the live listing as two lists of tiles (matches and
// channels, service order), the header's date line, what fills the page
// (loading, the retry panel, the empty view, or the list) and refresh. The
// page is created from QML and watches the listing in its engine's scope, so
// leaving the page lets the listing go and returning fetches it again.

#include "catalog/CatalogProviders.h"
#include "core/LiveGuard.h"
#include "core/Scope.h"
#include "playback/LiveRequest.h"
#include "screens/LiveTiles.h"

#include <QDateTime>
#include <QLocale>
#include <QObject>
#include <QQmlParserStatus>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <vector>

namespace kivo::screens {

class LiveCentreAreas : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Enumeration only")
public:
    enum class Area { Loading, Failed, Empty, List };
    Q_ENUM(Area)
};
using LiveCentreArea = LiveCentreAreas::Area;

// "EEEE, MMM d · hh:mm a" of the moment, in the locale.
QString liveCentreDateLine(const QDateTime &at, const QLocale &locale = QLocale());
// The listing's failure as the viewer reads it: the service's message, else
// the fixed text.
QString liveListingFailure(const core::AsyncValue<catalog::LiveLineupValue> &listing);

class LiveCentreController : public QObject, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT
    Q_PROPERTY(kivo::screens::LiveCentreAreas::Area area READ area NOTIFY viewChanged)
    Q_PROPERTY(QString errorMessage READ errorMessage NOTIFY viewChanged)
    Q_PROPERTY(bool refreshing READ refreshing NOTIFY viewChanged)
    Q_PROPERTY(QString dateLine READ dateLine CONSTANT)
    Q_PROPERTY(QAbstractItemModel *matches READ matches CONSTANT)
    Q_PROPERTY(QAbstractItemModel *channels READ channels CONSTANT)
    Q_PROPERTY(int matchCount READ matchCount NOTIFY viewChanged)
    Q_PROPERTY(int channelCount READ channelCount NOTIFY viewChanged)

public:
    explicit LiveCentreController(QObject *parent = nullptr);
    // For tests: the scope to watch in.
    explicit LiveCentreController(core::Scope *scope, QObject *parent = nullptr);
    ~LiveCentreController() override;

    void classBegin() override {}
    void componentComplete() override;

    LiveCentreArea area() const { return m_area; }
    QString errorMessage() const { return m_errorMessage; }
    bool refreshing() const { return m_refreshing; }
    QString dateLine() const { return m_dateLine; }
    QAbstractItemModel *matches() const { return m_matches; }
    QAbstractItemModel *channels() const { return m_channels; }
    int matchCount() const { return m_matches->count(); }
    int channelCount() const { return m_channels->count(); }

    // Every refresh control: drops the single events and fetches the
    // listing again.
    Q_INVOKABLE void refresh();
    QCoro::Task<> refreshAsync();
    // The event of a tile (matches when `channel` is false), for the feed
    // chooser; an empty request when there is none.
    Q_INVOKABLE kivo::playback::LiveRequest eventAt(bool channel, int row) const;

Q_SIGNALS:
    void viewChanged();

private:
    void watch();
    void rebuild();

    core::Scope *m_scope = nullptr;
    LiveCentreArea m_area = LiveCentreArea::Loading;
    QString m_errorMessage;
    bool m_refreshing = false;
    QString m_dateLine;
    catalog::LiveLineupValue m_lineup;
    LiveTileListModel *m_matches;
    LiveTileListModel *m_channels;
    core::Subscription m_listing;
    bool m_shownOnce = false;
};

} // namespace kivo::screens
