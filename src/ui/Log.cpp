/*
 * Defines the UI's logging category, with info messages and above on by default.
 */
#include "ui/Log.h"

namespace kivo::ui {

Q_LOGGING_CATEGORY(lcUi, "kivo.ui", QtInfoMsg)

} // namespace kivo::ui
