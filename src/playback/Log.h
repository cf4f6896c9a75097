/*
 * Declares the logging categories for playback code to log under.
 */
#pragma once

#include <QLoggingCategory>

namespace kivo::playback {

Q_DECLARE_LOGGING_CATEGORY(lcPlayback)
Q_DECLARE_LOGGING_CATEGORY(lcMpv)
Q_DECLARE_LOGGING_CATEGORY(lcGst)

} // namespace kivo::playback
