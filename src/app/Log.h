#pragma once

#include <QLoggingCategory>

namespace kivo::app {

Q_DECLARE_LOGGING_CATEGORY(lcApp)
// The gates' changes ("kivo.gates"): off by default, switched on with
// QT_LOGGING_RULES=kivo.gates.info=true, as the journeys do.
Q_DECLARE_LOGGING_CATEGORY(lcGates)

} // namespace kivo::app
