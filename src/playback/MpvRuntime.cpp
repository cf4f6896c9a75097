/*
 * Brings libmpv up once per process by checking its client API version and creating a throwaway
 * core. The done flag is set last, so a call that throws leaves the next one to try everything
 * again.
 */
#include "playback/MpvRuntime.h"

#include "playback/EngineThreads.h"

#include <atomic>
#include <clocale>
#include <mpv/client.h>
#include <mutex>

namespace kivo::playback {
namespace {
std::atomic<bool> g_initialized{false};
std::mutex g_initializing;
} // namespace

void initializeMpvRuntime() {
    if (g_initialized)
        return;
    // The engines start their cores on worker threads.
    const std::lock_guard lock(g_initializing);
    // Another thread may have finished the work while this one waited for the lock.
    if (g_initialized)
        return;
    const unsigned long version = mpv_client_api_version();
    // The major version sits above the low 16 bits: 0x1006B reads as 1.107. Only the major numbers
    // must agree.
    if ((version >> 16) != (MPV_CLIENT_API_VERSION >> 16)) {
        throw MpvInitError("libmpv client API " + std::to_string(version >> 16) + "." +
                           std::to_string(version & 0xffff) + " does not match the " +
                           std::to_string(MPV_CLIENT_API_VERSION >> 16) +
                           ".x this build expects. Install libmpv2 (mpv 0.35).");
    }
    // mpv parses numbers with the C locale.
    std::setlocale(LC_NUMERIC, "C");
    // The locale has to be set by now, because mpv_create returns null under any other LC_NUMERIC.
    mpv_handle *probe = mpv_create();
    if (!probe)
        throw MpvInitError("libmpv could not create a player instance (out of memory or "
                           "missing native libraries). Install libmpv2 and its dependencies.");
    mpv_destroy(probe);
    keepHeapReturnable();
    g_initialized = true;
}

bool mpvRuntimeInitialized() { return g_initialized; }

} // namespace kivo::playback
