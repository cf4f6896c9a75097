#pragma once

// Wrong adult PINs in a row, and the pause they impose: after three, PIN
// attempts are refused for 30 seconds, and each further wrong PIN doubles
// the pause. Times are Unix milliseconds from the caller's clock.

#include <QString>
#include <QtGlobal>
#include <optional>

namespace kivo::account {

struct PinLockout {
    int failures = 0;                    // wrong PINs in a row
    std::optional<qint64> lockedUntilMs; // no attempt before this moment
    bool operator==(const PinLockout &) const = default;
};

inline constexpr int kPinFailuresBeforeLock = 3;

// The pause after `failures` wrong PINs in a row, in seconds: none below
// three, 30 at three, doubling with each further one (at most 2^10 times 30).
qint64 pinLockSeconds(int failures);
// Whole seconds still to wait at `nowMs` (0: an attempt may be made). Never
// more than the pause itself, so a clock set back does not lengthen it.
qint64 pinLockWait(const PinLockout &lockout, qint64 nowMs);
// The record after one more wrong PIN at `nowMs`.
PinLockout afterWrongPin(const PinLockout &lockout, qint64 nowMs);
// "Too many wrong PINs. Try again in 30 seconds." (minutes from two on).
QString pinLockMessage(qint64 waitSeconds);
// Only the digits 0 to 9.
bool pinHasOnlyDigits(const QString &pin);

} // namespace kivo::account
