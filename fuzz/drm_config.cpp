// The DRM description of a stream answer or a live feed ("drm",
// "drmConfig", a feed's "drmKeys"), its headers, and the setting the engines
// get from it. A description read is always usable.

#include "ClientSupport.h"
#include "FuzzSupport.h"

#include "net/ApiClient.h"
#include "playback/ClearKeyDecryptor.h"
#include "playback/PlaybackSource.h"

using namespace kivo;
using namespace kivo::playback;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const auto answer = fuzz::answerOf(fuzz::bytesOf(data, size));
    if (!answer)
        return 0;
    const net::ApiBody &body = *answer;
    if (!body)
        return 0;
    readHeaderMap(*body);
    jsonTextForm(*body);
    const auto drm = readDrmConfig(*body);
    if (!drm)
        return 0;
    const auto setting = engineDrmSetting(drm);
    KIVO_FUZZ_CHECK(setting.has_value());
    if (drm->type == PlaybackDrmType::Widevine) {
        KIVO_FUZZ_CHECK(!drm->licenseUrl.isEmpty());
    } else {
        KIVO_FUZZ_CHECK(!drm->clearKeyLicense.isEmpty());
        clearkey::keysForEngine(*setting);
    }
    return 0;
}
