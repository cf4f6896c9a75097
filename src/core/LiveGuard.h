#pragma once

#include <QPointer>

namespace kivo::core {

// A trap of QCoro 0.8: `co_return member;` (any lvalue that is not a local
// variable) MOVES from it, because the promise's forwarding overload wins
// and calls std::move. Return a copy instead: `co_return Type(member);`.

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

} // namespace kivo::core
