// The bootstrap document, its value rules and the provider that holds it.

#include "account/AccountProviders.h"
#include "account/ServiceProviders.h"
#include "net/Bootstrap.h"
#include "net/support/MemoryTransport.h"
#include "support/Await.h"
#include "support/FakePlatform.h"

#include <QSignalSpy>
#include <QTest>

using namespace kivo;
using namespace kivo::net;
using namespace std::chrono_literals;
using kivo::test::await;

// Makes the enum storable in a QVariant, which addColumn and QFETCH rely on. It has to stay at
// global scope, outside the namespaces, because it specialises a Qt template.
Q_DECLARE_METATYPE(kivo::net::AppUpdateType)

namespace {

// Builds a client whose requests all end in the given memory transport. The third option, the
// clock, is left empty, so the pin set below is stamped with systemNow() to match.
std::shared_ptr<ApiClient> clientOver(std::shared_ptr<test::MemoryTransport> transport) {
    ApiSettings settings = ApiSettings::fromBuild();
    settings.baseUrl = QStringLiteral("https://api.kivo.test");
    settings.clientSecret = QStringLiteral("secret");
    auto pins = std::make_shared<PinSet>();
    // Both lists are empty but stamped as fetched just now, so no pins refresh is due before the
    // first request. Without the stamp the client would first ask for the pins document, and the
    // canned bootstrap body would be served to that request too.
    pins->replace({}, {}, systemNow());
    return std::make_shared<ApiClient>(nullptr, settings, ApiOptions{std::move(transport), pins, {}, 25s});
}

} // namespace

class BootstrapTest : public QObject {
    Q_OBJECT
private slots:
    void valueRules_data();
    void valueRules();
    void fetchIsASignedAnonymousGet();
    void everyFailureGivesNone();
    void providerFetchesOnce();
};

