#pragma once

// What a stream's host says when it cannot serve a stream yet: a 503 answer
// with Retry-After and a JSON {"message": ...} (the local demo service says
// so of a title whose media it is still making). After a start fails, the
// player asks the stream once, and the viewer reads the host's message in
// place of the bare playback error.

#include "net/HttpTransport.h"
#include "playback/PlaybackSource.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <memory>
#include <optional>

namespace kivo::playback {

// The host's message when the answer says "not yet": status 503, a
// Retry-After header and a non-empty message; nullopt otherwise.
std::optional<QString> unavailableNotice(const net::HttpResponse &response);

// Asks the source's URL (http or https, with the source's headers, one byte
// of it) and reads the answer with unavailableNotice; nullopt when the host
// does not answer within `timeoutMs` or says nothing of the kind.
QCoro::Task<std::optional<QString>> askStreamHost(std::shared_ptr<net::HttpTransport> transport, PlaybackSource source,
                                                  int timeoutMs = 3000);

} // namespace kivo::playback
