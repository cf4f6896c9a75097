/*
 * Queues jobs and runs them one at a time on Qt's global thread pool, with m_running allowing a
 * single drain loop at once.
 */
#include "playback/SerialWorker.h"

#include <QThreadPool>

namespace kivo::playback {

void SerialWorker::post(std::function<void()> job) {
    {
        std::lock_guard lock(m_mutex);
        m_jobs.push_back(std::move(job));
        if (m_running)
            return;
        m_running = true;
    }
    // The captured pointer keeps the worker alive until its queue is empty, so the worker must be
    // owned by a shared_ptr.
    QThreadPool::globalInstance()->start([self = shared_from_this()] { self->drain(); });
}

void SerialWorker::drain() {
    for (;;) {
        std::function<void()> job;
        {
            std::lock_guard lock(m_mutex);
            if (m_jobs.empty()) {
                // Cleared under the lock that saw the empty queue; otherwise a job posted in
                // between would find the flag set and stay unrun.
                m_running = false;
                return;
            }
            job = std::move(m_jobs.front());
            m_jobs.pop_front();
        }
        job();
    }
}

} // namespace kivo::playback
