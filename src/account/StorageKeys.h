#pragma once

#include <QString>

// Every key the client persists, in the keychain or the preference file.
namespace kivo::account::keys {

inline const QString token = QStringLiteral("kivo_token");
inline const QString refreshToken = QStringLiteral("kivo_refresh_token");
inline const QString user = QStringLiteral("kivo_user");
inline const QString lastPassword = QStringLiteral("kivo_last_password");
inline const QString lastEmail = QStringLiteral("kivo_last_email");
inline const QString rememberMe = QStringLiteral("kivo_remember_me");
inline const QString lastWatched = QStringLiteral("kivo_last_watched");
inline const QString preferredPlayer = QStringLiteral("kivo_preferred_player");
inline const QString adultMode = QStringLiteral("kivo_adult_mode");
// Wrong adult PINs in a row, and the end of the pause they impose (Unix ms).
inline const QString adultPinFailures = QStringLiteral("kivo_adult_pin_failures");
inline const QString adultPinLockedUntil = QStringLiteral("kivo_adult_pin_locked_until");

} // namespace kivo::account::keys
