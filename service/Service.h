#pragma once

// The demo service: the HTTPS API under /api/v1, media and images (also on
// a plain HTTP port), the widevine licence stub and the loopback-only admin
// paths for fault injection and for the requests the plain port received.
//
// The API listens with TLS on 127.0.0.1 and ::1, media also in plain HTTP on
// 127.0.0.1. Every /api/v1 request has its version headers checked; the
// paths the client signs their signature (HMAC over timestamp and nonce, a
// five-minute window, no nonce twice, the body's digest and x-path); the
// viewer's paths their bearer token. The certificate's digests are
// published at /api/v1/config/pins, so a build's app, whose default pins
// come from the same certificate, trusts it.

#include "Catalog.h"
#include "Crypto.h"
#include "Faults.h"
#include "Http.h"
#include "Media.h"
#include "Store.h"

#include <QHash>
#include <QObject>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace kivo::demo {

struct ServiceOptions {
    quint16 apiPort = 47443;
    quint16 mediaPort = 47080;
    QString certFile;
    QString keyFile;
    QString dataDir;
    QString mediaDir;
    bool generateMedia = true;
    QString ffmpeg = QStringLiteral("ffmpeg");
    int mediaWorkers = 0;                    // ffmpeg processes at a time; 0: from the cores
    QString update = QStringLiteral("none"); // none, optional, forced
    std::optional<int> updateVersionCode;
    QString updateVersionName;
    qint64 tokenTtlSeconds = 30 * 24 * 3600;
    QStringList faults;
    QStringList liveFaults;
    bool logRequests = true;
    QString clientSecret;
    QString storageKey;
    QString storageIv;
};

class DemoService : public QObject {
    Q_OBJECT
public:
    // Reads the certificate and the state; `error` tells what is wrong.
    DemoService(ServiceOptions options, std::function<qint64()> clock, QObject *parent = nullptr);

    // Checks the options and listens on both ports.
    bool start(QString *error);
    Reply handle(const Request &request);

    const Catalog &catalog() const { return *m_catalog; }
    Media &media() { return *m_media; }
    const CertificateDigests &digests() const { return m_digests; }

private:
    Reply route(const Request &request);
    Reply api(const Request &request);
    Reply admin(const Request &request);
    Reply seenRequests(const Request &request);
    std::optional<Reply> checkSignature(const Request &request);
    std::optional<Reply> authenticate(const Request &request, const Account **account) const;

    Reply login(const Request &request);
    Reply pins() const;
    Reply bootstrap(const Request &request) const;
    Reply watchLaterList(const Request &request, const Account &account) const;
    Reply watchLaterAdd(const Request &request, const Account &account);
    Reply streamUrl(const Request &request, bool adultPath) const;

    ServiceOptions m_options;
    std::function<qint64()> m_clock;
    StreamCipher m_cipher;
    CertificateDigests m_digests;
    QByteArray m_certPem;
    QByteArray m_keyPem;
    std::unique_ptr<Catalog> m_catalog;
    std::unique_ptr<Store> m_store;
    Faults m_faults;
    // The latest requests on the plain port, oldest first, for /admin/requests.
    struct SeenRequest {
        QString host;
        QString path;
        QHash<QByteArray, QByteArray> headers;
    };
    QList<SeenRequest> m_seen;
    static constexpr qsizetype kSeenRequests = 2000;
    Media *m_media = nullptr;
    QHash<QByteArray, qint64> m_nonces; // nonce -> when it may be forgotten (ms)
    qint64 m_noncesPrunedMs = 0;
};

// True for paths the client signs.
bool isSignedPath(const QString &path);

} // namespace kivo::demo
