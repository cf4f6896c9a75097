/*
 * Declares the logging categories that the app's sources share by name.
 */
#pragma once

#include <QLoggingCategory>

namespace kivo::app {

Q_DECLARE_LOGGING_CATEGORY(lcApp)
Q_DECLARE_LOGGING_CATEGORY(lcGates)

} // namespace kivo::app
