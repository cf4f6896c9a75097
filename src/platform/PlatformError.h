#pragma once

#include <QString>
#include <stdexcept>

namespace kivo::platform {

// Raised by platform adapters when the underlying facility fails
// (keychain locked, preference file unwritable, bus unreachable, ...).
class PlatformError : public std::runtime_error {
public:
    explicit PlatformError(const QString &message) : std::runtime_error(message.toStdString()), m_message(message) {}
    QString message() const { return m_message; }

private:
    QString m_message;
};

} // namespace kivo::platform
