#pragma once

// Work the engines hand off the UI thread.

#include <QFuture>
#include <QPromise>
#include <QThreadPool>

#include <memory>
#include <type_traits>
#include <utility>

namespace kivo::playback {

// Runs `fn` on the worker pool; the future finishes with its result once it
// has run. `fn` must not throw.
template<typename Fn>
auto runOnWorker(Fn fn) -> QFuture<std::invoke_result_t<Fn>> {
    using Result = std::invoke_result_t<Fn>;
    auto promise = std::make_shared<QPromise<Result>>();
    QFuture<Result> future = promise->future();
    promise->start();
    auto job = std::make_shared<Fn>(std::move(fn));
    QThreadPool::globalInstance()->start([promise, job] {
        if constexpr (std::is_void_v<Result>)
            (*job)();
        else
            promise->addResult((*job)());
        promise->finish();
    });
    return future;
}

// Hands back to the system the heap that a torn-down engine freed: glibc
// keeps freed memory in its arenas (one per thread that allocated, and the
// engines' streaming threads allocate a lot), so without this the process's
// resident memory only grows from one title to the next. Walks every arena:
// call it on a worker thread, after the teardown.
void returnFreedMemory();

// Keeps the blocks of kMmapThresholdBytes and more that the engines take in
// mappings of their own, handed back as soon as they are freed. Called once
// an engine's runtime comes up; later calls do nothing.
inline constexpr int kMmapThresholdBytes = 256 * 1024;
void keepHeapReturnable();

} // namespace kivo::playback
