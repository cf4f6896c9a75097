/*
 * Defines the kivo.core category, with messages below info off by default.
 */
#include "core/Log.h"

namespace kivo::core {

Q_LOGGING_CATEGORY(lcCore, "kivo.core", QtInfoMsg)

} // namespace kivo::core
