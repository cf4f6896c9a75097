#include "FuzzSupport.h"

// Once per process, before the first input.
extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    kivo::fuzz::quietLogging();
    return 0;
}
