/*
 * Finds out whether a stream's host is saying "not yet" and fetches its words for the viewer.
 * askStreamHost sends one small request and hands the answer to unavailableNotice, which judges it
 * without touching the network. A refused scheme, a time-out and a failed send all end as nullopt,
 * so callers have one case to handle.
 */
#include "playback/StreamNotice.h"

#include "core/Log.h"
#include "playback/Log.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>

namespace kivo::playback {

namespace {
// A message longer than this is no notice meant for a viewer.
constexpr qsizetype kNoticeMax = 300;
} // namespace

std::optional<QString> unavailableNotice(const net::HttpResponse &response) {
    if (response.statusCode != 503 || response.retryAfter.trimmed().isEmpty())
        return std::nullopt;
    // A body that is not a JSON object reads as an empty object here, so it ends as an empty
    // message and is refused below.
    const QJsonDocument document = QJsonDocument::fromJson(response.body);
    const QString message = document.object().value(QStringLiteral("message")).toString().trimmed();
    if (message.isEmpty() || message.size() > kNoticeMax)
        return std::nullopt;
    return message;
}

QCoro::Task<std::optional<QString>> askStreamHost(std::shared_ptr<net::HttpTransport> transport, PlaybackSource source,
                                                  int timeoutMs) {
    net::HttpRequest request;
    request.method = "GET";
    request.url = QUrl(source.url);
    const QString scheme = request.url.scheme();
    if (!transport || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        co_return std::nullopt;
    for (auto it = source.headers.cbegin(); it != source.headers.cend(); ++it)
        request.headers.append({it.key().toUtf8(), it.value().toUtf8()});
    // Asks for the first byte alone, so a host that can serve the stream need not send it whole.
    request.headers.append(qMakePair(QByteArray("Range"), QByteArray("bytes=0-0")));
    request.cancel = std::make_shared<net::RequestCancel>();
    // The timer shares ownership of the cancel object, which therefore still exists if the timer
    // fires after the answer has come.
    QTimer::singleShot(timeoutMs, [cancel = request.cancel] { cancel->cancel(); });
    try {
        const net::HttpResponse response = co_await transport->send(std::move(request));
        std::optional<QString> notice = unavailableNotice(response);
        if (notice)
            qCInfo(lcPlayback, "The stream's host cannot serve it yet (503, Retry-After)");
        co_return notice;
    } catch (...) {
        qCInfo(lcPlayback).noquote() << "The stream's host did not answer:" << core::loggable(std::current_exception());
    }
    co_return std::nullopt;
}

} // namespace kivo::playback
