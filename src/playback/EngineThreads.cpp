#include "playback/EngineThreads.h"

#include <mutex>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace kivo::playback {

void keepHeapReturnable() {
#if defined(__GLIBC__)
    static std::once_flag once;
    std::call_once(once, [] {
        // glibc raises its mmap threshold (and with it the trim threshold) to
        // the size of each large block freed, up to 32 MB: after an engine
        // has freed its frame and cache buffers, blocks of that size come
        // from the arenas, and an arena keeps up to twice the threshold at
        // its top that no trim hands back. A fixed threshold keeps large
        // blocks in their own mappings, returned as they are freed.
        mallopt(M_MMAP_THRESHOLD, kMmapThresholdBytes);
    });
#endif
}

void returnFreedMemory() {
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

} // namespace kivo::playback
