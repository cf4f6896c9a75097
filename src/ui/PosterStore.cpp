#include "ui/PosterStore.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QQmlEngine>

#include <algorithm>

namespace kivo::ui {

PosterStore &PosterStore::instance() {
    static PosterStore store;
    return store;
}

PosterStore::PosterStore() : m_kept(keptKib) {}

void PosterStore::fetch(QNetworkAccessManager &access, const QString &url, QObject *owner, Done done) {
    Pending &pending = m_waiting[url];
    if (owner)
        pending.waiting.append({QPointer<QObject>(owner), std::move(done)});
    if (pending.reply)
        return;
    QNetworkReply *reply = access.get(QNetworkRequest(QUrl(url)));
    pending.reply = reply;
    QObject::connect(reply, &QNetworkReply::finished, reply, [this, reply, url] {
        reply->deleteLater();
        const bool ok = reply->error() == QNetworkReply::NoError;
        const QByteArray bytes = ok ? reply->readAll() : QByteArray();
        const bool fromNetwork = !reply->attribute(QNetworkRequest::SourceIsFromCacheAttribute).toBool();
        if (!bytes.isEmpty())
            m_kept.insert(url, new QByteArray(bytes), std::max<qsizetype>(1, bytes.size() / 1024));
        const Pending answered = m_waiting.take(url);
        for (const auto &[waiter, callback] : answered.waiting)
            if (waiter)
                callback(bytes, fromNetwork);
    });
    // A network access that goes away with its engine takes its replies
    // along without a finished signal.
    QObject::connect(reply, &QObject::destroyed, [this, reply, url] {
        const auto found = m_waiting.constFind(url);
        if (found != m_waiting.cend() && found->reply == reply)
            m_waiting.erase(found);
    });
}

void prefetchCardPictures(QQmlEngine &engine, const QStringList &urls) {
    PosterStore &store = PosterStore::instance();
    for (const QString &url : urls)
        if (!url.isEmpty() && !store.kept(url))
            store.fetch(*engine.networkAccessManager(), url, nullptr, {});
}

} // namespace kivo::ui
