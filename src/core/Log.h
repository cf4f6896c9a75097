/*
 * Declares the logging category that code including this header can use.
 */
#pragma once

#include <QLoggingCategory>

namespace kivo::core {

Q_DECLARE_LOGGING_CATEGORY(lcCore)

} // namespace kivo::core
