#pragma once

// Where links into the app wait until they can open. A link is parsed at
// once (a refused one is logged with its reason and told in the snack bar);
// a good one waits until the app is ready for pages: the gates passed, the
// viewer signed in and no forced update in the way. Then it opens, once: a
// title's detail page, or a live event's feed chooser (as the live centre
// opens it). A newer link replaces one still waiting. An adult title opens
// only with adult mode on; until the stored switch is read it waits.
//
// The QML side (LinkHost.qml) acts on titleRequested and liveRequested;
// AppController tells readiness.

#include "app/AppLink.h"
#include "core/Scope.h"
#include "playback/LiveRequest.h"

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace kivo::ui {
class SnackBar;
}

namespace kivo::app {

class LinkHandler : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Provided by the app")
public:
    LinkHandler(core::Scope *scope, ui::SnackBar *snackBar, QObject *parent = nullptr);
    ~LinkHandler() override;

    // A link from the command line or from another start.
    void open(const QString &text);
    // Whether pages may open now; a waiting link opens once it turns true
    // (from the event loop, after the screens have followed the change).
    void setReady(bool ready);
    bool ready() const { return m_ready; }
    // The link waiting, if any.
    std::optional<AppLink> pending() const { return m_pending; }

Q_SIGNALS:
    // kind is the kind's name ("movie", "series", "xMovie").
    void titleRequested(const QString &slug, const QString &kind);
    void liveRequested(const kivo::playback::LiveRequest &event);

private:
    void deliver();

    core::Scope *m_scope;
    QPointer<ui::SnackBar> m_snackBar;
    bool m_ready = false;
    bool m_deliveryQueued = false;
    std::optional<AppLink> m_pending;
    // While an adult title waits for the stored switch: the controller's
    // changes, and the provider's (a new session makes a new controller).
    QMetaObject::Connection m_adultWait;
    core::Subscription m_adultWatch;
};

} // namespace kivo::app
