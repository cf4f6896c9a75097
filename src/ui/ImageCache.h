#pragma once

#include <QNetworkAccessManager>
#include <QQmlNetworkAccessManagerFactory>
#include <QString>
#include <QStringList>

#include <functional>

class QQmlEngine;

namespace kivo::ui {

// The HTTP access of a QML engine (its images above all) through one disk
// cache in the app's cache folder, so a card that rebuilds, or a page opened
// again (also in a later run), loads its images from the cache instead of
// the network. Every successful answer is kept for a year, whatever caching
// headers came with it: a picture at a URL does not change. HTTPS answers go
// through the same certificate rules as the service client: the platform's
// verification, then the pins for a certificate that fails it (decided on
// the UI thread, where the pins live; refused when that thread cannot
// answer). A kept file that is cut short, unreadable or no picture is
// dropped (and logged), and the picture fetched again.
//
// Every step of the disk cache runs on the thread of the access manager:
// make it on a worker thread (PosterLoader.h; the engine's image loading
// makes its own on its loader thread), never on the UI thread.
class ImageNetworkAccess : public QNetworkAccessManager {
    Q_OBJECT
public:
    // `cacheFolder` empty: no disk cache.
    ImageNetworkAccess(const QString &cacheFolder, QStringList trustedHosts, QObject *parent = nullptr);

protected:
    QNetworkReply *createRequest(Operation op, const QNetworkRequest &request, QIODevice *data) override;

private:
    QStringList m_trustedHosts;
};

class ImageNetworkFactory : public QQmlNetworkAccessManagerFactory {
public:
    // `cacheFolder` empty: the "images" folder in the app's cache location.
    // `trustedHosts` empty: the host of the build's service URL.
    explicit ImageNetworkFactory(QString cacheFolder = {}, QStringList trustedHosts = {});
    QNetworkAccessManager *create(QObject *parent) override;

    const QString &cacheFolder() const { return m_cacheFolder; }
    const QStringList &trustedHosts() const { return m_trustedHosts; }

    static constexpr qint64 cacheBytes = 256LL * 1024 * 1024;

private:
    QString m_cacheFolder;
    QStringList m_trustedHosts;
};

// Takes, on the UI thread, the certificate decisions other threads' image
// requests wait for: for a thread that waits for an image thread to end.
void answerCertificateDecisions();

// Installs the factory on an engine (before it loads anything); the engine
// owns it.
void installImageCache(QQmlEngine &engine, const QString &cacheFolder = {});

// A step of an image disk cache on the disk.
enum class ImageDiskStep { Read, Write, Remove, Scan };

// Calls `observer` (any thread, so it must be safe there) at every step any
// image disk cache takes, on the thread that takes it; an empty one stops
// it. For tests: no disk step may run on the UI thread.
void observeImageDisk(std::function<void(ImageDiskStep)> observer);

} // namespace kivo::ui
