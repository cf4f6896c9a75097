#pragma once

// The pictures of poster cards, fetched off the UI thread (PosterLoader.h,
// through the shared disk cache) and kept in memory as their bytes.

#include <QByteArray>
#include <QCache>
#include <QDeadlineTimer>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <utility>

class QQmlEngine;

namespace kivo::ui {

class PosterLoader;

// The pictures of cards, as their bytes, by URL: each is fetched once while
// any card asks for it (later askers wait for the same answer) and then kept
// in memory for the cards that show it again. A picture whose request
// failed is not asked for again before its retry time: `firstRetry` after
// the first failure, twice as long after each further one (at most
// `lastRetry`); until then askers get the failure at once. UI thread only.
class PosterStore : public QObject {
public:
    using Done = std::function<void(const QByteArray &bytes, bool fromNetwork)>;
    using Duration = std::chrono::milliseconds;

    static constexpr int defaultKeptKib = 32 * 1024;
    static constexpr Duration defaultFirstRetry{5000};
    static constexpr Duration defaultLastRetry{300000};

    // The app's store.
    static PosterStore &instance();

    explicit PosterStore(int keptKib = defaultKeptKib, Duration firstRetry = defaultFirstRetry,
                         Duration lastRetry = defaultLastRetry);

    const QByteArray *kept(const QString &url) { return m_kept.object(url); }
    // Drops every picture kept in memory; the disk cache keeps its own.
    void forgetKept() { m_kept.clear(); }

    // Calls `done` (unless `owner` is gone by then) with the bytes, empty
    // when the request failed, always later, never within the call; without
    // an owner, only keeps them. Failures are logged by the loader's network
    // access.
    void fetch(PosterLoader &loader, const QString &url, QObject *owner, Done done);

    // How long until a picture whose request failed is asked for again;
    // zero when it may be now.
    Duration retryIn(const QString &url) const;

private:
    QCoro::Task<> load(PosterLoader &loader, QString url, quint64 id);
    void failed(const QString &url);

    QCache<QString, QByteArray> m_kept;
    Duration m_firstRetry;
    Duration m_lastRetry;
    struct Pending {
        quint64 id = 0;
        QPointer<PosterLoader> loader;
        QList<std::pair<QPointer<QObject>, Done>> waiting;
    };
    QHash<QString, Pending> m_waiting;
    quint64 m_lastId = 0;
    struct Failure {
        Duration wait{0};
        QDeadlineTimer retryAt;
    };
    QHash<QString, Failure> m_failures;
};

// Starts fetching card pictures ahead of the cards that will show them, in
// the order given (a page that knows its first screen asks for it while
// its cards are still being made). Cards that ask later wait for the same
// answer; pictures already kept are skipped. UI thread only.
void prefetchCardPictures(QQmlEngine &engine, const QStringList &urls);

} // namespace kivo::ui
