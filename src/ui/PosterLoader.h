#pragma once

// The poster requests of one QML engine, on a thread of their own.

#include <QByteArray>
#include <QFuture>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QThread>

#include <chrono>

class QQmlEngine;

namespace kivo::ui {

// One poster's answer: its bytes, empty when the request failed (an error
// status, a dropped or timed-out connection, an empty body) or was dropped
// with its loader (`dropped`).
struct PosterAnswer {
    QByteArray bytes;
    bool fromNetwork = false;
    bool dropped = false;
};

// Fetches pictures on a worker thread through a network access of its own,
// made there: with a cache folder, the shared disk cache of ImageCache.h (its
// certificate rules, and its reads, writes, size keeping and folder scan all
// on that thread, never on the UI thread). A request that receives nothing
// for `transferTimeout` fails. Made, used and destroyed on the UI thread;
// destroying it stops the worker, and every answer not yet given is a
// failure.
class PosterLoader : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds defaultTimeout{15000};

    // `cacheFolder` empty: no disk cache.
    explicit PosterLoader(QString cacheFolder, QStringList trustedHosts = {},
                          std::chrono::milliseconds transferTimeout = defaultTimeout, QObject *parent = nullptr);
    ~PosterLoader() override;

    // The loader of an engine, made on first use (a child of the engine) with
    // the cache folder and trusted hosts of its image cache
    // (installImageCache); without one, with no disk cache.
    static PosterLoader &of(QQmlEngine &engine);

    // The future always ends with one answer, handed over on the UI thread
    // by whoever awaits it.
    QFuture<PosterAnswer> load(const QString &url);

private:
    std::chrono::milliseconds m_timeout;
    QThread m_thread;
    // Lives on the worker thread: the parent of its network access.
    QObject *m_home = nullptr;
};

} // namespace kivo::ui
