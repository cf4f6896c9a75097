/*
 * Declares the log category shared by the network code.
 */
#pragma once

#include <QLoggingCategory>

namespace kivo::net {

Q_DECLARE_LOGGING_CATEGORY(lcNet)

} // namespace kivo::net
