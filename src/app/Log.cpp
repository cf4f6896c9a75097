#include "app/Log.h"

namespace kivo::app {

Q_LOGGING_CATEGORY(lcApp, "kivo.app", QtInfoMsg)
// Off by default; the end-to-end tests switch it on.
Q_LOGGING_CATEGORY(lcGates, "kivo.gates", QtWarningMsg)

} // namespace kivo::app
