// The bootstrap answer and the update it announces, against a few own
// version codes. It never throws; an update is always newer than the client.

#include "FuzzSupport.h"

#include "net/ApiClient.h"
#include "net/Bootstrap.h"

#include <limits>

using namespace kivo;
using namespace kivo::net;

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    fuzz::quietLogging();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    ApiBody body;
    try {
        body = decodeBody(fuzz::bytesOf(data, size));
    } catch (const DecodingError &) {
        return 0;
    }
    for (const qint64 own :
         {qint64(0), qint64(7), std::numeric_limits<qint64>::min(), std::numeric_limits<qint64>::max()}) {
        const BootstrapConfig config = readBootstrapConfig(body, own);
        if (config.updateType == AppUpdateType::None)
            KIVO_FUZZ_CHECK(config == BootstrapConfig::noUpdate());
        else
            KIVO_FUZZ_CHECK(config.latestVersionCode > own);
    }
    return 0;
}
