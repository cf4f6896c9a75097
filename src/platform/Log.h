/*
 * Declares the logging category so that includers share the one definition.
 */
#pragma once

#include <QLoggingCategory>

namespace kivo::platform {

Q_DECLARE_LOGGING_CATEGORY(lcPlatform)

} // namespace kivo::platform
