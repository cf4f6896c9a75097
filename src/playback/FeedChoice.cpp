/*
 * Lists the feeds of a live event as rows and turns a picked row back into a request to play.
 * watch() follows the event's lookup in the scope, and rebuild() runs at once and on each change
 * to replace the rows and the loading and error state. A row's number is also the feed's index in
 * the request, so rows must keep the order of the event's links.
 */
#include "playback/FeedChoice.h"

#include "catalog/CatalogProviders.h"
#include "core/EngineScope.h"
#include "core/Log.h"
#include "playback/Log.h"

#include <QCoreApplication>
#include <QQmlEngine>

namespace kivo::playback {

std::vector<FeedOption> feedOptions(const catalog::LiveEvent &event) {
    std::vector<FeedOption> options;
    if (event.streamingLinks.empty()) {
        // An event with neither links nor a stream URL yields no options at all.
        const QString url = event.streamUrl.value_or(QString());
        if (!url.isEmpty())
            options.push_back({QCoreApplication::translate("FeedChooser", "Default Stream"), url});
        return options;
    }
    for (const catalog::StreamingLink &link : event.streamingLinks) {
        // "Server 1" with resolution "1080p" becomes "Server 1 • 1080p"; without a resolution the
        // name stands alone. No link is skipped, or later rows would point at the wrong feed.
        QString title = link.serverName;
        if (link.resolution && !link.resolution->isEmpty())
            title += QStringLiteral(" • ") + *link.resolution;
        options.push_back({title, link.linkType.toUpper()});
    }
    return options;
}

FeedChooserModel::FeedChooserModel(QObject *parent) : QAbstractListModel(parent) {}

FeedChooserModel::FeedChooserModel(core::Scope *scope, QObject *parent) : QAbstractListModel(parent), m_scope(scope) {}

void FeedChooserModel::componentComplete() {
    // A scope given to the constructor wins over the engine's. An event set before a scope was
    // known could not be watched, hence the watch() below.
    if (!m_scope)
        m_scope = core::engineScope(qmlEngine(this));
    if (!m_scope)
        qCWarning(lcPlayback) << "A feed chooser was created without a scope on its QML engine";
    watch();
}

void FeedChooserModel::setEvent(const LiveRequest &event) {
    if (m_event == event)
        return;
    m_event = event;
    Q_EMIT eventChanged();
    watch();
}

void FeedChooserModel::watch() {
    // The former event's watch is let go first, so that it no longer drives rebuild() for the new
    // one.
    m_lookup = {};
    // Without an event rebuild() is not reached, so the old rows are removed here.
    if (!m_event.event && !m_options.empty()) {
        beginRemoveRows({}, 0, int(m_options.size()) - 1);
        m_options.clear();
        endRemoveRows();
    }
    if (!m_scope || !m_event.event)
        return;
    m_lookup = m_scope->watch(catalog::liveEventProvider(m_event.eventId()), [this] { rebuild(); });
    rebuild();
}

void FeedChooserModel::rebuild() {
    const auto lookup = m_scope->read(catalog::liveEventProvider(m_event.eventId()));
    m_loading = lookup.isLoading();
    m_errorMessage = lookup.hasError() ? lookup.errorMessage() : QString();
    // The event from the request stands in until the lookup delivers a fuller one, and stays if it
    // fails or finds nothing.
    m_shown = m_event.event;
    if (lookup.hasValue() && lookup.value() && *lookup.value())
        m_shown = *lookup.value();
    // Rows appear only once the lookup has settled without an error, even if the request's event
    // already carries links.
    auto options = m_loading || lookup.hasError() || !m_shown ? std::vector<FeedOption>() : feedOptions(*m_shown);
    // Equal options leave the rows alone, so a view is not reset by a lookup that changed nothing.
    if (options != m_options) {
        // Feeds of another moment: the old rows go, the new ones come.
        if (!m_options.empty()) {
            // The last row is inclusive: three options are rows 0 to 2. An empty list must skip
            // this, as its last row would be -1.
            beginRemoveRows({}, 0, int(m_options.size()) - 1);
            m_options.clear();
            endRemoveRows();
        }
        if (!options.empty()) {
            beginInsertRows({}, 0, int(options.size()) - 1);
            m_options = std::move(options);
            endInsertRows();
        }
    }
    if (m_loading)
        qCInfo(lcPlayback).noquote() << "feeds: loading" << m_event.eventId();
    else if (lookup.hasError())
        qCWarning(lcPlayback).noquote() << "feeds: failed:" << core::loggable(m_errorMessage);
    else
        qCInfo(lcPlayback).noquote() << "feeds:" << m_options.size() << "for" << title();
    // Sent even when the rows are unchanged, because the loading state, the error or the shown
    // event may differ.
    Q_EMIT viewChanged();
}

int FeedChooserModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : int(m_options.size()); }

QVariant FeedChooserModel::data(const QModelIndex &index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid))
        return {};
    const FeedOption &option = m_options[std::size_t(index.row())];
    switch (role) {
    case TitleRole:
        return option.title;
    case DetailRole:
        return option.detail;
    default:
        return {};
    }
}

QHash<int, QByteArray> FeedChooserModel::roleNames() const { return {{TitleRole, "title"}, {DetailRole, "detail"}}; }

LiveRequest FeedChooserModel::choiceFor(int row) const {
    // With two rows, 0 and 1 give a request, while -1 and 2 give an empty one.
    if (row < 0 || row >= rowCount() || !m_shown)
        return {};
    return LiveRequest(m_shown, row);
}

} // namespace kivo::playback