// Each row is read as if the running build had code 7. A code of 7 or less, or none that can be
// read, gives None with code 0 and no name, whatever the other members say. A code of 8 or more
// gives Optional, or Forced when the flag counts as true.
void BootstrapTest::valueRules_data() {
    QTest::addColumn<QByteArray>("version"); // the "version" object, or a whole document when it starts with '!'
    QTest::addColumn<AppUpdateType>("type");
    QTest::addColumn<qint64>("code");
    QTest::addColumn<QString>("name"); // null: absent

    using T = AppUpdateType;
    // clang-format off
    QTest::newRow("platform set used as a whole") << QByteArray(R"({"windowsVersionCode":9,"isForceUpdate":true,"versionName":"x"})") << T::Optional << qint64(9) << QString();
    // The row above has a usable windowsVersionCode, so the generic flag and name beside it are
    // ignored: Optional and no name despite isForceUpdate true. Here the platform set brings its
    // own members: 10 wins over the generic 99, "TRUE" matches in any case and the name is
    // trimmed.
    QTest::newRow("platform set with its own flag and name") << QByteArray( R"({"windowsVersionCode":10,"windowsForceUpdate":"TRUE","windowsVersionName":" 6.1.0 ","versionCode":99})") << T::Forced << qint64(10) << QStringLiteral("6.1.0");
    QTest::newRow("generic text code with spaces, flag \"1\"") << QByteArray(R"({"versionCode":" 8 ","isForceUpdate":"1"})") << T::Forced << qint64(8) << QString();
    // "abc" disqualifies the platform set as a whole, its force flag included. Code 11 then comes
    // from the generic set, which has no flag, hence Optional.
    QTest::newRow("unparseable platform code falls back") << QByteArray(R"({"windowsVersionCode":"abc","windowsForceUpdate":true,"versionCode":11})") << T::Optional << qint64(11) << QString();
    // Equal is not newer, and a force flag cannot turn the own version into an update.
    QTest::newRow("own version") << QByteArray(R"({"versionCode":7,"isForceUpdate":true})") << T::None << qint64(0) << QString();
    QTest::newRow("older version") << QByteArray(R"({"versionCode":"-3"})") << T::None << qint64(0) << QString();
    QTest::newRow("next version, no flag") << QByteArray(R"({"versionCode":8})") << T::Optional << qint64(8) << QString();
    // A fractional JSON number is cut, not rounded. 8.9 becomes 8, which is above 7; in the next
    // row 7.9 becomes 7, where rounding would have offered version 8.
    QTest::newRow("8.9 read as 8") << QByteArray(R"({"versionCode":8.9,"versionName":"6.0.6"})") << T::Optional << qint64(8) << QStringLiteral("6.0.6");
    QTest::newRow("7.9 read as 7") << QByteArray(R"({"versionCode":7.9})") << T::None << qint64(0) << QString();
    // Text is stricter than a number: "8.5" is rejected outright instead of being cut to 8.
    QTest::newRow("text 8.5 does not parse") << QByteArray(R"({"versionCode":"8.5"})") << T::None << qint64(0) << QString();
    QTest::newRow("bool code") << QByteArray(R"({"versionCode":true})") << T::None << qint64(0) << QString();
    QTest::newRow("unknown force text") << QByteArray(R"({"versionCode":8,"isForceUpdate":"yes"})") << T::Optional << qint64(8) << QString();
    QTest::newRow("force text false") << QByteArray(R"({"versionCode":8,"isForceUpdate":"FALSE"})") << T::Optional << qint64(8) << QString();
    // A number counts as true when it is not zero, so 2 forces and 0.0 does not. A list never
    // does, even one that holds true.
    QTest::newRow("force number") << QByteArray(R"({"versionCode":8,"isForceUpdate":2})") << T::Forced << qint64(8) << QString();
    QTest::newRow("force zero") << QByteArray(R"({"versionCode":8,"isForceUpdate":0.0})") << T::Optional << qint64(8) << QString();
    QTest::newRow("force list") << QByteArray(R"({"versionCode":8,"isForceUpdate":[true]})") << T::Optional << qint64(8) << QString();
    // A name that is empty after trimming is reported as absent, not as an empty string.
    QTest::newRow("blank name") << QByteArray(R"({"versionCode":8,"versionName":"  "})") << T::Optional << qint64(8) << QString();
    QTest::newRow("no code") << QByteArray(R"({"isForceUpdate":true,"versionName":"9"})") << T::None << qint64(0) << QString();
    QTest::newRow("version not an object") << QByteArray(R"(!{"settings":{"version":[8]}})") << T::None << qint64(0) << QString();
    QTest::newRow("settings not an object") << QByteArray(R"(!{"settings":"v8"})") << T::None << qint64(0) << QString();
    QTest::newRow("not an object") << QByteArray("![8]") << T::None << qint64(0) << QString();
    // clang-format on
}

void BootstrapTest::valueRules() {
    QFETCH(QByteArray, version);
    QFETCH(AppUpdateType, type);
    QFETCH(qint64, code);
    QFETCH(QString, name);
    // A plain row is wrapped in a settings object beside an unrelated member, which must not
    // disturb the reading. A leading '!' is dropped and the rest is taken as the whole document,
    // so that rows can break the outer levels too.
    const QByteArray document =
        version.startsWith('!') ? version.mid(1) : R"({"settings":{"other":1,"version":)" + version + "}}";
    const BootstrapConfig config = readBootstrapConfig(Json::parse(document.toStdString()), 7);
    QCOMPARE(config.updateType, type);
    QCOMPARE(config.latestVersionCode, code);
    // A null QString in the row stands for no name at all. An empty but present name would fail
    // here, since an optional holding "" differs from nullopt.
    QCOMPARE(config.latestVersionName, name.isNull() ? std::nullopt : std::optional<QString>(name));
}

void BootstrapTest::fetchIsASignedAnonymousGet() {
    auto transport = std::make_shared<test::MemoryTransport>();
    transport->respond = [](const HttpRequest &) {
        return HttpResponse{200, R"({"settings":{"version":{"versionCode":12,"versionName":"7.0.0"}}})", {}};
    };
    BootstrapService service(clientOver(transport), 7);
    const BootstrapConfig config = await(service.fetch());
    QCOMPARE(config.updateType, AppUpdateType::Optional);
    QCOMPARE(config.latestVersionCode, qint64(12));
    QCOMPARE(config.latestVersionName, std::optional<QString>(QStringLiteral("7.0.0")));

    // The reference points into the transport's list, so send nothing more through this transport
    // while it is in use.
    const HttpRequest &request = transport->requests.last();
    QCOMPARE(request.url.path(), QStringLiteral("/api/v1/bootstrap"));
    QCOMPARE(request.header("x-path"), QByteArray("/api/v1/bootstrap"));
    QVERIFY(request.header("Authorization").isNull());
}

