#pragma once

#include <QLoggingCategory>
#include <QString>

namespace kivo::playback {

Q_DECLARE_LOGGING_CATEGORY(lcPlayback)
Q_DECLARE_LOGGING_CATEGORY(lcMpv)
Q_DECLARE_LOGGING_CATEGORY(lcGst)

// An engine's message for the log: the query of every URL in it is cut off,
// since stream URLs may carry access tokens there.
QString loggable(QString text);

} // namespace kivo::playback
