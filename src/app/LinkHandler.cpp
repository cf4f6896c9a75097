/*
 * Holds at most one parsed link and turns it into a signal once the app can show it. open() fills
 * the slot; open(), setReady() and the adult-mode callbacks all end in deliver(), which queues one
 * pass on the event loop. That pass checks the state afresh, then waits again, drops the link or
 * emits the signal for it.
 */
#include "app/LinkHandler.h"

#include "account/AccountProviders.h"
#include "app/Log.h"
#include "ui/SnackBar.h"

#include <QTimer>

namespace kivo::app {

LinkHandler::LinkHandler(core::Scope *scope, ui::SnackBar *snackBar, QObject *parent)
    : QObject(parent), m_scope(scope), m_snackBar(snackBar) {}

LinkHandler::~LinkHandler() { disconnect(m_adultWait); }

void LinkHandler::open(const QString &text) {
    const ParsedLink parsed = parseAppLink(text);
    if (!parsed.link) {
        // The text itself is not logged: it came from outside.
        qCWarning(lcApp).noquote() << "link refused:" << parsed.rejection;
        if (m_snackBar)
            m_snackBar->show(tr("This link can't be opened in Kivo TV."), 3000);
        return;
    }
    if (m_pending)
        qCInfo(lcApp).noquote() << "link" << describeLink(*m_pending) << "replaced before it opened";
    m_pending = parsed.link;
    if (m_ready)
        qCInfo(lcApp).noquote() << "link received:" << describeLink(*m_pending);
    else
        qCInfo(lcApp).noquote() << "link received:" << describeLink(*m_pending) << "(waits for sign-in)";
    deliver();
}

void LinkHandler::setReady(bool ready) {
    if (ready == m_ready)
        return;
    m_ready = ready;
    if (ready)
        deliver();
}

void LinkHandler::deliver() {
    // Calls made while a pass is queued share it, so when two links arrive in one turn only the
    // second opens.
    if (!m_ready || !m_pending || m_deliveryQueued)
        return;
    // From the event loop: the gates' screens have followed the change that
    // made the app ready before a page is pushed over them.
    m_deliveryQueued = true;
    QTimer::singleShot(0, this, [this] {
        m_deliveryQueued = false;
        // Both waits end here, whichever of them fired, and are set up again below if the switch
        // is still loading. Doing this in the queued pass keeps the subscription from being
        // dropped inside its own callback.
        disconnect(m_adultWait);
        m_adultWatch = {};
        // Readiness may have gone since the pass was queued; the link then stays for the next
        // setReady(true).
        if (!m_ready || !m_pending)
            return;
        const AppLink link = *m_pending;
        if (link.target == AppLink::Target::Title && link.kind == catalog::MediaKind::XMovie) {
            const auto adult = m_scope->read(account::adultModeProvider);
            if (adult->isLoading()) {
                m_adultWait = connect(adult.get(), &account::AdultModeController::stateChanged, this,
                                      &LinkHandler::deliver, Qt::SingleShotConnection);
                m_adultWatch = m_scope->watch(account::adultModeProvider, [this] { deliver(); });
                return;
            }
            if (!adult->adultVisible()) {
                // Dropped, not kept: turning adult mode on later doesn't bring this link back.
                m_pending.reset();
                qCInfo(lcApp).noquote() << "link" << describeLink(link) << "not opened: adult mode is off";
                if (m_snackBar)
                    m_snackBar->show(tr("Enable adult mode in Account settings to view this content."));
                return;
            }
        }
        // Emptied before the signals, so a link that a slot hands to open() meanwhile isn't wiped
        // afterwards.
        m_pending.reset();
        qCInfo(lcApp).noquote() << "link opens:" << describeLink(link);
        if (link.target == AppLink::Target::Live) {
            catalog::LiveEvent event;
            event.id = link.eventId;
            // Until the event's own record is there.
            event.title = tr("Live Stream");
            Q_EMIT liveRequested(playback::LiveRequest(std::make_shared<const catalog::LiveEvent>(event), 0));
        } else {
            Q_EMIT titleRequested(link.slug, catalog::mediaKindName(link.kind));
        }
    });
}

} // namespace kivo::app
