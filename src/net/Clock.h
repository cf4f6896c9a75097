#pragma once

#include <chrono>
#include <functional>

namespace kivo::net {

// Unix time in microseconds. Injected where time matters (request signing,
// the pin refresh interval) so tests can set it.
using Clock = std::function<std::chrono::microseconds()>;

inline std::chrono::microseconds systemNow() {
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::system_clock::now().time_since_epoch());
}

} // namespace kivo::net
