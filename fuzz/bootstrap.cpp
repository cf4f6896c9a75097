// The bootstrap answer and the update it announces, against a few own
// version codes. It never throws; an update is always newer than the client.

#include "ClientSupport.h"
#include "FuzzSupport.h"

#include "net/ApiClient.h"
#include "net/Bootstrap.h"

#include <limits>

using namespace kivo;
using namespace kivo::net;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const auto answer = fuzz::answerOf(fuzz::bytesOf(data, size));
    if (!answer)
        return 0;
    const net::ApiBody &body = *answer;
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
