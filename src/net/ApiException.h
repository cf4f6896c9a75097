#pragma once

// The error types of service access.
//
// - ApiException: every service or transport failure (a status the service
//   answered with, a time-out, a network error, a refused insecure URL).
// - StateError: a configuration error of the build (invalid base URL, missing
//   client secret). Not an ApiException.
// - TlsError: a failed TLS handshake, for example a server certificate that
//   neither the platform's trust store nor the pins accept. Passed through to
//   the caller unchanged, not turned into an ApiException.
// - DecodingError: a response body that is not valid UTF-8.

#include "core/Json.h"

#include <QString>

#include <exception>
#include <optional>
#include <stdexcept>
#include <string>

namespace kivo::net {

// The decoded body of a response: the JSON value; the raw text (as a JSON
// string) when the body is not valid JSON; nullopt when the body is empty.
using ApiBody = std::optional<Json>;

class ApiException : public std::exception {
public:
    explicit ApiException(QString message, std::optional<int> statusCode = std::nullopt, ApiBody body = std::nullopt);

    // What screens show.
    const QString &message() const { return m_message; }
    // The HTTP status; absent for transport failures, time-outs and refusals.
    std::optional<int> statusCode() const { return m_statusCode; }
    // The decoded body of the failed response.
    const ApiBody &body() const { return m_body; }

    // "ApiException(statusCode: 500, message: ..., body: ...)", absent values
    // printed as "null".
    QString toString() const;
    const char *what() const noexcept override { return m_what.c_str(); }

private:
    QString m_message;
    std::optional<int> m_statusCode;
    ApiBody m_body;
    std::string m_what;
};

class StateError : public std::logic_error {
public:
    explicit StateError(const QString &message) : std::logic_error(message.toStdString()) {}
};

class TlsError : public std::runtime_error {
public:
    explicit TlsError(const QString &message) : std::runtime_error(message.toStdString()) {}
};

class DecodingError : public std::runtime_error {
public:
    explicit DecodingError(const QString &message) : std::runtime_error(message.toStdString()) {}
};

// Raised by a transport for a connection, socket or HTTP protocol failure;
// ApiClient reports it as ApiException "Network error: " + message.
class NetworkError : public std::runtime_error {
public:
    explicit NetworkError(const QString &message) : std::runtime_error(message.toStdString()), m_message(message) {}
    const QString &message() const { return m_message; }

private:
    QString m_message;
};

} // namespace kivo::net
