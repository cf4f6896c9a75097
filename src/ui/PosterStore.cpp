/*
 * Shares one request among those who ask for the same picture, then keeps its bytes or notes the
 * failure. fetch() turns away URLs still in their retry wait, joins a pending request or starts
 * load(), a coroutine that awaits the worker's answer and calls the waiters. fetch() does not look
 * among the kept pictures, so callers check kept() first, as prefetchCardPictures() does.
 */
#include "ui/PosterStore.h"

#include "core/LiveGuard.h"
#include "ui/PosterLoader.h"

#include <QCoro/QCoroFuture>
#include <QQmlEngine>

#include <algorithm>

namespace kivo::ui {

PosterStore &PosterStore::instance() {
    static PosterStore store;
    return store;
}

PosterStore::PosterStore(int keptKib, Duration firstRetry, Duration lastRetry)
    : m_kept(keptKib), m_firstRetry(firstRetry), m_lastRetry(std::max(firstRetry, lastRetry)) {}

void PosterStore::fetch(PosterLoader &loader, const QString &url, QObject *owner, Done done) {
    if (retryIn(url) > Duration::zero()) {
        // Failed lately: the asker gets the failure without a request.
        if (owner)
            QMetaObject::invokeMethod(
                owner, [done = std::move(done)] { done({}, false); }, Qt::QueuedConnection);
        return;
    }
    auto pending = m_waiting.find(url);
    // A request of a loader that has gone answers nobody here.
    const bool start = pending == m_waiting.end() || !pending->loader;
    if (start)
        pending = m_waiting.insert(url, Pending{++m_lastId, &loader, {}});
    // Added before load() starts, since the coroutine runs within this call up to its first wait.
    if (owner)
        pending->waiting.append({QPointer<QObject>(owner), std::move(done)});
    if (start)
        load(loader, url, pending->id);
}

// Takes `url` by value: the coroutine outlives the call, and a reference could dangle after the
// wait.
QCoro::Task<> PosterStore::load(PosterLoader &loader, QString url, quint64 id) {
    const core::LiveGuard alive(this);
    QFuture<PosterAnswer> request = loader.load(url);
    const PosterAnswer answer = co_await request;
    if (!alive)
        co_return;
    const auto pending = m_waiting.constFind(url);
    // Another id means a newer request has replaced this one and will answer in its place.
    if (pending == m_waiting.cend() || pending->id != id)
        co_return;
    // Taken out before the callbacks run, so one that fetches the same URL again starts a new
    // request instead of joining a finished one.
    const Pending answered = m_waiting.take(url);
    if (!answer.bytes.isEmpty()) {
        m_failures.remove(url);
        // The cost is in KiB, like the cache's limit, and at least 1: 500 bytes would otherwise
        // count as 0. The cache owns the copy.
        m_kept.insert(url, new QByteArray(answer.bytes), std::max<qsizetype>(1, answer.bytes.size() / 1024));
    } else if (!answer.dropped) {
        failed(url);
    }
    for (const auto &[waiter, callback] : answered.waiting)
        if (waiter)
            callback(answer.bytes, answer.fromNetwork);
}

void PosterStore::failed(const QString &url) {
    Failure &failure = m_failures[url];
    // With the default times the waits run 5, 10, 20, 40, 80, 160 and then 300 seconds. The entry
    // outlives its wait and goes only on a success, so the doubling carries on.
    failure.wait = failure.wait == Duration::zero() ? m_firstRetry : std::min(failure.wait * 2, m_lastRetry);
    failure.retryAt = QDeadlineTimer(failure.wait);
}

PosterStore::Duration PosterStore::retryIn(const QString &url) const {
    const auto failure = m_failures.constFind(url);
    if (failure == m_failures.cend())
        return Duration::zero();
    return std::max(Duration::zero(), std::chrono::duration_cast<Duration>(failure->retryAt.remainingTimeAsDuration()));
}

void prefetchCardPictures(QQmlEngine &engine, const QStringList &urls) {
    PosterStore &store = PosterStore::instance();
    for (const QString &url : urls)
        if (!url.isEmpty() && !store.kept(url))
            store.fetch(PosterLoader::of(engine), url, nullptr, {});
}

} // namespace kivo::ui
