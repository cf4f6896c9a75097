#include "ui/ImageCache.h"
#include "core/Log.h"

#include "net/ApiClient.h"
#include "net/Pins.h"
#include "net/QtHttpTransport.h"
#include "ui/Log.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QNetworkDiskCache>
#include <QNetworkReply>
#include <QQmlEngine>
#include <QSemaphore>
#include <QStandardPaths>
#include <QThread>
#include <QUrl>

#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>

namespace kivo::ui {
namespace {

using DiskObserver = std::function<void(ImageDiskStep)>;

std::mutex &observerMutex() {
    static std::mutex mutex;
    return mutex;
}

std::shared_ptr<const DiskObserver> &observerSlot() {
    static std::shared_ptr<const DiskObserver> observer;
    return observer;
}

void report(ImageDiskStep step) {
    std::shared_ptr<const DiskObserver> observer;
    {
        const std::scoped_lock lock(observerMutex());
        observer = observerSlot();
    }
    if (observer)
        (*observer)(step);
}

// Why the kept bytes of a picture cannot be shown as they are; null when
// they can. A file written while another cache on the same folder read it,
// or cut by a full disk or a crash, is shorter than the length its answer
// gave.
const char *damageOf(const QByteArray &bytes, const QNetworkCacheMetaData &metaData) {
    if (bytes.isEmpty())
        return "empty";
    bool encoded = false;
    qint64 length = -1;
    for (const auto &[name, value] : metaData.rawHeaders()) {
        if (name.compare("content-encoding", Qt::CaseInsensitive) == 0)
            encoded = true;
        else if (name.compare("content-length", Qt::CaseInsensitive) == 0)
            length = value.trimmed().toLongLong();
    }
    if (!encoded && length >= 0 && length != bytes.size())
        return "cut short";
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    if (!QImageReader(&buffer).canRead())
        return "no picture";
    return nullptr;
}

// Runs `decide` on the UI thread and returns its answer; false when the UI
// thread does not answer in time (it may be waiting for the calling thread,
// as when an engine shuts its image thread down).
// The UI thread's object that takes the certificate decisions of other
// threads.
QObject *decisionDesk() {
    static QObject *desk = [] {
        auto *object = new QObject;
        object->moveToThread(QCoreApplication::instance()->thread());
        return object;
    }();
    return desk;
}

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
        decisionDesk(),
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

    // Where the base keeps the answer for `url`: "data8/", one hexadecimal
    // digit and a name from the URL's SHA-1 (the damaged-file test fails
    // when a Qt release lays its files out otherwise).
    QString keptFile(const QUrl &url) const {
        QUrl clean(url);
        clean.setPassword(QString());
        clean.setFragment(QString());
        const QByteArray digest = QCryptographicHash::hash(clean.toEncoded(), QCryptographicHash::Sha1);
        qint64 head = 0;
        std::memcpy(&head, digest.constData(), sizeof head);
        const QByteArray id = QByteArray::number(head, 36).left(8);
        const uint folder = uint(id.back()) % 16;
        return QDir(cacheDirectory())
            .filePath(QStringLiteral("data8/%1/%2.d").arg(QString::number(folder, 16), QLatin1String(id)));
    }

    QNetworkCacheMetaData metaData(const QUrl &url) override {
        report(ImageDiskStep::Read);
        // The base takes a file it cannot read for none (and removes it only
        // when its first bytes are its own): so that a damaged file is told
        // from a missing one, and never left behind.
        const QString file = keptFile(url);
        const bool there = QFileInfo::exists(file);
        QNetworkCacheMetaData found = QNetworkDiskCache::metaData(url);
        if (!found.isValid() && there) {
            qCWarning(lcUi).noquote() << "A kept image could not be read and was dropped; it is fetched again:"
                                      << core::loggable(url.toString());
            if (QFileInfo::exists(file))
                QNetworkDiskCache::remove(url);
        }
        return found;
    }

    QIODevice *data(const QUrl &url) override {
        report(ImageDiskStep::Read);
        const std::unique_ptr<QIODevice> kept(QNetworkDiskCache::data(url));
        if (!kept)
            return nullptr;
        const QByteArray bytes = kept->readAll();
        if (const char *damage = damageOf(bytes, QNetworkDiskCache::metaData(url))) {
            qCWarning(lcUi).noquote() << "A kept image was" << damage
                                      << "and was dropped; it is fetched again:" << core::loggable(url.toString());
            remove(url);
            return nullptr;
        }
        auto *buffer = new QBuffer;
        buffer->setData(bytes);
        buffer->open(QIODevice::ReadOnly);
        return buffer;
    }

    void updateMetaData(const QNetworkCacheMetaData &metaData) override {
        report(ImageDiskStep::Write);
        QNetworkDiskCache::updateMetaData(metaData);
    }

    void insert(QIODevice *device) override {
        report(ImageDiskStep::Write);
        QNetworkDiskCache::insert(device);
    }

    bool remove(const QUrl &url) override {
        report(ImageDiskStep::Remove);
        return QNetworkDiskCache::remove(url);
    }

    QIODevice *prepare(const QNetworkCacheMetaData &metaData) override {
        report(ImageDiskStep::Write);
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

protected:
    qint64 expire() override {
        report(ImageDiskStep::Scan);
        return QNetworkDiskCache::expire();
    }
};

} // namespace

ImageNetworkAccess::ImageNetworkAccess(const QString &cacheFolder, QStringList trustedHosts, QObject *parent)
    : QNetworkAccessManager(parent), m_trustedHosts(std::move(trustedHosts)) {
    if (cacheFolder.isEmpty())
        return;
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

void answerCertificateDecisions() {
    if (QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread())
        QCoreApplication::sendPostedEvents(decisionDesk(), QEvent::MetaCall);
}

void observeImageDisk(std::function<void(ImageDiskStep)> observer) {
    auto shared = observer ? std::make_shared<const DiskObserver>(std::move(observer)) : nullptr;
    const std::scoped_lock lock(observerMutex());
    observerSlot() = std::move(shared);
}

} // namespace kivo::ui
