/*
 * Defines the category with info as its default threshold, so debug lines stay off until a logging
 * rule enables them.
 */
#include "screens/Log.h"

namespace kivo::screens {

Q_LOGGING_CATEGORY(lcScreens, "kivo.screens", QtInfoMsg)

} // namespace kivo::screens
