#pragma once

// Runs the local demo service as a separate process on free loopback ports,
// for tests that need the real peer.

#include "support/BuildPaths.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QPair>
#include <QProcess>
#include <QStringList>
#include <QTcpServer>

namespace kivo::test {

// Two loopback ports that were free a moment ago.
inline QPair<quint16, quint16> freePorts() {
    QTcpServer a, b;
    a.listen(QHostAddress::LocalHost, 0);
    b.listen(QHostAddress::LocalHost, 0);
    return {a.serverPort(), b.serverPort()};
}

class DemoService {
public:
    // On free loopback ports; without withMedia no media are generated.
    DemoService(const QString &dataDir, const QString &mediaDir, const QStringList &extra = {},
                bool withMedia = false) {
        const auto ports = freePorts();
        apiPort = ports.first;
        mediaPort = ports.second;
        QStringList args{QStringLiteral("--api-port"),   QString::number(apiPort),
                         QStringLiteral("--media-port"), QString::number(mediaPort),
                         QStringLiteral("--data-dir"),   dataDir,
                         QStringLiteral("--media-dir"),  mediaDir};
        if (!withMedia)
            args << QStringLiteral("--no-media");
        m_process.setProgram(demoServiceExe());
        m_process.setArguments(args + extra);
    }
    ~DemoService() { stop(); }

    // Starts the program and waits for its ready line.
    bool start() {
        m_out.clear();
        m_process.start();
        if (!m_process.waitForStarted(10000))
            return false;
        QElapsedTimer timer;
        timer.start();
        while (!m_out.contains("ready") && timer.elapsed() < 20000) {
            if (m_process.state() == QProcess::NotRunning)
                return false;
            m_process.waitForReadyRead(200);
            m_out += m_process.readAllStandardOutput();
        }
        return m_out.contains("ready");
    }

    // Ends the program (SIGTERM) and returns its exit code.
    int stop() {
        if (m_process.state() == QProcess::NotRunning)
            return m_process.exitCode();
        m_process.terminate();
        if (!m_process.waitForFinished(10000)) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
        m_log += m_process.readAllStandardError();
        return m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -1;
    }

    QByteArray log() {
        m_log += m_process.readAllStandardError();
        return m_log;
    }

    QString baseUrl() const { return QStringLiteral("https://localhost:%1").arg(apiPort); }
    QString api(const QString &path) const { return baseUrl() + path; }
    QString media(const QString &path) const {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(mediaPort).arg(path);
    }

    quint16 apiPort = 0;
    quint16 mediaPort = 0;

private:
    QProcess m_process;
    QByteArray m_out;
    QByteArray m_log;
};

// The demo accounts.
inline const QString premiumEmail = QStringLiteral("premium@kivo.test");
inline const QString premiumPassword = QStringLiteral("KivoPremium-2024");
inline const QString freeEmail = QStringLiteral("free@kivo.test");
inline const QString freePassword = QStringLiteral("KivoFree-2024");

} // namespace kivo::test
