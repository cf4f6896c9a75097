#include "playback/EngineThreads.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace kivo::playback {

void returnFreedMemory() {
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

} // namespace kivo::playback
