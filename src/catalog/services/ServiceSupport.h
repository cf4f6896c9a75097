#pragma once

// Small rules every catalogue service and state holder shares: the page size,
// how identifiers enter request paths, and how a failure becomes the text a
// screen shows.

#include <QCoro/QCoroTask>
#include <QString>

#include <exception>
#include <optional>

namespace kivo::catalog {

// Every paged list asks for 20 items; a list has more while a page is full.
inline constexpr int pageSize = 20;

// The wording for a failure that is not an ApiException.
QString genericFailureText();

// An identifier (slug, season id, actor slug, live id, watch-later id) as one
// percent-encoded path segment: "/", "?", "#", "%" and every other character
// outside the unreserved set are encoded, so the identifier cannot leave its
// segment. "." and ".." cannot be sent as a segment at all (every URL layer
// resolves them, encoded or not): they raise ApiException "Invalid
// identifier." and no request is made.
QString pathSegment(const QString &identifier);

// The ApiException's message when the failure is one, otherwise `fallback`.
QString failureMessage(std::exception_ptr error, const QString &fallback);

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

} // namespace kivo::catalog
