#pragma once

// What a page pushes the live player with: the event's id, the event as the
// page knew it, and the chosen feed. The feed chooser hands one over:
// Routes.push(livePage, {request: sheet's choice}).

#include "catalog/model/ContentRecords.h"

#include <QMetaType>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <memory>

namespace kivo::playback {

class LiveRequest {
    Q_GADGET
    QML_VALUE_TYPE(liveRequest)
    Q_PROPERTY(QString eventId READ eventId CONSTANT)
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(int feedIndex READ feedIndex CONSTANT)

public:
    LiveRequest() = default;
    LiveRequest(std::shared_ptr<const catalog::LiveEvent> theEvent, int feedIndex)
        : event(std::move(theEvent)), feed(feedIndex) {}

    std::shared_ptr<const catalog::LiveEvent> event;
    int feed = 0;

    QString eventId() const { return event ? event->id : QString(); }
    QString title() const { return event ? event->title : QString(); }
    int feedIndex() const { return feed; }

    bool operator==(const LiveRequest &other) const {
        return feed == other.feed && (event == other.event || (event && other.event && *event == *other.event));
    }
};

} // namespace kivo::playback

Q_DECLARE_METATYPE(kivo::playback::LiveRequest)
