/*
 * Declares the UI's logging category for code that logs to it.
 */
#pragma once

#include <QLoggingCategory>

namespace kivo::ui {

Q_DECLARE_LOGGING_CATEGORY(lcUi)

} // namespace kivo::ui
