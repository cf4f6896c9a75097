/*
 * Defines the platform logging category; debug messages are off by default.
 */
#include "platform/Log.h"

namespace kivo::platform {

Q_LOGGING_CATEGORY(lcPlatform, "kivo.platform", QtInfoMsg)

} // namespace kivo::platform
