#pragma once

// The pictures of poster cards, fetched through the QML engine's network
// access (and so its shared disk cache) and kept in memory as their bytes.

#include <QByteArray>
#include <QCache>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <utility>

class QNetworkAccessManager;
class QNetworkReply;
class QObject;
class QQmlEngine;

namespace kivo::ui {

// The pictures of cards, as their bytes, by URL: each is fetched once while
// any card asks for it (later askers wait for the same answer) and then kept
// in memory for the cards that show it again. UI thread only.
class PosterStore {
public:
    using Done = std::function<void(const QByteArray &bytes, bool fromNetwork)>;

    static PosterStore &instance();

    const QByteArray *kept(const QString &url) { return m_kept.object(url); }
    // Drops every picture kept in memory; the disk cache keeps its own.
    void forgetKept() { m_kept.clear(); }

    // Calls `done` (unless `owner` is gone by then) with the bytes, empty
    // when the request failed; without an owner, only keeps them. Failures
    // are logged by the network access.
    void fetch(QNetworkAccessManager &access, const QString &url, QObject *owner, Done done);

private:
    PosterStore();

    static constexpr int keptKib = 32 * 1024;
    QCache<QString, QByteArray> m_kept;
    struct Pending {
        QNetworkReply *reply = nullptr;
        QList<std::pair<QPointer<QObject>, Done>> waiting;
    };
    QHash<QString, Pending> m_waiting;
};

// Starts fetching card pictures ahead of the cards that will show them, in
// the order given (a page that knows its first screen asks for it while
// its cards are still being made). Cards that ask later wait for the same
// answer; pictures already kept are skipped. UI thread only.
void prefetchCardPictures(QQmlEngine &engine, const QStringList &urls);

} // namespace kivo::ui