void BootstrapTest::everyFailureGivesNone() {
    const QList<std::function<HttpResponse(const HttpRequest &)>> failures = {
        [](const HttpRequest &) {
            // The body alone would announce an update, as 99 is above 7, so only the status can be
            // what leads to none.
            return HttpResponse{500, R"({"settings":{"version":{"versionCode":99}}})", {}};
        },
        [](const HttpRequest &) -> HttpResponse { throw NetworkError(QStringLiteral("down")); },
        [](const HttpRequest &) -> HttpResponse { throw TlsError(QStringLiteral("handshake")); },
        [](const HttpRequest &) {
            // The byte 0xff never occurs in UTF-8, so this is a successful status with a body that
            // cannot be decoded.
            return HttpResponse{200, "\xff", {}};
        },
    };
    for (const auto &failure : failures) {
        auto transport = std::make_shared<test::MemoryTransport>();
        transport->respond = failure;
        BootstrapService service(clientOver(transport), 7);
        // If fetch() let an error out, await would not come back with a value to compare. Callers
        // therefore see a failure only as "no update".
        QCOMPARE(await(service.fetch()), BootstrapConfig::noUpdate());
    }
}

void BootstrapTest::providerFetchesOnce() {
    test::FakePlatform platform;
    test::TestScope scope(platform.platform());
    auto transport = std::make_shared<test::MemoryTransport>();
    transport->respond = [](const HttpRequest &) {
        return HttpResponse{200, R"({"settings":{"version":{"windowsVersionCode":8,"windowsForceUpdate":true}}})", {}};
    };
    // Only the client is replaced. The service and config providers under test are the real ones,
    // built on top of it.
    scope.overrideWith<std::shared_ptr<ApiClient>>(account::apiClientProvider,
                                                   [transport](core::Ref &) { return clientOver(transport); });

    // Holding the answer keeps the provider in its loading state long enough to be observed below.
    transport->held.insert(QStringLiteral("/api/v1/bootstrap"));

    int changes = 0;
    auto watch = scope.watch(account::bootstrapConfigProvider, [&] { ++changes; });
    QVERIFY(scope.read(account::bootstrapConfigProvider).isLoading());
    transport->release();
    // The answer arrives through the event loop, which this macro keeps running until the value is
    // there.
    QTRY_VERIFY(scope.read(account::bootstrapConfigProvider).hasValue());
    const BootstrapConfig config = *scope.read(account::bootstrapConfigProvider).value();
    QCOMPARE(config.updateType, AppUpdateType::Forced);
    QCOMPARE(config.latestVersionCode, qint64(8));
    // Only a lower bound, so the test does not depend on how many notifications one fetch causes.
    QVERIFY(changes >= 1);

    // Never fetched again while the process runs.
    QTest::qWait(20);
    // Reading again after the wait must reuse the stored value. The wait runs the event loop, so a
    // repeated fetch would have shown up in the transport's list.
    scope.read(account::bootstrapConfigProvider);
    QCOMPARE(transport->requestsTo(QStringLiteral("/api/v1/bootstrap")).size(), 1);

    // The real client provider builds from the build's (valid) base URL.
    test::TestScope real(platform.platform());
    // This scope has no override. Only the client and service are read from it, not the config
    // provider whose value comes from a fetch.
    QVERIFY(real.read(account::apiClientProvider) != nullptr);
    QCOMPARE(real.read(account::apiClientProvider)->baseUrl(),
             ApiClient::validateBaseUrl(ApiSettings::fromBuild().baseUrl));
    QCOMPARE(real.read(account::bootstrapServiceProvider) != nullptr, true);
}

// Runs with a QCoreApplication, which gives the tests an event loop without a display.
QTEST_GUILESS_MAIN(BootstrapTest)
#include "tst_bootstrap.moc"
