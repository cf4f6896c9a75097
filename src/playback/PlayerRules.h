#pragma once

// The decisions of the players that need no engine: the time format, the
// seek label, the remote's key table, seek targets, the start position, the
// picture's fit and the live bar's time line.

#include "catalog/model/ContentRecords.h"
#include "playback/EnginePreference.h"
#include "playback/PlaybackEngine.h"

#include <QDateTime>
#include <QLocale>
#include <QString>

#include <optional>

namespace kivo::playback {

// "00:00" for zero; otherwise minutes and seconds with two digits each,
// preceded by the whole hours (at least two digits) from one hour on:
// 65 s give "01:05", 3725 s "01:02:05". Fractions of a second are dropped,
// negative durations count as zero.
QString formatPlaybackTime(qint64 ms);

// The seek indicator's text for a relative seek that moved by changeMs to
// targetMs: "-" for a backward change, "+" otherwise; the change in seconds
// (whole when whole, else with one decimal); "s"; " • "; the target's time.
// Empty for no change.
QString seekLabelText(qint64 changeMs, qint64 targetMs);

// What a key does on the on-demand player.
enum class PlayerKeyAction {
    None, // not the player's: the key passes on
    TogglePlayPause,
    Play,
    Pause,
    ToggleFullscreen,
    SeekBack,
    SeekForward,
    ShowControls,
    Leave,
    // The track chooser (audio and subtitles).
    ChooseTracks,
};
PlayerKeyAction playerKeyAction(int key);

// How far Left and Right (and the media rewind and fast-forward keys) seek.
inline constexpr qint64 kSeekStepMs = 10000;

// positionMs clamped to 0 .. durationMs.
qint64 clampToDuration(qint64 positionMs, qint64 durationMs);
// Where a relative seek lands: current + delta clamped to the duration;
// none when the duration is unknown or the target is where playback is.
std::optional<qint64> relativeSeekTarget(qint64 currentMs, qint64 durationMs, qint64 deltaMs);

// The start position an engine is given: only one above zero.
std::optional<qint64> effectiveStartPosition(std::optional<qint64> startPositionMs);
// Where a start position lands once the duration is known: clamped to it
// (to the end when beyond); none when nothing is to be sought. Both engines
// land a start position with it.
std::optional<qint64> startSeekTarget(qint64 startPositionMs, qint64 durationMs);

// Whether a reported position shows that playback reached where it was to
// start: at or past the start position (clamped to the duration when that is
// known); any position does without a start position. A player closed before
// that never played anything of this title, so it leaves the resume entry
// as it was.
bool reachesStart(qint64 positionMs, std::optional<qint64> startPositionMs, qint64 durationMs);

// "Unlocking stream…" shows while a source resolves unless its provider,
// in any letter case, is "direct".
bool showsUnlockingText(const catalog::VideoSource &source);

// The picture's fit: the mpv-based engine fills (crops) the box in full
// screen; everything else fits inside it.
PictureFit pictureFit(PlayerPreference engineInUse, bool fullscreen);
// The live picture's fit: inside the box while windowed, filling (cropping)
// it in full screen, on either engine.
PictureFit livePictureFit(bool fullscreen);

// The live bar's time line: "Live now" without a match time, else the match
// time in local time as "MMM d • hh:mm AM" in the locale.
QString liveTimeLine(const std::optional<QDateTime> &matchTime, const QLocale &locale = QLocale());

} // namespace kivo::playback
