/*
 * Declares the logging category the page controllers share.
 */
#pragma once

#include <QLoggingCategory>

namespace kivo::screens {

Q_DECLARE_LOGGING_CATEGORY(lcScreens)

} // namespace kivo::screens
