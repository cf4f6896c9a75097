#pragma once

// The built-in engine's serial worker: the pipeline's state changes, seeks
// and teardown wait on GStreamer, so they run off the UI thread, one after
// another in the order they were asked for.

#include <deque>
#include <functional>
#include <memory>
#include <mutex>

namespace kivo::playback {

// Runs jobs one after another on the worker pool, in the order posted.
class SerialWorker : public std::enable_shared_from_this<SerialWorker> {
public:
    // Any thread.
    void post(std::function<void()> job);

private:
    void drain();

    std::mutex m_mutex;
    std::deque<std::function<void()>> m_jobs;
    bool m_running = false;
};

} // namespace kivo::playback
