#pragma once

// ClearKey on the built-in engine: a GStreamer decryptor element registered
// in this process (klass "Decryptor", sink caps "application/x-cenc" of the
// ClearKey system). qtdemux finds it through the "pssh" box of the ClearKey
// system and decodebin plugs it after the demuxer; it restores the original
// media type and decrypts each sample in place by the subsample map of its
// protection meta (scheme "cenc", AES-128-CTR) with the key of the sample's
// key identifier. The keys come from the engine's ClearKey licence and reach
// the element through playbin's "element-setup" signal.
//
// A sample whose key is missing, or whose decrypted content cannot be what
// the key should give (an H.264 IDR slice that does not read as an intra
// slice starting the picture, one of the first AAC frames starting with an
// element that never comes first), stops the pipeline with an error: the
// engine's start fails, and no garbage reaches the decoder. The video check
// needs the slice header encrypted, as the demo service's streams have it: a
// stream that keeps it in the clear is decrypted unchecked. Key bytes are
// never logged.

#include "playback/PlaybackSource.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <map>
#include <memory>
#include <optional>

typedef struct _GstElement GstElement;

namespace kivo::playback::clearkey {

// The ClearKey system identifier, as GStreamer spells protection systems.
inline constexpr char kSystemId[] = "1077efec-c0b2-4d02-ace3-3c1e52e2fb4b";

// Keys by key identifier (both 16 bytes).
using KeyTable = std::map<QByteArray, QByteArray>;

// The keys of a ClearKey licence: the JSON text {"keys":[{"kty":"oct",
// "kid":…, "k":…}], …} with Base64url identifiers and keys (padding
// optional). Entries that are not 16-byte pairs are skipped; nothing when no
// key is left or the text is not such a licence.
std::optional<KeyTable> keysFromLicense(const QString &license);

struct Subsample {
    quint32 clear = 0;
    quint32 encrypted = 0;
};

// The subsample map of a sample's protection meta: `count` entries of six
// bytes each (clear bytes, 16 bits; encrypted bytes, 32 bits; big-endian).
// Nothing when the map is shorter than that.
std::optional<QList<Subsample>> readSubsampleMap(const QByteArray &map, quint32 count);

// Decrypts one "cenc" sample in place: the encrypted ranges of the
// subsamples (or the whole sample when there are none) form one AES-128-CTR
// stream from the IV (8 or 16 bytes). False when the map overruns the sample
// or the IV or key has the wrong size.
bool decryptCencSample(unsigned char *data, qsizetype size, const QByteArray &key, const QByteArray &iv,
                       const QList<Subsample> &subsamples);

// What the check of decrypted H.264 pictures knows of the stream, from its
// "avcC" record: the NAL length size, the bits of frame_num (0: unknown) and
// the picture parameter set identifiers (empty: unknown).
struct H264Params {
    int lengthSize = 4;
    int log2MaxFrameNum = 0;
    QList<quint32> ppsIds;
};
std::optional<H264Params> h264ParamsFromAvcC(const QByteArray &avcC);

// Whether a decrypted H.264 sample looks decrypted: every IDR slice in it
// reads as an I or SI slice of a known picture parameter set with frame_num
// 0, the first one starting the picture at macroblock 0. Samples without an
// IDR slice pass; a wrong key gives such a slice header by chance about once
// in four hundred keyframes.
bool h264SampleLooksDecrypted(const unsigned char *data, qsizetype size, const H264Params &params);

// Whether a decrypted raw AAC frame looks decrypted: its first syntax
// element is not one that never comes first (a coupling channel, the end).
// A wrong key gives such an element in about one frame of four.
bool aacFrameLooksDecrypted(const unsigned char *data, qsizetype size);

// Registers the element with GStreamer ("kivoclearkeydecrypt"); once per
// process, after gst_init.
void registerDecryptor();

// The keys of a ClearKey DRM setting, or an error message in the engine's
// words.
struct EngineKeys {
    std::shared_ptr<const KeyTable> keys;
    QString error;
};
EngineKeys keysForEngine(const EngineDrmSetting &drm);

// Hands `keys` to every decryptor that `playbin` plugs.
void attachKeys(GstElement *playbin, std::shared_ptr<const KeyTable> keys);

} // namespace kivo::playback::clearkey
