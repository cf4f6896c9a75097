#pragma once

// Common encryption (ISO/IEC 23001-7, scheme "cenc": AES-128-CTR) of
// fragmented MP4, for the service's ClearKey title. ffmpeg writes the clear
// DASH stream; these functions rewrite its files:
//
// - an initialization segment gets its sample entry renamed (avc1 -> encv,
//   mp4a -> enca) with a protection scheme box (frma, schm "cenc", tenc with
//   the track's key identifier and 8-byte IVs), and a "pssh" box of the
//   ClearKey system listing every key identifier of the title;
// - a media segment gets its samples encrypted in place in "mdat" and, per
//   track fragment, "senc" (IVs and subsamples), "saiz" and "saio"; the run's
//   data offset and the "sidx" reference size grow by what was added.
//
// Video samples are encrypted by subsample: the NAL length and NAL header of
// every slice stay clear, the rest of the slice (its header included) is
// encrypted; parameter sets and SEI stay clear whole. Audio samples are
// encrypted whole.
//
// The encryptor is checked against a reader nobody here wrote: ffmpeg,
// given the keys with -decryption_key, must read the encrypted title back to
// packets equal to the clear ones (tests/service/tst_cenc.cpp).

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

namespace kivo::demo {

// The ClearKey system identifier.
inline constexpr char kClearKeySystemId[] = "1077efecc0b24d02ace33c1e52e2fb4b";

struct CencKey {
    QByteArray kid; // 16 bytes
    QByteArray key; // 16 bytes
};

// What a media segment of a track needs to know of its initialization
// segment.
struct CencTrack {
    bool video = false;
    int nalLengthSize = 4;
};

// The keys of a title: one for its video track, one for its audio track.
struct CencKeys {
    CencKey video;
    CencKey audio;
    const CencKey &of(const CencTrack &track) const { return track.video ? video : audio; }
};

// A key and key identifier derived from a name (the first 16 bytes of
// SHA-256 of "kid:" and "key:" + name).
CencKey derivedKey(const QString &name);
// The keys of the service's ClearKey title.
CencKeys demoClearKeys();

// The encrypted initialization segment, with its track in `track`, or
// nullopt with `error` set. The track takes the key of its kind.
std::optional<QByteArray> encryptInitSegment(const QByteArray &init, const CencKeys &keys, CencTrack *track,
                                             QString *error);

// The encrypted media segment, or nullopt with `error` set. IVs are unique
// per sample of a track: the fragment's sequence number and the sample's
// index.
std::optional<QByteArray> encryptMediaSegment(const QByteArray &segment, const CencTrack &track, const CencKey &key,
                                              QString *error);

// Encrypts the DASH stream that ffmpeg wrote in `from` (manifest.mpd,
// init-streamN.m4s, chunk-streamN-*.m4s) into `to`. False with `error` set
// on the first file that cannot be encrypted.
bool encryptDashFolder(const QString &from, const QString &to, const CencKeys &keys, QString *error);

} // namespace kivo::demo
