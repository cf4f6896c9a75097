/*
 * Defines the three playback logging categories, which by default drop debug messages.
 */
#include "playback/Log.h"

namespace kivo::playback {

Q_LOGGING_CATEGORY(lcPlayback, "kivo.playback", QtInfoMsg)
Q_LOGGING_CATEGORY(lcMpv, "kivo.playback.mpv", QtInfoMsg)
Q_LOGGING_CATEGORY(lcGst, "kivo.playback.gst", QtInfoMsg)

} // namespace kivo::playback
