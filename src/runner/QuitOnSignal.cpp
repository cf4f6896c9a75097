/*
 * Turns SIGTERM and SIGINT into a normal quit of the event loop. The handler only writes the
 * signal number to a pipe, and a notifier on the read end does the logging and quitting outside
 * signal context.
 */
#include "runner/QuitOnSignal.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace kivo::runner {
namespace {

Q_LOGGING_CATEGORY(lcRunner, "kivo.runner", QtInfoMsg)

int signalPipe[2] = {-1, -1};

extern "C" void onQuitSignal(int number) {
    // write may change errno under the code that was interrupted, so it is put back.
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(number);
    // A full pipe already holds a quit request.
    [[maybe_unused]] const auto written = ::write(signalPipe[1], &byte, 1);
    errno = saved;
}

} // namespace

void quitOnSignals(QCoreApplication &app) {
    // Non-blocking, so the handler cannot hang on a full pipe and the draining loop ends when it
    // is empty. On failure the signals keep their previous handling.
    if (::pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        qCWarning(lcRunner, "Cannot watch for SIGTERM and SIGINT: %s", std::strerror(errno));
        return;
    }
    auto *notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, &app, [] {
        unsigned char byte = 0;
        int number = 0;
        while (::read(signalPipe[0], &byte, 1) == 1)
            number = byte;
        qCInfo(lcRunner, "kivo-tv: quitting on %s", number == SIGINT ? "SIGINT" : "SIGTERM");
        QCoreApplication::quit();
    });
    struct sigaction action = {};
    action.sa_handler = onQuitSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int number : {SIGTERM, SIGINT})
        if (::sigaction(number, &action, nullptr) != 0)
            qCWarning(lcRunner, "Cannot handle signal %d: %s", number, std::strerror(errno));
}

} // namespace kivo::runner
