#pragma once

#include <QObject>
#include <QPointer>

#include <memory>

namespace kivo::core {

// Traps of coroutines here, each met in this code:
// - QCoro 0.8: `co_return member;` (any lvalue that is not a local variable)
//   MOVES from it, because the promise's forwarding overload wins and calls
//   std::move. Return a copy instead: `co_return Type(member);`.
// - GCC 12 destroys the temporaries of a co_await expression late and
//   sometimes twice (heap corruption): no `co_return co_await f();` and no
//   lambda with captures made inside the awaited expression. Await into a
//   named local, then use it.
// - GCC 12 never frees the frame of a coroutine that awaits inside an `if`
//   condition: await into a local, then test it.

// Generations of an owner's results. advance() starts a new generation (a
// newer search, a reset, a release): every guard taken before it goes stale.
class Epoch {
public:
    Epoch() = default;
    Epoch(const Epoch &) = delete;
    Epoch &operator=(const Epoch &) = delete;

    // Starts a new generation: every guard taken before goes stale.
    void advance() { ++*m_current; }

private:
    template<typename T>
    friend class LiveGuard;
    std::shared_ptr<quint64> m_current = std::make_shared<quint64>(0);
};

// Whether a coroutine's result is still wanted: its owner (a QObject) still
// lives and, when an Epoch is given, no newer generation has started since the
// guard was taken. Take one before the first co_await and test it after every
// co_await before touching the owner:
//
//     const LiveGuard alive(this);                 // the owner lives
//     const LiveGuard current(this, m_searches);   // ... and nothing newer began
//     auto value = co_await load();
//     if (!current) co_return;
//
// The guard holds the epoch's counter, so testing it is safe after the owner
// is gone.
template<typename T>
class LiveGuard {
public:
    explicit LiveGuard(T *owner) : m_owner(owner) {}
    LiveGuard(T *owner, const Epoch &epoch)
        : m_owner(owner), m_epoch(epoch.m_current), m_generation(*epoch.m_current) {}

    explicit operator bool() const { return !m_owner.isNull() && (!m_epoch || *m_epoch == m_generation); }

private:
    QPointer<T> m_owner;
    std::shared_ptr<const quint64> m_epoch;
    quint64 m_generation = 0;
};

template<typename T>
LiveGuard(T *) -> LiveGuard<T>;
template<typename T>
LiveGuard(T *, const Epoch &) -> LiveGuard<T>;

} // namespace kivo::core
