// The get-stream-url answer as the resolver reads it: the stream description
// (URL, headers, DRM), then the stream text decrypted and its "|" suffix moved
// into the headers. A description without a URL is refused with ApiException.

#include "ClientSupport.h"
#include "FuzzSupport.h"

#include "net/ApiClient.h"
#include "playback/StreamResolver.h"

using namespace kivo;
using namespace kivo::playback;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const auto answer = fuzz::answerOf(fuzz::bytesOf(data, size));
    if (!answer)
        return 0;
    const net::ApiBody &body = *answer;
    if (!body || !body->is_object())
        return 0;
    PlaybackSource source;
    try {
        source = readStreamResponse(*body);
    } catch (const net::ApiException &) {
        return 0;
    }
    KIVO_FUZZ_CHECK(!source.url.isEmpty() && !source.isLive);
    const PlaybackSource normal = normalizeSource(source);
    KIVO_FUZZ_CHECK(normal.drm == source.drm);
    isHttpUrl(normal.url);
    engineDrmSetting(normal.drm);
    return 0;
}
