#pragma once

// Choosing the feed of a live event: the event's current feeds from the
// single-event lookup (the caller's record when the lookup finds nothing),
// one option per link, "Default Stream" for an event with only a stream URL,
// and nothing to choose for an event with neither. Feeds are never locked by
// plan. The choice is a LiveRequest: the event shown and the feed's index.

#include "catalog/model/ContentRecords.h"
#include "core/Scope.h"
#include "playback/LiveRequest.h"

#include <QAbstractListModel>
#include <QQmlParserStatus>
#include <QtQml/qqmlregistration.h>

#include <vector>

namespace kivo::playback {

struct FeedOption {
    QString title;  // server name, " • " and the resolution when there is one
    QString detail; // the link type in upper case; the stream URL for the default stream
    bool operator==(const FeedOption &) const = default;
};

// The options of an event, in link order; empty when there is nothing to
// play.
std::vector<FeedOption> feedOptions(const catalog::LiveEvent &event);

class FeedChooserModel : public QAbstractListModel, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT
    // The event as the caller knows it (at least its id).
    Q_PROPERTY(kivo::playback::LiveRequest event READ event WRITE setEvent NOTIFY eventChanged)
    Q_PROPERTY(bool loading READ loading NOTIFY viewChanged)
    // The lookup's failure, for the error view; empty otherwise.
    Q_PROPERTY(QString errorMessage READ errorMessage NOTIFY viewChanged)
    Q_PROPERTY(QString title READ title NOTIFY viewChanged)
    Q_PROPERTY(int count READ rowCountProperty NOTIFY viewChanged)

public:
    enum Role { TitleRole = Qt::UserRole + 1, DetailRole };

    explicit FeedChooserModel(QObject *parent = nullptr);
    // For tests: the scope to watch in.
    FeedChooserModel(core::Scope *scope, QObject *parent = nullptr);

    void classBegin() override {}
    void componentComplete() override;

    LiveRequest event() const { return m_event; }
    void setEvent(const LiveRequest &event);
    bool loading() const { return m_loading; }
    QString errorMessage() const { return m_errorMessage; }
    QString title() const { return m_shown ? m_shown->title : QString(); }

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // Lets the event go (the lookup is no longer watched).
    Q_INVOKABLE void clear() { setEvent(LiveRequest()); }
    // The choice for an option: the event shown and the option's index.
    Q_INVOKABLE kivo::playback::LiveRequest choiceFor(int row) const;

Q_SIGNALS:
    void eventChanged();
    void viewChanged();

private:
    int rowCountProperty() const { return rowCount(); }
    void watch();
    void rebuild();

    core::Scope *m_scope = nullptr;
    LiveRequest m_event;
    std::shared_ptr<const catalog::LiveEvent> m_shown;
    std::vector<FeedOption> m_options;
    bool m_loading = true;
    QString m_errorMessage;
    core::Subscription m_lookup;
};

} // namespace kivo::playback
