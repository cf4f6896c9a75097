// The stored resume entry, as the preferences hand it back: JSON text read
// strictly, then what the home page decides from it. Written back and read
// again it must come out the same.

#include "FuzzSupport.h"

#include "catalog/model/WatchProgress.h"
#include "catalog/state/ResumeDecision.h"

using namespace kivo;
using namespace kivo::catalog;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const auto parsed = json::parse(QString::fromUtf8(fuzz::bytesOf(data, size)));
    if (!parsed || !parsed->is_object())
        return 0;
    WatchProgress entry;
    try {
        entry = readWatchProgress(*parsed);
    } catch (const JsonTypeError &) {
        return 0;
    }
    const double fraction = progressFraction(entry);
    KIVO_FUZZ_CHECK(fraction >= 0.0 && fraction <= 1.0);
    const int percent = watchedPercent(entry);
    KIVO_FUZZ_CHECK(percent >= 0 && percent <= 99);
    showResumeCard(entry, false);
    showResumeCard(entry, true);
    resume(entry);

    const auto again = json::parse(json::dump(writeWatchProgress(entry)));
    KIVO_FUZZ_CHECK(again.has_value());
    KIVO_FUZZ_CHECK(readWatchProgress(*again) == entry);
    return 0;
}
