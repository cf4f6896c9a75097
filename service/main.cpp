// kivo-demo-service: a loopback HTTPS service that speaks everything the
// Kivo TV client relies on. `kivo-demo-service --help` lists the options.

#include "Service.h"

#include "kivo/ServiceConfig.h"

#include <QCommandLineParser>
#include <QDateTime>
#include <QDir>
#include <QGuiApplication>
#include <QStandardPaths>

#include <QSocketNotifier>

#include <csignal>
#include <cstdio>
#include <sys/socket.h>
#include <unistd.h>

using namespace kivo::demo;

namespace {

// The handler gets nothing but the signal number, so the socket pair has to be global. End 0 is
// written by the handler, end 1 is watched by the event loop; both stay -1 until quitOnSignals has
// run.
int signalPipe[2] = {-1, -1};

// A signal can interrupt the program anywhere, even inside malloc, so the handler may call only
// async-signal-safe functions. write is one; QCoreApplication::quit is not, and is left to the
// notifier.
void onSignal(int) {
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(signalPipe[0], &byte, 1);
}

// SIGINT and SIGTERM end the event loop, so running ffmpeg steps are stopped
// and their unfinished output removed.
void quitOnSignals(QObject *context) {
    // Without the pair no handler is installed, and both signals keep their default action of
    // ending the process at once.
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, signalPipe) != 0)
        return;
    // Turns the byte from the handler into an ordinary event, so quit runs on the event loop's
    // thread. The context owns the notifier.
    auto *notifier = new QSocketNotifier(signalPipe[1], QSocketNotifier::Read, context);
    QObject::connect(notifier, &QSocketNotifier::activated, context, [] { QCoreApplication::quit(); });
    // The handlers go in last, when the pair and its listener exist; an earlier signal would write
    // to descriptor -1 and be lost.
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
}

// Parses into an int first, because the range must be checked before narrowing: 70000 cast
// straight to quint16 would become 4464. Text that is no number, 0 and 65536 give nullopt.
std::optional<quint16> port(const QString &text) {
    bool ok = false;
    const int value = text.toInt(&ok);
    if (!ok || value < 1 || value > 65535)
        return std::nullopt;
    return quint16(value);
}

} // namespace

