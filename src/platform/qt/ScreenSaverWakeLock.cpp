/*
 * Holds off the screen saver by calling Inhibit, keeping the cookie it answers with, and handing
 * that cookie back through UnInhibit. m_cookie is set only while an inhibit is held; m_busy covers
 * the time in acquire when the cookie is still on its way.
 */
#include "platform/qt/ScreenSaverWakeLock.h"

#include <QCoreApplication>

#include "platform/SessionBus.h"

#include <QCoro/QCoroDBusPendingReply>
#include <QCoro/QCoroFuture>
#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusPendingReply>

namespace kivo::platform {
namespace {

const QString kService = QStringLiteral("org.freedesktop.ScreenSaver");
const QString kPath = QStringLiteral("/org/freedesktop/ScreenSaver");

QDBusMessage call(const QString &method) { return QDBusMessage::createMethodCall(kService, kPath, kService, method); }

} // namespace

ScreenSaverWakeLock::~ScreenSaverWakeLock() {
    if (m_cookie) {
        auto msg = call(QStringLiteral("UnInhibit"));
        msg << *m_cookie;
        // Sent without awaiting an answer, as a destructor cannot suspend.
        QDBusConnection::sessionBus().send(msg);
    }
}

QCoro::Task<> ScreenSaverWakeLock::acquire() {
    // A second acquire during the first one's awaits would fetch another cookie and overwrite the
    // first.
    if (m_cookie || m_busy)
        co_return;
    m_busy = true;
    // The first opening of the bus runs on a worker.
    QFuture<bool> opening = openSessionBus();
    const bool connected = co_await opening;
    auto bus = QDBusConnection::sessionBus();
    if (!connected || !bus.isConnected()) {
        m_busy = false;
        co_return;
    }
    auto msg = call(QStringLiteral("Inhibit"));
    msg << QStringLiteral("Kivo TV") << QCoreApplication::translate("WakeLock", "Playing video");
    QDBusPendingReply<uint> reply = bus.asyncCall(msg);
    co_await reply;
    m_busy = false;
    // A refused call raises nothing: the lock stays unheld and a later acquire tries again.
    if (!reply.isError())
        m_cookie = reply.value();
}

QCoro::Task<> ScreenSaverWakeLock::release() {
    if (!m_cookie)
        co_return;
    const uint cookie = *m_cookie;
    // Cleared before the await, so that a second release meanwhile does not send the same cookie
    // again.
    m_cookie.reset();
    auto msg = call(QStringLiteral("UnInhibit"));
    msg << cookie;
    QDBusPendingReply<> reply = QDBusConnection::sessionBus().asyncCall(msg);
    co_await reply;
}

} // namespace kivo::platform
