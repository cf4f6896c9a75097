#pragma once

// What a task produced: its value or what it raised, caught so that the
// caller can decide after the await (and after checking its owner still
// lives) what to do with it.

#include <QCoro/QCoroTask>

#include <exception>
#include <optional>

namespace kivo::core {

// The outcome of a task: its value, or what it raised.
template<typename T>
struct Outcome {
    std::optional<T> value;
    std::exception_ptr failure;
};

template<typename T>
QCoro::Task<Outcome<T>> capture(QCoro::Task<T> task) {
    Outcome<T> outcome;
    try {
        outcome.value.emplace(co_await std::move(task));
    } catch (...) {
        outcome.failure = std::current_exception();
    }
    co_return outcome;
}

// What a task without a value raised; empty when it succeeded.
struct Failure {
    std::exception_ptr error;
    explicit operator bool() const { return bool(error); }
};
QCoro::Task<Failure> failureOf(QCoro::Task<> task);

} // namespace kivo::core
