#pragma once

#include "core/Scope.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <exception>
#include <optional>

namespace kivo::core {

// The value of a future provider: loading, a value, or an error.
template<typename T>
class AsyncValue {
public:
    enum class State { Loading, Data, Error };

    static AsyncValue loading() { return AsyncValue(); }
    static AsyncValue data(T value) {
        AsyncValue v;
        v.m_state = State::Data;
        v.m_value = std::move(value);
        return v;
    }
    static AsyncValue error(QString message, std::exception_ptr exception = nullptr) {
        AsyncValue v;
        v.m_state = State::Error;
        v.m_error = std::move(message);
        v.m_exception = exception;
        return v;
    }

    State state() const { return m_state; }
    bool isLoading() const { return m_state == State::Loading; }
    bool hasValue() const { return m_state == State::Data; }
    bool hasError() const { return m_state == State::Error; }
    const T *value() const { return m_value ? &*m_value : nullptr; }
    const QString &errorMessage() const { return m_error; }
    std::exception_ptr exception() const { return m_exception; }

private:
    State m_state = State::Loading;
    std::optional<T> m_value;
    QString m_error;
    std::exception_ptr m_exception;
};

// The text of an exception, for error states.
QString errorText(std::exception_ptr error);

namespace detail {
template<typename T>
QCoro::Task<> driveFuture(QCoro::Task<T> task, std::function<void(AsyncValue<T>)> set) {
    try {
        T value = co_await std::move(task);
        set(AsyncValue<T>::data(std::move(value)));
    } catch (...) {
        const auto error = std::current_exception();
        set(AsyncValue<T>::error(errorText(error), error));
    }
}
} // namespace detail

// Factory of a future provider: runs the load when the provider is created
// (again after each recreation) and publishes its outcome.
template<typename T>
std::function<AsyncValue<T>(Ref &)> futureFactory(std::function<QCoro::Task<T>(Ref &)> load) {
    return [load = std::move(load)](Ref &ref) {
        auto set = ref.setter<AsyncValue<T>>();
        try {
            detail::driveFuture<T>(load(ref), set);
        } catch (...) {
            const auto error = std::current_exception();
            return AsyncValue<T>::error(errorText(error), error);
        }
        return AsyncValue<T>::loading();
    };
}

template<typename T>
using FutureProvider = Provider<AsyncValue<T>>;

} // namespace kivo::core
