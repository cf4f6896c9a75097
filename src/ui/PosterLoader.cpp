#include "ui/PosterLoader.h"

#include "core/Log.h"
#include "ui/ImageCache.h"
#include "ui/Log.h"

#include <QNetworkReply>
#include <QPromise>
#include <QQmlEngine>

#include <memory>

namespace kivo::ui {
namespace {

// The worker side of one request: gives its answer once, and a failure when
// it goes without one (its reply, or the job itself, dropped as the worker
// stops).
class Answering {
public:
    Answering() { m_promise.start(); }
    Answering(const Answering &) = delete;
    Answering &operator=(const Answering &) = delete;
    ~Answering() {
        PosterAnswer none;
        none.dropped = true;
        give(std::move(none));
    }

    QFuture<PosterAnswer> future() { return m_promise.future(); }

    void give(PosterAnswer answer) {
        if (m_given)
            return;
        m_given = true;
        m_promise.addResult(std::move(answer));
        m_promise.finish();
    }

private:
    QPromise<PosterAnswer> m_promise;
    bool m_given = false;
};

// The worker thread's object: makes its network access on first use, there.
class LoaderHome : public QObject {
public:
    LoaderHome(QString cacheFolder, QStringList trustedHosts)
        : m_cacheFolder(std::move(cacheFolder)), m_trustedHosts(std::move(trustedHosts)) {}

    QNetworkAccessManager &access() {
        if (!m_access)
            m_access = new ImageNetworkAccess(m_cacheFolder, m_trustedHosts, this);
        return *m_access;
    }

private:
    QString m_cacheFolder;
    QStringList m_trustedHosts;
    QNetworkAccessManager *m_access = nullptr;
};

} // namespace

PosterLoader::PosterLoader(QString cacheFolder, QStringList trustedHosts, std::chrono::milliseconds transferTimeout,
                           QObject *parent)
    : QObject(parent), m_timeout(transferTimeout) {
    m_home = new LoaderHome(std::move(cacheFolder), std::move(trustedHosts));
    m_home->moveToThread(&m_thread);
    connect(&m_thread, &QThread::finished, m_home, &QObject::deleteLater);
    m_thread.setObjectName(QStringLiteral("Posters"));
    m_thread.start();
}

PosterLoader::~PosterLoader() {
    // The home, its access and its replies go with the thread; every job and
    // reply not done answers with a failure as it is dropped. A request in
    // its TLS handshake may be waiting for a certificate decision of this
    // thread meanwhile.
    m_thread.quit();
    while (!m_thread.wait(QDeadlineTimer(20)))
        answerCertificateDecisions();
}

PosterLoader &PosterLoader::of(QQmlEngine &engine) {
    if (auto *loader = engine.findChild<PosterLoader *>(QString(), Qt::FindDirectChildrenOnly))
        return *loader;
    const auto *factory = dynamic_cast<const ImageNetworkFactory *>(engine.networkAccessManagerFactory());
    return *new PosterLoader(factory ? factory->cacheFolder() : QString(),
                             factory ? factory->trustedHosts() : QStringList(), defaultTimeout, &engine);
}

QFuture<PosterAnswer> PosterLoader::load(const QString &url) {
    auto answering = std::make_shared<Answering>();
    QFuture<PosterAnswer> future = answering->future();
    auto *home = static_cast<LoaderHome *>(m_home);
    QMetaObject::invokeMethod(
        home,
        [home, url, answering, timeout = m_timeout] {
            QNetworkRequest request{QUrl(url)};
            request.setTransferTimeout(int(timeout.count()));
            QNetworkReply *reply = home->access().get(request);
            QObject::connect(reply, &QNetworkReply::finished, reply, [reply, answering] {
                reply->deleteLater();
                if (reply->error() != QNetworkReply::NoError) {
                    // The network access logs every other failure.
                    if (reply->error() == QNetworkReply::OperationCanceledError)
                        qCWarning(lcUi).noquote() << "Image request gave up, nothing came in time:"
                                                  << core::loggable(reply->url().toString());
                    answering->give({});
                    return;
                }
                answering->give(
                    {reply->readAll(), !reply->attribute(QNetworkRequest::SourceIsFromCacheAttribute).toBool()});
            });
        },
        Qt::QueuedConnection);
    return future;
}

} // namespace kivo::ui
