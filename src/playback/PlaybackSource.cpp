/*
 * Turns loosely typed service JSON into header maps and DRM descriptions, and those into the
 * setting an engine takes. readDrmConfig picks the scheme, then demands a license URL for widevine
 * or has buildClearKeyLicense produce a key set for clearkey. engineDrmSetting later repeats the
 * check of the one field its type needs. The pointer overloads turn nullptr into a shared null
 * value, so an absent member and an explicit null take the same path.
 */
#include "playback/PlaybackSource.h"

#include <QByteArray>
#include <QStringList>

namespace kivo::playback {
namespace {

const Json kNull;

// The first of the named members that is present and not null.
const Json *firstPresent(const Json &object, std::initializer_list<std::string_view> keys) {
    // The order of the keys is their priority: when "scheme" holds a value, "type" is not
    // consulted, even if that scheme turns out to be unsupported.
    for (const auto key : keys) {
        if (const Json *v = json::member(object, key))
            return v;
    }
    return nullptr;
}

// Every hexadecimal digit of the text, read two at a time as bytes (a final
// unpaired digit is dropped), as Base64url without padding.
QString hexToBase64Url(const QString &text) {
    QByteArray digits;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        // Other characters are skipped rather than refused, so "01-23" and "0123" give the same
        // bytes.
        if ((u >= '0' && u <= '9') || (u >= 'a' && u <= 'f') || (u >= 'A' && u <= 'F'))
            digits.append(char(u));
    }
    // fromHex pairs digits from the end, so an odd count would shift every byte: "abc" would read
    // as 0a bc instead of ab.
    if (digits.size() % 2)
        digits.chop(1);
    const QByteArray bytes = QByteArray::fromHex(digits);
    return QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

} // namespace

QString jsonTextForm(const Json &value) {
    if (value.is_null())
        return QString();
    // Strings are returned bare because dump would wrap them in quotes.
    if (value.is_string())
        return json::toQString(value.get_ref<const std::string &>());
    return json::dump(value);
}

HeaderMap readHeaderMap(const Json &value) {
    HeaderMap headers;
    if (!value.is_object())
        return headers;
    for (auto it = value.begin(); it != value.end(); ++it)
        headers.insert(json::toQString(it.key()), jsonTextForm(it.value()));
    return headers;
}

HeaderMap readHeaderMap(const Json *value) { return readHeaderMap(value ? *value : kNull); }

std::optional<DrmConfig> readDrmConfig(const Json &value) {
    if (!value.is_object())
        return std::nullopt;
    const Json *schemeValue = firstPresent(value, {"scheme", "type", "drmType"});
    if (!schemeValue)
        return std::nullopt;
    // Lower case lets "Widevine" match. A scheme that is a number or an object also becomes text
    // here and falls through to the final nullopt.
    const QString scheme = jsonTextForm(*schemeValue).toLower();
    HeaderMap headers = readHeaderMap(json::member(value, "headers"));

    if (scheme == QLatin1String("widevine")) {
        const Json *url = json::member(value, "licenseUrl");
        // A null licenseUrl becomes empty text, so it is refused just like a missing one.
        const QString licenseUrl = url ? jsonTextForm(*url) : QString();
        if (licenseUrl.isEmpty())
            return std::nullopt;
        return DrmConfig{PlaybackDrmType::Widevine, licenseUrl, std::move(headers), QString()};
    }
    if (scheme == QLatin1String("clearkey")) {
        const auto license = buildClearKeyLicense(firstPresent(value, {"keys", "clearKeys"}));
        if (!license)
            return std::nullopt;
        return DrmConfig{PlaybackDrmType::Clearkey, QString(), std::move(headers), *license};
    }
    return std::nullopt;
}

std::optional<DrmConfig> readDrmConfig(const Json *value) { return readDrmConfig(value ? *value : kNull); }

std::optional<QString> buildClearKeyLicense(const Json &value) {
    if (value.is_null())
        return std::nullopt;
    const QString text = jsonTextForm(value);
    if (text.trimmed().isEmpty())
        return std::nullopt;

    Json keys = Json::array();
    // Each pair becomes one symmetric JSON Web Key. For "00ff:10" the kid is "AP8" and k is "EA".
    for (const QString &pair : text.split(QLatin1Char(','))) {
        const QStringList parts = pair.split(QLatin1Char(':'));
        // A piece without exactly one colon is dropped alone; the remaining pairs still make a
        // license. A trailing comma is therefore harmless.
        if (parts.size() != 2)
            continue;
        Json key = Json::object();
        key["kty"] = "oct";
        key["kid"] = json::fromQString(hexToBase64Url(parts[0]));
        key["k"] = json::fromQString(hexToBase64Url(parts[1]));
        keys.push_back(std::move(key));
    }
    if (keys.empty())
        return std::nullopt;
    Json license = Json::object();
    license["keys"] = std::move(keys);
    license["type"] = "temporary";
    return json::dump(license);
}

std::optional<QString> buildClearKeyLicense(const Json *value) { return buildClearKeyLicense(value ? *value : kNull); }

std::optional<EngineDrmSetting> engineDrmSetting(const std::optional<DrmConfig> &drm) {
    if (!drm)
        return std::nullopt;
    switch (drm->type) {
    case PlaybackDrmType::Widevine:
        // DrmConfig is a plain struct that can be filled without readDrmConfig, so the required
        // field is tested again.
        if (drm->licenseUrl.isEmpty())
            return std::nullopt;
        return EngineDrmSetting{PlaybackDrmType::Widevine, drm->licenseUrl, QString(), drm->headers};
    case PlaybackDrmType::Clearkey:
        if (drm->clearKeyLicense.isEmpty())
            return std::nullopt;
        return EngineDrmSetting{PlaybackDrmType::Clearkey, QString(), drm->clearKeyLicense, drm->headers};
    }
    // Reached only by a value outside the enum, as both cases return.
    return std::nullopt;
}

} // namespace kivo::playback
