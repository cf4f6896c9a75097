/*
 * Computes PIN lockouts as plain functions over a record and a time, both supplied by the caller.
 * afterWrongPin() builds the next record, pinLockWait() tells how long it still blocks, and
 * pinLockMessage() words that wait.
 */
#include "account/PinLockout.h"

#include <QCoreApplication>
#include <algorithm>

namespace kivo::account {

qint64 pinLockSeconds(int failures) {
    if (failures < kPinFailuresBeforeLock)
        return 0;
    // Three failures give 30 s, five give 30 << 2 = 120 s, and thirteen or more stay at 30 << 10 =
    // 30720 s.
    const int doublings = std::min(failures - kPinFailuresBeforeLock, 10);
    return qint64(30) << doublings;
}

qint64 pinLockWait(const PinLockout &lockout, qint64 nowMs) {
    if (!lockout.lockedUntilMs || *lockout.lockedUntilMs <= nowMs)
        return 0;
    const qint64 remainingMs = *lockout.lockedUntilMs - nowMs;
    // Rounds up, so 1 ms left still counts as one second.
    const qint64 seconds = (remainingMs + 999) / 1000;
    // A lock read from an older count (or none) still ends in 30 s at most.
    return std::min(seconds, std::max(pinLockSeconds(lockout.failures), pinLockSeconds(kPinFailuresBeforeLock)));
}

PinLockout afterWrongPin(const PinLockout &lockout, qint64 nowMs) {
    PinLockout next;
    // The count stops at 1000 and cannot overflow.
    next.failures = lockout.failures < 1000 ? lockout.failures + 1 : lockout.failures;
    const qint64 pause = pinLockSeconds(next.failures);
    if (pause > 0)
        next.lockedUntilMs = nowMs + pause * 1000;
    return next;
}

QString pinLockMessage(qint64 waitSeconds) {
    QString wait;
    if (waitSeconds < 120)
        wait = waitSeconds == 1 ? QCoreApplication::translate("PinLockout", "1 second")
                                : QCoreApplication::translate("PinLockout", "%1 seconds").arg(waitSeconds);
    else
        wait = QCoreApplication::translate("PinLockout", "%1 minutes").arg((waitSeconds + 59) / 60);
    return QCoreApplication::translate("PinLockout", "Too many wrong PINs. Try again in %1.").arg(wait);
}

bool pinHasOnlyDigits(const QString &pin) {
    // An empty string passes, so length needs its own check.
    return std::all_of(pin.begin(), pin.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

} // namespace kivo::account
