#pragma once

#include <QPointer>

namespace kivo {

// Liveness guard for coroutines that belong to a QObject: take one before the
// first co_await and test it after every co_await before touching the owner.
//
//     const LiveGuard alive(this);
//     auto value = co_await load();
//     if (!alive) co_return;
template<typename T>
class LiveGuard {
public:
    explicit LiveGuard(T *owner) : m_owner(owner) {}
    explicit operator bool() const { return !m_owner.isNull(); }

private:
    QPointer<T> m_owner;
};

template<typename T>
LiveGuard(T *) -> LiveGuard<T>;

} // namespace kivo
