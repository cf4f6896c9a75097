#pragma once

// The session bus, opened once per process off the UI thread. Qt's
// QDBusConnection::sessionBus() waits on the calling thread while the
// connection is made (authentication and the bus's Hello), for as long as the
// bus takes to answer; once made, it returns the open connection at once.

#include <QFuture>

namespace kivo::platform {

// Opens the session bus on a worker the first time; every call returns the
// same future, which finishes with whether the bus is connected. Await it
// before the first QDBusConnection::sessionBus() on the UI thread.
QFuture<bool> openSessionBus();

} // namespace kivo::platform
