/*
 * Defines the network log category; debug messages are off by default.
 */
#include "net/Log.h"

namespace kivo::net {

Q_LOGGING_CATEGORY(lcNet, "kivo.net", QtInfoMsg)

} // namespace kivo::net
