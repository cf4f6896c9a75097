#pragma once

// For targets of the client's readers: an answer's body as the client hands
// it to them.

#include "net/ApiClient.h"

#include <optional>

namespace kivo::fuzz {

// The decoded body (empty, JSON, or text as a JSON string); nothing when the
// body is not UTF-8, which the client refuses before any reader sees it.
inline std::optional<net::ApiBody> answerOf(const QByteArray &bytes) {
    try {
        return net::decodeBody(bytes);
    } catch (const net::DecodingError &) {
        return std::nullopt;
    }
}

} // namespace kivo::fuzz
