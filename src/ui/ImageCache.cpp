#include "ui/ImageCache.h"
#include "core/Log.h"

#include "net/ApiClient.h"
#include "net/Pins.h"
#include "net/QtHttpTransport.h"
#include "ui/Log.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QNetworkDiskCache>
#include <QNetworkReply>
#include <QQmlEngine>
#include <QSemaphore>
#include <QStandardPaths>
#include <QThread>
#include <QUrl>

#include <atomic>

namespace kivo::ui {
namespace {

// Runs `decide` on the UI thread and returns its answer; false when the UI
// thread does not answer in time (it may be waiting for the calling thread,
// as when an engine shuts its image thread down).
bool decideOnUiThread(std::function<bool()> decide) {
    auto *app = QCoreApplication::instance();
    if (!app || QThread::currentThread() == app->thread())
        return decide();
    struct Answer {
        QSemaphore done;
        std::atomic<bool> value{false};
    };
    auto answer = std::make_shared<Answer>();
    QMetaObject::invokeMethod(
        app,
        [answer, decide = std::move(decide)] {
            answer->value = decide();
            answer->done.release();
        },
        Qt::QueuedConnection);
    if (!answer->done.tryAcquire(1, 10000)) {
        qCWarning(lcUi) << "Certificate decision timed out; the image request is refused";
        return false;
    }
    return answer->value;
}

// Keeps every successful answer, fresh for a year, whatever caching headers
// the server sent (a picture at a URL does not change, and the service marks
// all of its answers "no-store"); other answers are not kept.
class ImageDiskCache : public QNetworkDiskCache {
public:
    using QNetworkDiskCache::QNetworkDiskCache;

    QIODevice *prepare(const QNetworkCacheMetaData &metaData) override {
        const int status = metaData.attributes().value(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (status != 200)
            return nullptr;
        QNetworkCacheMetaData kept(metaData);
        QNetworkCacheMetaData::RawHeaderList headers;
        for (const auto &header : metaData.rawHeaders()) {
            const QByteArray name = header.first.toLower();
            if (name != "cache-control" && name != "pragma" && name != "expires")
                headers.append(header);
        }
        kept.setRawHeaders(headers);
        kept.setExpirationDate(QDateTime::currentDateTimeUtc().addYears(1));
        kept.setSaveToDisk(true);
        return QNetworkDiskCache::prepare(kept);
    }
};

} // namespace

ImageNetworkAccess::ImageNetworkAccess(const QString &cacheFolder, QStringList trustedHosts, QObject *parent)
    : QNetworkAccessManager(parent), m_trustedHosts(std::move(trustedHosts)) {
    auto *cache = new ImageDiskCache(this);
    cache->setCacheDirectory(cacheFolder);
    cache->setMaximumCacheSize(ImageNetworkFactory::cacheBytes);
    setCache(cache);
}

QNetworkReply *ImageNetworkAccess::createRequest(Operation op, const QNetworkRequest &request, QIODevice *data) {
    QNetworkRequest cached(request);
    if (op == GetOperation)
        cached.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::PreferCache);
    QNetworkReply *reply = QNetworkAccessManager::createRequest(op, cached, data);
    connect(reply, &QNetworkReply::sslErrors, reply, [reply, hosts = m_trustedHosts](const QList<QSslError> &errors) {
        const QByteArray der = net::presentedCertificate(*reply, errors).toDer();
        const QString host = reply->url().host();
        const bool accepted = decideOnUiThread(
            [der, host, hosts] { return net::pinsAcceptCertificate(*net::PinSet::shared(), hosts, host, der); });
        if (accepted)
            reply->ignoreSslErrors();
    });
    connect(reply, &QNetworkReply::errorOccurred, reply, [reply](QNetworkReply::NetworkError error) {
        if (error != QNetworkReply::OperationCanceledError)
            qCWarning(lcUi).noquote() << "Image request failed:" << core::loggable(reply->url().toString())
                                      << core::loggable(reply->errorString());
    });
    return reply;
}

ImageNetworkFactory::ImageNetworkFactory(QString cacheFolder, QStringList trustedHosts)
    : m_cacheFolder(std::move(cacheFolder)), m_trustedHosts(std::move(trustedHosts)) {
    if (m_cacheFolder.isEmpty())
        m_cacheFolder =
            QDir(QStandardPaths::writableLocation(QStandardPaths::CacheLocation)).filePath(QStringLiteral("images"));
    if (m_trustedHosts.isEmpty()) {
        const QString host = QUrl(net::ApiSettings::fromBuild().baseUrl).host();
        if (!host.isEmpty())
            m_trustedHosts << host;
    }
}

QNetworkAccessManager *ImageNetworkFactory::create(QObject *parent) {
    return new ImageNetworkAccess(m_cacheFolder, m_trustedHosts, parent);
}

void installImageCache(QQmlEngine &engine, const QString &cacheFolder) {
    // The engine takes no ownership of its factory; it is kept for as long
    // as the engine lives.
    auto *factory = new ImageNetworkFactory(cacheFolder);
    engine.setNetworkAccessManagerFactory(factory);
    QObject::connect(&engine, &QObject::destroyed, [factory] { delete factory; });
}

} // namespace kivo::ui
