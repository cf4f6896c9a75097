/*
 * Defines the playback logging categories and shortens URLs before they are logged.
 */
#include "playback/Log.h"

#include <QRegularExpression>

namespace kivo::playback {

Q_LOGGING_CATEGORY(lcPlayback, "kivo.playback", QtInfoMsg)
Q_LOGGING_CATEGORY(lcMpv, "kivo.playback.mpv", QtInfoMsg)
Q_LOGGING_CATEGORY(lcGst, "kivo.playback.gst", QtInfoMsg)

QString loggable(QString text) {
    // Group 1 keeps everything before the first ? or #; the rest, up to whitespace or a quote,
    // becomes "?…".
    static const QRegularExpression query(QStringLiteral(R"(([a-zA-Z][a-zA-Z0-9+.-]*://[^\s?#"']*)[?#][^\s"']*)"));
    return text.replace(query, QStringLiteral("\\1?…"));
}

} // namespace kivo::playback
