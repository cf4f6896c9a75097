/*
 * Declares the logging category that account code passes to Qt's categorized logging macros.
 */
#pragma once

#include <QLoggingCategory>

namespace kivo::account {

Q_DECLARE_LOGGING_CATEGORY(lcAccount)

} // namespace kivo::account
