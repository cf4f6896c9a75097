/*
 * Makes the first, slow connection to the session bus on a pool thread.
 */
#include "platform/SessionBus.h"

#include "platform/Log.h"

#include <QDBusConnection>
#include <QtConcurrent/QtConcurrentRun>

namespace kivo::platform {

QFuture<bool> openSessionBus() {
    // The static initialiser runs once, so one connection attempt serves the whole process.
    static const QFuture<bool> opened = QtConcurrent::run([] {
        const bool connected = QDBusConnection::sessionBus().isConnected();
        if (!connected)
            qCInfo(lcPlatform) << "No session bus: media keys and the screen-saver inhibit are not available";
        return connected;
    });
    return opened;
}

} // namespace kivo::platform
