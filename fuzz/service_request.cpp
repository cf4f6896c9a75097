// The demo service's handling of whatever a client sends: the request as the
// HTTP layer hands it over (see support/ServiceHarness.h for the input's form), its
// routing, the JSON bodies, query values, path captures, byte ranges and
// fault rules it reads. Every answer is a real status, and a JSON answer is
// JSON.

#include "ServiceHarness.h"

#include "Media.h"

using namespace kivo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    auto &harness = fuzz::ServiceHarness::instance();
    const auto request = harness.requestOf(fuzz::bytesOf(data, size));
    if (!request)
        return 0;
    const demo::Reply reply = harness.handle(*request);
    if (!reply.drop) {
        KIVO_FUZZ_CHECK(reply.status >= 100 && reply.status <= 599);
        if (reply.contentType.startsWith("application/json"))
            KIVO_FUZZ_CHECK(!demo::Json::parse(reply.body.toStdString(), nullptr, false).is_discarded());
        demo::serialiseReply(reply, request->method == "HEAD", true);
    }

    const QByteArray range = request->header("range");
    for (const qint64 fileSize : {qint64(0), qint64(1), qint64(4096)}) {
        bool bad = false;
        const auto served = demo::byteRange(range, fileSize, &bad);
        KIVO_FUZZ_CHECK(!(served && bad));
        if (served)
            KIVO_FUZZ_CHECK(served->first >= 0 && served->first <= served->second && served->second < fileSize);
    }
    return 0;
}
