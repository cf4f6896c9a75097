#pragma once

// From a chosen source to something an engine can open: direct URLs pass,
// keys are exchanged at the service ("get-stream-url"), stream texts that are
// not http(s) URLs are tried as hexadecimal AES ciphertext, and a "|" suffix
// of name=value pairs becomes request headers.

#include "catalog/model/ContentRecords.h"
#include "catalog/model/MediaKind.h"
#include "core/Scope.h"
#include "core/StorageCipher.h"
#include "net/ApiClient.h"
#include "playback/PlaybackSource.h"

#include <QCoro/QCoroTask>
#include <memory>
#include <optional>
#include <vector>

namespace kivo::playback {

// True when the trimmed text parses with an "http" or "https" scheme.
bool isHttpUrl(const QString &text);

// The text decrypted with the given cipher when it is hexadecimal ciphertext;
// otherwise (an http(s) URL, no cipher, any failure, an empty result) the
// text trimmed. Never throws.
QString decryptStreamText(const QString &text, const core::StorageCipher *cipher);
// With the build's storage key and IV (built once per process).
QString decryptStreamText(const QString &text);

// Decrypts the URL and moves a "|name=value" suffix into the headers.
PlaybackSource normalizeSource(const PlaybackSource &source);

// Reads a stream description; raises ApiException "Unable to resolve stream
// URL" when it names no URL.
PlaybackSource readStreamResponse(const Json &object);

// A live feed: the link at the requested index (clamped), else the fallback
// URL; nothing when there is neither. Never throws.
std::optional<PlaybackSource> sourceForLiveFeed(const std::vector<catalog::StreamingLink> &links,
                                                const std::optional<QString> &fallbackUrl, int index);

class StreamResolver {
public:
    explicit StreamResolver(std::shared_ptr<net::ApiClient> api) : m_api(std::move(api)) {}

    // An on-demand source; raises ApiException (other errors pass through).
    QCoro::Task<PlaybackSource> resolveSource(catalog::VideoSource source, bool isAdult, catalog::MediaKind kind);
    // The get-stream-url exchange with its candidate paths and error precedence.
    QCoro::Task<PlaybackSource> fetchStreamUrl(QString key, bool isAdult, catalog::MediaKind kind);

private:
    std::shared_ptr<net::ApiClient> m_api;
};

} // namespace kivo::playback
