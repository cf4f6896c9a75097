// A stream URL with a "|name=value|..." suffix, as direct sources and live
// feeds carry it: the suffix becomes request headers and leaves the URL.

#include "FuzzSupport.h"

#include "playback/StreamResolver.h"

using namespace kivo;
using namespace kivo::playback;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const QString text = QString::fromUtf8(fuzz::bytesOf(data, size));
    PlaybackSource source;
    source.url = text;
    source.headers.insert(QStringLiteral("X-Kept"), QStringLiteral("kept"));
    const PlaybackSource normal = normalizeSource(source);
    KIVO_FUZZ_CHECK(!normal.url.contains(u'|') || !decryptStreamText(text).contains(u'|'));
    KIVO_FUZZ_CHECK(normal.url == normal.url.trimmed());
    KIVO_FUZZ_CHECK(normal.headers.contains(QStringLiteral("X-Kept")));
    for (auto it = normal.headers.cbegin(); it != normal.headers.cend(); ++it)
        KIVO_FUZZ_CHECK(!it.key().isEmpty() && !it.value().isEmpty());
    isHttpUrl(text);

    // The same text as the URL of a live feed, and as its fallback.
    catalog::StreamingLink link;
    link.url = text;
    const auto feed = sourceForLiveFeed({link}, std::nullopt, int(size % 3) - 1);
    KIVO_FUZZ_CHECK(feed && feed->isLive && feed->url == normal.url);
    sourceForLiveFeed({}, text, 0);
    return 0;
}
