#pragma once

#include <stdexcept>
#include <string>

namespace kivo::playback {

// The mpv runtime could not be brought up (library missing or unusable).
class MpvInitError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Brings up the mpv runtime once per process; later calls after a success do
// nothing. Throws MpvInitError with a diagnostic on failure. Any thread.
void initializeMpvRuntime();
bool mpvRuntimeInitialized();

} // namespace kivo::playback
