// The cost of ApiClient.get (pin check, headers, signing, time-out, decoding)
// against the least a caller could do for the same result: a bare
// QNetworkAccessManager GET of the same loopback HTTPS resource whose body is
// parsed by the same parser into the same kind of value (nlohmann
// ordered_json), so the figure is the client's own overhead, not the parse.
//
// The server runs on its own thread with a self-signed certificate. ApiClient
// accepts it through its certificate pin; the bare client trusts it as a CA.
// Both keep their connection warm, so the TLS handshake (and with it the pin
// check) happens once per client during warm-up. Rounds of both clients are
// interleaved; each figure is the median of the per-round means.

#include "net/ApiClient.h"
#include "net/support/TestCertificates.h"
#include "net/support/TestServers.h"
#include "support/Await.h"

#include <QCoreApplication>
#include <QCoro/QCoroNetworkReply>
#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSslConfiguration>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

using namespace kivo;
using namespace std::chrono_literals;

namespace {

constexpr int kWarmup = 50;
constexpr int kRounds = 100;
constexpr int kPerRound = 25;

// A page of 20 titles, about the size of a real catalogue page.
QByteArray samplePage() {
    Json items = Json::array();
    for (int i = 0; i < 20; ++i) {
        Json item = Json::object();
        item["id"] = i + 1;
        item["slug"] = "title-" + std::to_string(i + 1);
        item["title"] = "A Title Of Some Length Number " + std::to_string(i + 1);
        item["poster"] = "https://images.kivo.test/posters/" + std::to_string(i + 1) + ".jpg";
        item["year"] = 2000 + i;
        item["rating"] = 7.5;
        item["type"] = "movie";
        item["isAdult"] = false;
        item["genres"] = Json::array({"Drama", "Thriller"});
        items.push_back(item);
    }
    Json page = Json::object();
    page["items"] = items;
    page["page"] = 1;
    page["total"] = 400;
    return QByteArray::fromStdString(page.dump());
}

// This thread's CPU time, in microseconds.
double threadCpuUs() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e6 + double(now.tv_nsec) / 1e3;
}

// One round's means per request: wall time, and the CPU time of the thread
// that asks (the UI thread in the app).
struct Round {
    double wallUs = 0;
    double cpuUs = 0;
};

class RoundClock {
public:
    RoundClock() : m_cpu(threadCpuUs()) { m_wall.start(); }
    Round per(int count) const {
        return {double(m_wall.nsecsElapsed()) / 1000.0 / count, (threadCpuUs() - m_cpu) / count};
    }

private:
    QElapsedTimer m_wall;
    double m_cpu;
};

QCoro::Task<Round> timeClient(net::ApiClient &api, int count) {
    const QString path = QStringLiteral("/api/v1/movies");
    const net::QueryMap query{{QStringLiteral("page"), 1}, {QStringLiteral("limit"), 20}};
    const RoundClock clock;
    for (int i = 0; i < count; ++i) {
        const net::ApiBody body = co_await api.get(path, false, query);
        if (!body || !body->is_object())
            throw std::runtime_error("unexpected answer");
    }
    co_return clock.per(count);
}

QCoro::Task<Round> timeBare(QNetworkAccessManager &manager, QNetworkRequest request, int count) {
    const RoundClock clock;
    for (int i = 0; i < count; ++i) {
        QNetworkReply *reply = manager.get(request);
        co_await reply;
        const QByteArray body = reply->readAll();
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        const QString error = reply->errorString();
        reply->deleteLater();
        if (status != 200 || body.isEmpty())
            throw std::runtime_error(("bare request failed: " + error).toStdString());
        const Json value = Json::parse(body.begin(), body.end(), nullptr, false);
        if (!value.is_object())
            throw std::runtime_error("bare request: unexpected answer");
    }
    co_return clock.per(count);
}

double median(const std::vector<Round> &rounds, double Round::*figure) {
    std::vector<double> values;
    for (const Round &round : rounds)
        values.push_back(round.*figure);
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char *argv[]) {
    QCoreApplication app(argc, argv);

    const test::TestIdentity identity =
        test::makeIdentity({QStringLiteral("localhost"), {QStringLiteral("localhost")}});
    const QByteArray page = samplePage();

    QThread serverThread;
    serverThread.start();
    auto *server = new test::TlsTestServer(identity);
    server->handler = [page](const test::ServerRequest &) {
        return test::ServerReply{200, page, "application/json", {}};
    };
    server->moveToThread(&serverThread);
    quint16 port = 0;
    QMetaObject::invokeMethod(
        server, [&] { port = server->start(); }, Qt::BlockingQueuedConnection);
    if (port == 0) {
        std::fprintf(stderr, "bench api-overhead: no loopback port\n");
        return 1;
    }
    const QString base = QStringLiteral("https://127.0.0.1:%1").arg(port);

    // ApiClient: the shipped transport, the server's certificate pinned, the
    // pins fresh (their refresh is a twelve-hourly request, not per call).
    auto pins = std::make_shared<net::PinSet>(QStringList{net::certificateDigest(identity.der)}, QStringList{});
    pins->replace(pins->certPins(), pins->spkiPins(), net::systemNow());
    net::ApiSettings settings = net::ApiSettings::fromBuild();
    settings.baseUrl = base;
    net::ApiClient api(nullptr, settings, net::ApiOptions{{}, pins, {}, 25s});

    // The bare client trusts the certificate as its only CA.
    QNetworkAccessManager manager;
    QNetworkRequest request(QUrl(base + QStringLiteral("/api/v1/movies?page=1&limit=20")));
    QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
    ssl.setCaCertificates({identity.certificate});
    request.setSslConfiguration(ssl);

    int status = 0;
    try {
        test::await(timeClient(api, kWarmup));
        test::await(timeBare(manager, request, kWarmup));
        std::vector<Round> client, bare;
        for (int round = 0; round < kRounds; ++round) {
            client.push_back(test::await(timeClient(api, kPerRound)));
            bare.push_back(test::await(timeBare(manager, request, kPerRound)));
        }
        const double c = median(client, &Round::wallUs);
        const double b = median(bare, &Round::wallUs);
        std::printf("bench api-overhead: %.1f us (x%.2f vs %.1f us bare QNetworkAccessManager GET + parse)\n", c, c / b,
                    b);
        const double cc = median(client, &Round::cpuUs);
        const double bc = median(bare, &Round::cpuUs);
        std::printf("bench api-overhead-cpu: %.1f us (x%.2f vs %.1f us bare QNetworkAccessManager GET + parse)\n", cc,
                    cc / bc, bc);
    } catch (const std::exception &error) {
        std::fprintf(stderr, "bench api-overhead: %s\n", error.what());
        status = 1;
    }

    QMetaObject::invokeMethod(
        server, [server] { delete server; }, Qt::BlockingQueuedConnection);
    serverThread.quit();
    serverThread.wait();
    return status;
}