// Turns the command line into ServiceOptions, starts the service and runs the event loop until a
// signal ends it. The exit status is 2 for a bad option, 1 when the service cannot start,
// otherwise that of the event loop.
int main(int argc, char **argv) {
    // Images are drawn with QPainter; no display is needed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // The constructor picks the platform plugin, so the variable above must be set before it.
    QGuiApplication app(argc, argv);
    // QStandardPaths builds the default data and cache folders from these names, so they must be
    // set before the folders are asked for below.
    QCoreApplication::setApplicationName(QStringLiteral("kivo-demo-service"));
    QCoreApplication::setOrganizationName(QString());

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Local HTTPS service for Kivo TV: API on https://localhost:API-PORT, media and images on "
                       "http://127.0.0.1:MEDIA-PORT."));
    parser.addHelpOption();
    const QCommandLineOption apiPort(QStringLiteral("api-port"), QStringLiteral("HTTPS port of the API (47443)."),
                                     QStringLiteral("port"), QStringLiteral("47443"));
    const QCommandLineOption mediaPort(QStringLiteral("media-port"),
                                       QStringLiteral("Plain HTTP port of media and images (47080)."),
                                       QStringLiteral("port"), QStringLiteral("47080"));
    const QCommandLineOption cert(QStringLiteral("cert"), QStringLiteral("PEM certificate (default: the build's)."),
                                  QStringLiteral("file"), QString::fromUtf8(build::certFile));
    // Must be the private key of the certificate in use: whoever passes --cert normally has to
    // pass --key as well.
    const QCommandLineOption key(QStringLiteral("key"), QStringLiteral("PEM private key (default: the build's)."),
                                 QStringLiteral("file"), QString::fromUtf8(build::keyFile));
    // This option and --media-dir declare no default here; isSet decides further down whether the
    // standard folder is used.
    const QCommandLineOption dataDir(QStringLiteral("data-dir"),
                                     QStringLiteral("Folder of the persistent state (sessions, devices, watch later)."),
                                     QStringLiteral("dir"));
    const QCommandLineOption mediaDir(QStringLiteral("media-dir"),
                                      QStringLiteral("Cache folder of the generated media."), QStringLiteral("dir"));
    const QCommandLineOption noMedia(
        QStringLiteral("no-media"),
        QStringLiteral("Do not make media with ffmpeg; media not in the cache answer 503."));
    const QCommandLineOption ffmpeg(QStringLiteral("ffmpeg"), QStringLiteral("The ffmpeg program to use."),
                                    QStringLiteral("program"), QStringLiteral("ffmpeg"));
    const QCommandLineOption update(QStringLiteral("update"),
                                    QStringLiteral("Update announced by the bootstrap: none, optional or forced."),
                                    QStringLiteral("kind"), QStringLiteral("none"));
    const QCommandLineOption updateCode(QStringLiteral("update-version-code"),
                                        QStringLiteral("Announced version code (default: the client's plus one)."),
                                        QStringLiteral("code"));
    const QCommandLineOption updateName(
        QStringLiteral("update-version-name"),
        QStringLiteral("Announced version name (default: the client's, patch plus one)."), QStringLiteral("name"));
    // The default is 30 * 24 * 3600 = 2592000 seconds, the same as in ServiceOptions; change both
    // together.
    const QCommandLineOption tokenTtl(QStringLiteral("token-ttl"),
                                      QStringLiteral("Lifetime of access tokens in seconds (30 days)."),
                                      QStringLiteral("seconds"), QString::number(30 * 24 * 3600));
    const QCommandLineOption fault(QStringLiteral("fault"),
                                   QStringLiteral("Fault rule PATH=MODE[,times=N]; MODE is slow:MS, status:CODE, "
                                                  "malformed-json, invalid-utf8, drop or redirect:URL (a 302 to URL, "
                                                  "absolute or a path). Repeatable."),
                                   QStringLiteral("rule"));
    const QCommandLineOption liveFault(QStringLiteral("live-fault"),
                                       QStringLiteral("Live fault CHANNEL=stall:SECONDS or CHANNEL=break:SECONDS, "
                                                      "optionally ,after=SECONDS. Repeatable."),
                                       QStringLiteral("rule"));
    const QCommandLineOption quiet(QStringLiteral("quiet"), QStringLiteral("Do not log requests."));
    parser.addOptions({apiPort, mediaPort, cert, key, dataDir, mediaDir, noMedia, ffmpeg, update, updateCode,
                       updateName, tokenTtl, fault, liveFault, quiet});
    // Ends the process itself for --help and for unknown options, so the code below runs only with
    // a command line that parsed.
    parser.process(app);

    ServiceOptions options;
    const auto api = port(parser.value(apiPort));
    const auto media = port(parser.value(mediaPort));
    bool ttlOk = false;
    options.tokenTtlSeconds = parser.value(tokenTtl).toLongLong(&ttlOk);
    const QString updateKind = parser.value(update);
    // Prints the message to stderr, leaving stdout to the ready line, and returns 2 as the exit
    // status for wrong options.
    auto fail = [](const QString &message) {
        std::fprintf(stderr, "kivo-demo-service: %s\n", qPrintable(message));
        return 2;
    };
    // The order matters: the ports are dereferenced only once both are known to hold a value.
    if (!api || !media || *api == *media)
        return fail(QStringLiteral("--api-port and --media-port need two different ports from 1 to 65535"));
    // toLongLong gives 0 for text that is no number; ttlOk tells that apart, though 0 is refused
    // as well.
    if (!ttlOk || options.tokenTtlSeconds < 1)
        return fail(QStringLiteral("--token-ttl needs a positive number of seconds"));
    if (updateKind != QLatin1String("none") && updateKind != QLatin1String("optional") &&
        updateKind != QLatin1String("forced"))
        return fail(QStringLiteral("--update must be none, optional or forced"));
    // Without the option the field stays empty, which is different from an announced code of 0.
    if (parser.isSet(updateCode)) {
        bool ok = false;
        options.updateVersionCode = parser.value(updateCode).toInt(&ok);
        // toInt accepts a sign, so "-3" parses and needs the second test; 0 passes.
        if (!ok || *options.updateVersionCode < 0)
            return fail(QStringLiteral("--update-version-code needs a whole number"));
    }
    options.apiPort = *api;
    options.mediaPort = *media;
    options.certFile = parser.value(cert);
    options.keyFile = parser.value(key);
    options.dataDir = parser.isSet(dataDir) ? parser.value(dataDir)
                                            : QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
    options.mediaDir = parser.isSet(mediaDir) ? parser.value(mediaDir)
                                              : QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    options.generateMedia = !parser.isSet(noMedia);
    options.ffmpeg = parser.value(ffmpeg);
    options.update = updateKind;
    options.updateVersionName = parser.value(updateName);
    // values keeps each occurrence of a repeatable option, where value would return only the last
    // one.
    options.faults = parser.values(fault);
    options.liveFaults = parser.values(liveFault);
    options.logRequests = !parser.isSet(quiet);
    // These three have no command line option; they always come from the build's configuration.
    options.clientSecret = QString::fromUtf8(build::clientSecret);
    options.storageKey = QString::fromUtf8(build::storageKey);
    options.storageIv = QString::fromUtf8(build::storageIv);

    // The clock gives milliseconds since the Unix epoch, the unit of the times kept for sessions
    // and nonces.
    DemoService service(options, [] { return QDateTime::currentMSecsSinceEpoch(); });
    QString error;
    // fail returns 2, so a failed start exits with 2 - 1 = 1 and scripts can tell it from a wrong
    // option.
    if (!service.start(&error))
        return fail(error) - 1;

    // A signal arriving before exec is not lost: its byte waits in the socket until the event loop
    // runs.
    quitOnSignals(&app);
    logLine(QStringLiteral("state in %1").arg(options.dataDir));
    logLine(QStringLiteral("update announcement: %1").arg(options.update));
    // Tests and scripts wait for this line.
    std::printf("kivo-demo-service ready: api https://localhost:%u media http://127.0.0.1:%u\n",
                unsigned(options.apiPort), unsigned(options.mediaPort));
    // stdout is usually fully buffered when it goes to a pipe, so without the flush a waiting
    // script would not see the line while exec runs.
    std::fflush(stdout);
    return app.exec();
}
