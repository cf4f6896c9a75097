#pragma once

// The benchmark's loopback media server on a thread of its own. Served from
// the main thread, it would answer only between the passes of the rounds'
// waits (QTest::qWaitFor sleeps 10 ms between them), which added tens of
// milliseconds to every side's opening, engines, players and bare limit alike.

#include "MediaServer.h"

#include <QThread>

#include <memory>

namespace kivo::bench {

class ServerThread {
public:
    explicit ServerThread(const QString &root) {
        m_thread.start();
        m_context.moveToThread(&m_thread);
        QMetaObject::invokeMethod(
            &m_context, [&] { m_server = std::make_unique<test::MediaServer>(root); }, Qt::BlockingQueuedConnection);
    }
    ~ServerThread() {
        QMetaObject::invokeMethod(
            &m_context, [&] { m_server.reset(); }, Qt::BlockingQueuedConnection);
        m_thread.quit();
        m_thread.wait();
    }
    ServerThread(const ServerThread &) = delete;
    ServerThread &operator=(const ServerThread &) = delete;

    QUrl url(const QString &path) const { return m_server->url(path); }

private:
    QThread m_thread;
    QObject m_context;
    std::unique_ptr<test::MediaServer> m_server;
};

} // namespace kivo::bench
