/*
 * Works out what the players show and do from plain values, keeping no state between calls. Times
 * are in milliseconds, and the seek and start rules take a duration of zero or less as unknown.
 * Relative seeks and start positions share one clamp, and an empty result means there is nothing
 * to seek. The check for a reached start uses the same target as the start seek, so the two agree
 * on where a start lands.
 */
#include "playback/PlayerRules.h"

#include <QCoreApplication>
#include <Qt>

#include <algorithm>

namespace kivo::playback {

QString formatPlaybackTime(qint64 ms) {
    const qint64 totalSeconds = std::max<qint64>(ms, 0) / 1000;
    const qint64 hours = totalSeconds / 3600;
    // 3725 s holds 62 whole minutes; the remainder by 60 leaves the 2 that stand beside the hour.
    const qint64 minutes = (totalSeconds / 60) % 60;
    const qint64 seconds = totalSeconds % 60;
    // Two is the least width, not a limit: 100 hours still print as "100".
    const auto two = [](qint64 value) { return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0')); };
    const QString tail = two(minutes) + QLatin1Char(':') + two(seconds);
    return hours > 0 ? two(hours) + QLatin1Char(':') + tail : tail;
}

QString seekLabelText(qint64 changeMs, qint64 targetMs) {
    if (changeMs == 0)
        return {};
    const qint64 magnitude = changeMs < 0 ? -changeMs : changeMs;
    // Whole seconds as they are ("10"), anything else with one decimal
    // ("2.5", and 9960 ms as "10.0").
    const QString amount =
        magnitude % 1000 == 0 ? QString::number(magnitude / 1000) : QString::number(double(magnitude) / 1000.0, 'f', 1);
    // A change of -10000 ms to 65000 ms gives "-10s • 01:05".
    return (changeMs < 0 ? QStringLiteral("-") : QStringLiteral("+")) + amount + QStringLiteral("s") +
           QStringLiteral(" • ") + formatPlaybackTime(targetMs);
}

PlayerKeyAction playerKeyAction(int key) {
    switch (key) {
    case Qt::Key_Select:
    case Qt::Key_Enter:
    case Qt::Key_Return:
    case Qt::Key_Space:
    case Qt::Key_MediaTogglePlayPause:
        return PlayerKeyAction::TogglePlayPause;
    case Qt::Key_MediaPlay:
    case Qt::Key_Play:
        return PlayerKeyAction::Play;
    case Qt::Key_MediaPause:
    case Qt::Key_Pause:
        return PlayerKeyAction::Pause;
    case Qt::Key_F:
        return PlayerKeyAction::ToggleFullscreen;
    case Qt::Key_Left:
    case Qt::Key_AudioRewind:
        return PlayerKeyAction::SeekBack;
    case Qt::Key_Right:
    case Qt::Key_AudioForward:
        return PlayerKeyAction::SeekForward;
    case Qt::Key_Up:
    case Qt::Key_Down:
        return PlayerKeyAction::ShowControls;
    case Qt::Key_Escape:
    case Qt::Key_Back:
        return PlayerKeyAction::Leave;
    case Qt::Key_T:
    case Qt::Key_Subtitle:
    case Qt::Key_AudioCycleTrack:
        return PlayerKeyAction::ChooseTracks;
    default:
        return PlayerKeyAction::None;
    }
}

qint64 clampToDuration(qint64 positionMs, qint64 durationMs) {
    // std::clamp is undefined when the upper bound is below the lower, so a negative duration is
    // raised to zero first. With no known duration the result is 0, so callers must test for that
    // beforehand.
    return std::clamp<qint64>(positionMs, 0, std::max<qint64>(durationMs, 0));
}

std::optional<qint64> relativeSeekTarget(qint64 currentMs, qint64 durationMs, qint64 deltaMs) {
    if (durationMs <= 0)
        return std::nullopt;
    const qint64 target = clampToDuration(currentMs + deltaMs, durationMs);
    // With a duration of 100000, a step of 10000 from 95000 lands on 100000; the same step from
    // there changes nothing and gives no target.
    if (target == currentMs)
        return std::nullopt;
    return target;
}

std::optional<qint64> effectiveStartPosition(std::optional<qint64> startPositionMs) {
    if (startPositionMs && *startPositionMs > 0)
        return startPositionMs;
    return std::nullopt;
}

std::optional<qint64> startSeekTarget(qint64 startPositionMs, qint64 durationMs) {
    // While the duration is unknown the start is kept as it is, because clamping it to zero would
    // lose it.
    const qint64 target = durationMs > 0 ? clampToDuration(startPositionMs, durationMs) : startPositionMs;
    if (target <= 0)
        return std::nullopt;
    return target;
}

bool reachesStart(qint64 positionMs, std::optional<qint64> startPositionMs, qint64 durationMs) {
    // A start of 120000 in a title of 90000 becomes a target of 90000, so playing to the end
    // counts as reached; the unclamped start never could be.
    const auto target = startPositionMs ? startSeekTarget(*startPositionMs, durationMs) : std::nullopt;
    return !target || positionMs >= *target;
}

bool showsUnlockingText(const catalog::VideoSource &source) {
    return source.provider.toLower() != QLatin1String("direct");
}

PictureFit pictureFit(PlayerPreference engineInUse, bool fullscreen) {
    return engineInUse == PlayerPreference::MpvEngine && fullscreen ? PictureFit::Cover : PictureFit::Contain;
}

PictureFit livePictureFit(bool fullscreen) { return fullscreen ? PictureFit::Cover : PictureFit::Contain; }

QString liveTimeLine(const std::optional<QDateTime> &matchTime, const QLocale &locale) {
    if (!matchTime || !matchTime->isValid())
        return QCoreApplication::translate("LivePlayer", "Live now");
    // With AP in the format, hh runs on the 12-hour clock: 20:30 local time shows as 08:30 with
    // the locale's afternoon marker.
    return locale.toString(matchTime->toLocalTime(), QStringLiteral("MMM d • hh:mm AP"));
}

} // namespace kivo::playback
