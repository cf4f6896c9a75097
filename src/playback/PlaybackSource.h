#pragma once

// What an engine opens: the media URL, the headers of its requests, an
// optional content-protection description and the live flag, with the
// readers that build them from the service's JSON.

#include "core/Json.h"

#include <QMap>
#include <QString>

#include <optional>

namespace kivo::playback {

// Header name to value. Names compare case-sensitively and are passed to the
// engines exactly as stored.
using HeaderMap = QMap<QString, QString>;

enum class PlaybackDrmType { Widevine, Clearkey };

// A usable DRM description: a widevine config always has a license URL, a
// clearkey config always has a license text.
struct DrmConfig {
    PlaybackDrmType type = PlaybackDrmType::Widevine;
    QString licenseUrl;      // widevine only
    HeaderMap headers;       // for the license exchange
    QString clearKeyLicense; // clearkey only

    bool operator==(const DrmConfig &) const = default;
};

struct PlaybackSource {
    QString url;
    HeaderMap headers;
    std::optional<DrmConfig> drm;
    bool isLive = false;

    // A copy with another URL and, when given, other headers; drm and isLive
    // are kept.
    PlaybackSource copyWith(QString newUrl, std::optional<HeaderMap> newHeaders = std::nullopt) const {
        PlaybackSource copy = *this;
        copy.url = std::move(newUrl);
        if (newHeaders)
            copy.headers = std::move(*newHeaders);
        return copy;
    }

    bool operator==(const PlaybackSource &) const = default;
};

// The DRM setting handed to the built-in engine.
struct EngineDrmSetting {
    PlaybackDrmType type = PlaybackDrmType::Widevine;
    QString licenseUrl;      // widevine
    QString clearKeyLicense; // clearkey
    HeaderMap headers;

    bool operator==(const EngineDrmSetting &) const = default;
};

// None of these throws; malformed input gives nothing or fewer entries. A
// null Json (or nullptr) stands for an absent member.

// An object gives one entry per member, valued by the member's text form
// (null gives the empty text); anything else gives an empty map.
HeaderMap readHeaderMap(const Json &value);
HeaderMap readHeaderMap(const Json *value);

std::optional<DrmConfig> readDrmConfig(const Json &value);
std::optional<DrmConfig> readDrmConfig(const Json *value);

// The ClearKey license JSON built from a text of "kid:key" pairs in
// hexadecimal separated by ","; nothing when no pair is usable.
std::optional<QString> buildClearKeyLicense(const Json &value);
std::optional<QString> buildClearKeyLicense(const Json *value);

std::optional<EngineDrmSetting> engineDrmSetting(const std::optional<DrmConfig> &drm);

// The text form of a JSON value: text as it is, numbers in decimal, booleans
// as "true"/"false", null as the empty text, anything else as compact JSON.
QString jsonTextForm(const Json &value);

} // namespace kivo::playback
