/*
 * Turns a chosen server or a live feed into a URL with headers that an engine can open. On-demand
 * sources enter through resolveSource and live feeds through sourceForLiveFeed; both end in
 * normalizeSource, which decrypts the text and then splits off its headers. A key goes through
 * fetchStreamUrl, which tries its paths in turn and reads each answer with readStreamResponse. A
 * fetched source is normalized twice, but the second pass meets an http(s) URL without a suffix
 * and has nothing left to decrypt or split.
 */
#include "playback/StreamResolver.h"

#include <QCoreApplication>
#include <QUrl>

namespace kivo::playback {

bool isHttpUrl(const QString &text) {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return false;
    // Lenient like a URI-reference parser: blanks and "|" suffixes pass.
    const QUrl url(trimmed, QUrl::TolerantMode);
    if (!url.isValid())
        return false;
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

QString decryptStreamText(const QString &text, const core::StorageCipher *cipher) {
    const QString trimmed = text.trimmed();
    // A plain URL with a "|" suffix also counts as an http URL, so it leaves here whole and
    // normalizeSource can split it.
    if (trimmed.isEmpty() || isHttpUrl(trimmed) || !cipher)
        return trimmed;
    QByteArray hex;
    hex.reserve(trimmed.size());
    for (const QChar c : trimmed) {
        // Characters other than hex digits are dropped, so blanks or line breaks inside the
        // ciphertext do no harm: "12 3f" becomes two bytes. "12 3" leaves three digits, which
        // cannot form whole bytes, and the text is returned as it came.
        if ((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F'))
            hex.append(char(c.unicode()));
    }
    if (hex.isEmpty() || hex.size() % 2 != 0)
        return trimmed;
    const auto plain = cipher->decryptBytes(QByteArray::fromHex(hex));
    if (!plain)
        return trimmed;
    const QString result = QString::fromUtf8(*plain).trimmed();
    return result.isEmpty() ? trimmed : result;
}

QString decryptStreamText(const QString &text) { return decryptStreamText(text, core::StorageCipher::shared().get()); }

PlaybackSource normalizeSource(const PlaybackSource &source) {
    // Decryption must come before the split, because the "|" suffix may be part of the encrypted
    // text.
    const QString url = decryptStreamText(source.url);
    const QStringList pieces = url.split(u'|');
    if (pieces.size() == 1)
        return source.copyWith(url);
    HeaderMap headers = source.headers;
    for (qsizetype i = 1; i < pieces.size(); ++i) {
        const QString piece = pieces[i].trimmed();
        if (piece.isEmpty())
            continue;
        // Only the first "=" divides name from value, so "Referer=a=b" gives the value "a=b". A
        // piece without "=" or with nothing before it is skipped, and the other pieces still
        // count.
        const qsizetype eq = piece.indexOf(u'=');
        if (eq <= 0)
            continue;
        const QString name = piece.left(eq).trimmed();
        const QString value = piece.mid(eq + 1).trimmed();
        if (name.isEmpty() || value.isEmpty())
            continue;
        // These two names are stored under one spelling however the suffix writes them, so
        // "referer" and "REFERER" meet under the same key. Other names keep the case they came in.
        const QString lower = name.toLower();
        const QString key = lower == QLatin1String("referer")      ? QStringLiteral("Referer")
                            : lower == QLatin1String("user-agent") ? QStringLiteral("User-Agent")
                                                                   : name;
        headers.insert(key, value);
    }
    return source.copyWith(pieces.first().trimmed(), headers);
}

namespace {

// The order of the keys is their precedence. The first one found wins even if its value then
// proves to be of the wrong type; later keys are not tried in its place.
const Json *firstPresent(const Json &object, std::initializer_list<const char *> keys) {
    for (const char *key : keys) {
        if (const Json *v = json::member(object, key))
            return v;
    }
    return nullptr;
}

[[noreturn]] void unresolvable(net::ApiBody body = std::nullopt) {
    throw net::ApiException(QCoreApplication::translate("StreamResolver", "Unable to resolve stream URL"), std::nullopt,
                            std::move(body));
}

} // namespace

PlaybackSource readStreamResponse(const Json &object) {
    PlaybackSource source;
    source.headers = readHeaderMap(json::member(object, "headers"));
    source.drm = readDrmConfig(firstPresent(object, {"drm", "drmConfig"}));
    const Json *u = firstPresent(object, {"streamUrl", "url", "source"});
    QString url;
    // The URL may be a plain string or an object that holds the URL together with its own headers
    // and DRM. The nested headers are inserted after the outer ones, while the nested DRM is read
    // only when the outer object gave none.
    if (u && u->is_string()) {
        url = json::toQString(u->get_ref<const std::string &>());
    } else if (u && u->is_object()) {
        const Json *nested = firstPresent(*u, {"url", "streamUrl", "source"});
        if (nested && nested->is_string())
            url = json::toQString(nested->get_ref<const std::string &>());
        const HeaderMap inner = readHeaderMap(json::member(*u, "headers"));
        for (auto it = inner.cbegin(); it != inner.cend(); ++it)
            source.headers.insert(it.key(), it.value());
        if (!source.drm)
            source.drm = readDrmConfig(firstPresent(*u, {"drm", "drmConfig"}));
    }
    // Within fetchStreamUrl this exception is caught and recorded, and the next path gets its
    // turn.
    if (url.isEmpty())
        unresolvable();
    source.url = url;
    source.isLive = false;
    return source;
}

std::optional<PlaybackSource> sourceForLiveFeed(const std::vector<catalog::StreamingLink> &links,
                                                const std::optional<QString> &fallbackUrl, int index) {
    if (!links.empty()) {
        const int last = int(links.size()) - 1;
        // With three links, index 7 gives the last (2) and index -1 the first (0). The test for an
        // empty list must stay ahead of this, since std::clamp needs an upper bound not below the
        // lower one.
        const auto &link = links[std::size_t(std::clamp(index, 0, last))];
        PlaybackSource source;
        source.url = link.url;
        source.drm = link.drmKeys ? readDrmConfig(*link.drmKeys) : std::nullopt;
        source.isLive = true;
        return normalizeSource(source);
    }
    if (fallbackUrl && !fallbackUrl->isEmpty()) {
        PlaybackSource source;
        source.url = *fallbackUrl;
        source.isLive = true;
        return normalizeSource(source);
    }
    return std::nullopt;
}

QCoro::Task<PlaybackSource> StreamResolver::resolveSource(catalog::VideoSource source, bool isAdult,
                                                          catalog::MediaKind kind) {
    // Both conditions are needed: a "direct" source whose text is not an http(s) URL is still
    // exchanged as a key.
    if (source.provider.toLower() == QLatin1String("direct") && isHttpUrl(source.urlOrKey)) {
        PlaybackSource direct;
        direct.url = source.urlOrKey;
        co_return normalizeSource(direct);
    }
    const PlaybackSource fetched = co_await fetchStreamUrl(source.urlOrKey, isAdult, kind);
    co_return normalizeSource(fetched);
}

QCoro::Task<PlaybackSource> StreamResolver::fetchStreamUrl(QString key, bool isAdult, catalog::MediaKind kind) {
    // The coroutine keeps its own reference to the client, so the client outlives a resolver
    // destroyed during the wait.
    auto api = m_api;
    QStringList paths;
    // Adult titles and XMovie try the x-content path first and fall back to the general one; the
    // rest use the general path alone.
    if (isAdult || kind == catalog::MediaKind::XMovie)
        paths << QStringLiteral("/api/v1/x-content/get-stream-url");
    paths << QStringLiteral("/api/v1/content/get-stream-url");

    // The error to raise if no path succeeds. A caught ApiException replaces what was recorded,
    // while an unusable answer is recorded only when nothing is yet. So if the first path throws
    // and the second answers with something other than an object, the first path's exception is
    // raised; if the first gives an invalid URL and the second throws, the second's is.
    std::optional<net::ApiException> recorded;
    for (const QString &path : std::as_const(paths)) {
        Json body = Json::object();
        body["encryptedKey"] = key.toStdString();
        net::ApiBody answer;
        try {
            answer = co_await api->post(path, std::move(body), true);
        } catch (const net::ApiException &error) {
            recorded = error;
            continue;
        }
        if (answer && answer->is_object()) {
            PlaybackSource source;
            try {
                source = normalizeSource(readStreamResponse(*answer));
            } catch (const net::ApiException &error) {
                recorded = error;
                continue;
            }
            // Text that could not be decrypted comes back unchanged from normalizeSource, and this
            // is where it is turned away.
            if (isHttpUrl(source.url))
                co_return source;
            if (!recorded)
                recorded = net::ApiException(QCoreApplication::translate("StreamResolver", "Stream URL is invalid"),
                                             std::nullopt, answer);
            continue;
        }
        if (!recorded)
            recorded = net::ApiException(QCoreApplication::translate("StreamResolver", "Unable to resolve stream URL"),
                                         std::nullopt, answer);
    }
    if (recorded)
        throw *recorded;
    unresolvable();
}

} // namespace kivo::playback
