#pragma once

class QCoreApplication;

namespace kivo::runner {

// SIGTERM and SIGINT end the event loop as closing the window does: the
// app is torn down in order (players and the media session released,
// preferences written) and exits with status 0. The handler only writes a
// byte to a pipe; the event loop reads it.
void quitOnSignals(QCoreApplication &app);

} // namespace kivo::runner
