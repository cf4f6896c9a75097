/*
 * Awaits a task and returns what it raised instead of letting it escape.
 */
#include "core/Outcome.h"

namespace kivo::core {

QCoro::Task<Failure> failureOf(QCoro::Task<> task) {
    Failure failure;
    try {
        co_await std::move(task);
    } catch (...) {
        failure.error = std::current_exception();
    }
    co_return failure;
}

} // namespace kivo::core
