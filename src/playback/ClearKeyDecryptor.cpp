/*
 * Decrypts AES-128-CTR protected media samples inside a GStreamer pipeline and stops the pipeline
 * when the result cannot be right. Plain functions do the parsing, the decryption and the checks
 * on bytes; the element in the second half feeds them from caps and buffer metadata. keysForEngine
 * turns a licence into a key table, attachKeys hangs it on playbin, and onElementSetup copies it
 * into the element's state, where transformIp looks up the key for each encrypted sample. setCaps
 * prepares the checks for the stream's format. These callbacks share the table and the check state
 * under one mutex.
 */
#include "playback/ClearKeyDecryptor.h"

#include "playback/Log.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gst/base/gstbasetransform.h>
#include <gst/gst.h>

#include <openssl/evp.h>

#include <functional>
#include <mutex>
#include <vector>

namespace kivo::playback::clearkey {

namespace {

// Text that is not valid Base64url gives an empty array, not a partial one, so the caller's test
// for 16 bytes turns it away.
QByteArray fromBase64Url(const QString &text) {
    const auto result = QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::Base64UrlEncoding |
                                                                            QByteArray::AbortOnBase64DecodingErrors);
    return result ? *result : QByteArray();
}

// Reads bits of an RBSP: the emulation prevention bytes of the first bytes
// of a NAL unit's payload are dropped.
class BitReader {
public:
    // Keeps at most 48 bytes, which bounds the copying per unit; reading beyond them looks like
    // the end of the data. A 3 after two zeros is skipped and the zero count starts again: 00 00
    // 03 01 is stored as 00 00 01.
    BitReader(const unsigned char *data, qsizetype size) {
        int zeros = 0;
        for (qsizetype i = 0; i < size && m_bytes.size() < 48; ++i) {
            if (zeros >= 2 && data[i] == 3) {
                zeros = 0;
                continue;
            }
            zeros = data[i] == 0 ? zeros + 1 : 0;
            m_bytes.push_back(data[i]);
        }
    }
    std::optional<quint32> bit() {
        if (m_at >= m_bytes.size() * 8)
            return std::nullopt;
        // Most significant bit first: the first bit of a byte is taken with a shift of 7, the last
        // with a shift of 0.
        const quint32 value = (m_bytes[m_at / 8] >> (7 - m_at % 8)) & 1;
        ++m_at;
        return value;
    }
    // Asking for zero bits gives 0, which ue() relies on for its one-bit code. When the data ends
    // midway, the bits read so far stay consumed, so callers give up instead of retrying.
    std::optional<quint32> bits(int n) {
        quint32 value = 0;
        for (int i = 0; i < n; ++i) {
            const auto b = bit();
            if (!b)
                return std::nullopt;
            value = (value << 1) | *b;
        }
        return value;
    }
    // Exp-Golomb, unsigned; nothing past 31 leading zeros or the end.
    std::optional<quint32> ue() {
        int zeros = 0;
        for (;;) {
            const auto b = bit();
            if (!b || zeros > 31)
                return std::nullopt;
            if (*b)
                break;
            ++zeros;
        }
        // For the bits 00101 the prefix has two zeros, the 1 ends it and the rest, 01, is 1: the
        // value is 4 - 1 + 1 = 4.
        const auto rest = bits(zeros);
        if (!rest)
            return std::nullopt;
        return quint32((quint64(1) << zeros) - 1 + *rest);
    }

private:
    std::vector<unsigned char> m_bytes;
    size_t m_at = 0;
};

// log2_max_frame_num of a sequence parameter set NAL unit, 0 when it cannot
// be read (scaling matrices are not followed).
int log2MaxFrameNum(const QByteArray &sps) {
    if (sps.size() < 4)
        return 0;
    // The first byte is the NAL header. The fields behind it vary in length, so everything in
    // front of the wanted value has to be read in order, even where the value itself is dropped.
    BitReader r(reinterpret_cast<const unsigned char *>(sps.constData()) + 1, sps.size() - 1);
    const auto profile = r.bits(8);
    // These tests ask whether a field could be read, not whether it is zero: a parameter set
    // identifier of 0 passes.
    if (!profile || !r.bits(16) || !r.ue())
        return 0;
    static const QList<quint32> high = {100, 110, 122, 244, 44, 83, 86, 118, 128, 138, 139, 134, 135};
    // These profiles carry chroma and bit depth fields at this point, with one more bit for chroma
    // format 3. If they were not consumed, the value below would be taken from the wrong bits.
    if (high.contains(*profile)) {
        const auto chroma = r.ue();
        if (!chroma || (*chroma == 3 && !r.bit()) || !r.ue() || !r.ue() || !r.bit())
            return 0;
        const auto scaling = r.bit();
        if (!scaling || *scaling)
            return 0;
    }
    const auto value = r.ue();
    // The stream stores the number less 4 and allows at most 12: a stored 0 means 4 bits, a stored
    // 12 means 16. Real results are therefore 4 to 16, which leaves 0 free to mean unknown.
    return value && *value <= 12 ? int(*value) + 4 : 0;
}

} // namespace

std::optional<KeyTable> keysFromLicense(const QString &license) {
    const QJsonDocument doc = QJsonDocument::fromJson(license.toUtf8());
    if (!doc.isObject() || !doc.object().value(QLatin1String("keys")).isArray())
        return std::nullopt;
    KeyTable table;
    for (const QJsonValue &entry : doc.object().value(QLatin1String("keys")).toArray()) {
        const QJsonObject key = entry.toObject();
        const QByteArray kid = fromBase64Url(key.value(QLatin1String("kid")).toString());
        const QByteArray k = fromBase64Url(key.value(QLatin1String("k")).toString());
        // An entry that is no object or lacks a field has read as empty strings and fails this
        // test. When a key identifier occurs twice, emplace keeps the first key.
        if (kid.size() == 16 && k.size() == 16)
            table.emplace(kid, k);
    }
    if (table.empty())
        return std::nullopt;
    return table;
}

std::optional<QList<Subsample>> readSubsampleMap(const QByteArray &map, quint32 count) {
    // Dividing the size instead of multiplying the count cannot overflow, and testing before
    // reserve() keeps a huge count from allocating memory. Bytes left over behind the last entry
    // are allowed.
    if (map.size() / 6 < qsizetype(count))
        return std::nullopt;
    QList<Subsample> subsamples;
    subsamples.reserve(qsizetype(count));
    const auto *p = reinterpret_cast<const unsigned char *>(map.constData());
    // The entry 00 10 00 00 01 00 gives 16 clear bytes followed by 256 encrypted ones.
    for (quint32 i = 0; i < count; ++i, p += 6)
        subsamples.append({quint32(p[0]) << 8 | quint32(p[1]),
                           quint32(p[2]) << 24 | quint32(p[3]) << 16 | quint32(p[4]) << 8 | quint32(p[5])});
    return subsamples;
}

bool decryptCencSample(unsigned char *data, qsizetype size, const QByteArray &key, const QByteArray &iv,
                       const QList<Subsample> &subsamples) {
    if (key.size() != 16 || (iv.size() != 8 && iv.size() != 16) || size < 0)
        return false;
    QByteArray counter = iv;
    // An 8-byte IV fills the upper half of the counter block, and the lower half, which counts the
    // blocks, starts at zero. A 16-byte IV is used as it is.
    counter.resize(16, '\0');
    std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
    if (!ctx || EVP_DecryptInit_ex(ctx.get(), EVP_aes_128_ctr(), nullptr,
                                   reinterpret_cast<const unsigned char *>(key.constData()),
                                   reinterpret_cast<const unsigned char *>(counter.constData())) != 1)
        return false;
    // Every range goes through the same context, which keeps its place inside a 16-byte block
    // between calls: encrypted ranges of 10 and 6 bytes use up one block together. A fresh context
    // for each range would decrypt the second one wrongly. Clear bytes are not fed in, so they do
    // not move the counter.
    const auto run = [&](unsigned char *p, qsizetype n) {
        int written = 0;
        return n == 0 || (EVP_DecryptUpdate(ctx.get(), p, &written, p, int(n)) == 1 && written == n);
    };
    if (subsamples.isEmpty())
        return run(data, size);
    qsizetype at = 0;
    for (const Subsample &s : subsamples) {
        // The comparison is with what is left of the sample, so `at` never passes `size`. A
        // failure here can come after earlier ranges were already decrypted in place, so the
        // caller must not use the sample. Bytes behind the last subsample stay untouched.
        if (qsizetype(s.clear) + qsizetype(s.encrypted) > size - at)
            return false;
        at += s.clear;
        if (!run(data + at, s.encrypted))
            return false;
        at += s.encrypted;
    }
    return true;
}

bool aacFrameLooksDecrypted(const unsigned char *data, qsizetype size) {
    if (size < 1)
        return false;
    // The element type is the top three bits: 0x21 gives 1 and passes, while 0x40 gives 2 and 0xE0
    // gives 7, which fail.
    const int element = data[0] >> 5;
    return element != 2 && element != 7; // a coupling channel or the end never comes first
}

std::optional<H264Params> h264ParamsFromAvcC(const QByteArray &avcC) {
    // Seven bytes are the shortest record: five fixed ones and the two counts, with no parameter
    // sets.
    if (avcC.size() < 7 || avcC[0] != 1)
        return std::nullopt;
    H264Params params;
    // The low two bits hold the size less one: 0xFF gives 3 + 1 = 4 bytes.
    params.lengthSize = (quint8(avcC[4]) & 3) + 1;
    qsizetype at = 5;
    // Walks `count` units, each behind a 16-bit big-endian length, and leaves `at` behind the
    // last, which is how the picture parameter sets are found after the sequence parameter sets.
    // Both the length field and the unit are checked against the end before they are read; false
    // means the record ends too early.
    const auto nalUnits = [&](int count, const std::function<void(const QByteArray &)> &each) {
        for (int i = 0; i < count; ++i) {
            if (at + 2 > avcC.size())
                return false;
            const int length = (quint8(avcC[at]) << 8) | quint8(avcC[at + 1]);
            at += 2;
            if (at + length > avcC.size())
                return false;
            each(avcC.mid(at, length));
            at += length;
        }
        return true;
    };
    const int spsCount = quint8(avcC[at++]) & 0x1f;
    if (!nalUnits(spsCount, [&](const QByteArray &sps) {
            // The first sequence parameter set that can be read decides; later ones are walked
            // only to move `at` along.
            if (!params.log2MaxFrameNum)
                params.log2MaxFrameNum = log2MaxFrameNum(sps);
        }))
        return std::nullopt;
    // The parameters are usable without picture parameter sets: an empty identifier list only
    // switches off that one test in h264SampleLooksDecrypted.
    if (at >= avcC.size())
        return params;
    const int ppsCount = quint8(avcC[at++]);
    nalUnits(ppsCount, [&](const QByteArray &pps) {
        if (pps.size() < 2)
            return;
        BitReader r(reinterpret_cast<const unsigned char *>(pps.constData()) + 1, pps.size() - 1);
        if (const auto id = r.ue())
            params.ppsIds.append(*id);
    });
    return params;
}

bool h264SampleLooksDecrypted(const unsigned char *data, qsizetype size, const H264Params &params) {
    qsizetype at = 0;
    bool firstSlice = true;
    // Each length leads to the next unit, and the chain has to end exactly at the end of the
    // sample. With 4-byte lengths, a 100-byte sample holding one unit must start with the length
    // 96. An empty unit, an overshoot or spare bytes at the end fail.
    while (at + params.lengthSize <= size) {
        quint32 length = 0;
        for (int i = 0; i < params.lengthSize; ++i)
            length = (length << 8) | data[at + i];
        at += params.lengthSize;
        if (length == 0 || qsizetype(length) > size - at)
            return false;
        // The length is at least 1 here, so the header byte exists. Its low five bits are the unit
        // type: 5 is a slice of an IDR picture, 1 a slice of another picture.
        const int type = data[at] & 0x1f;
        if (type == 5) {
            BitReader r(data + at + 1, length - 1);
            const auto firstMb = r.ue();
            const auto sliceType = r.ue();
            const auto pps = r.ue();
            if (!firstMb || !sliceType || !pps || (*sliceType % 5 != 2 && *sliceType % 5 != 4))
                return false;
            if (firstSlice && *firstMb != 0)
                return false;
            if (!params.ppsIds.isEmpty() && !params.ppsIds.contains(*pps))
                return false;
            if (params.log2MaxFrameNum) {
                const auto frameNum = r.bits(params.log2MaxFrameNum);
                if (!frameNum || *frameNum != 0)
                    return false;
            }
            firstSlice = false;
        } else if (type == 1) {
            firstSlice = false;
        }
        at += length;
    }
    return at == size;
}

// The element.

namespace {

// Created by instanceInit and deleted by finalize. setCaps, transformIp and onElementSetup can run
// on different threads, so each takes the mutex before it touches a field.
struct DecryptorState {
    std::mutex mutex;
    // Null until onElementSetup has run. Shared ownership lets transformIp go on using the table
    // after it has let go of the mutex.
    std::shared_ptr<const KeyTable> keys;
    std::optional<H264Params> h264; // when the stream is H.264
    bool aac = false;               // raw AAC: its first frames are checked
    int aacFramesChecked = 0;
    bool announced = false;
};

// GObject allocates this as plain memory without running C++ constructors and casts it to its base
// type. So `parent` must stay first, and members that need a constructor belong behind `state`.
struct KivoClearKeyDecryptor {
    GstBaseTransform parent;
    DecryptorState *state;
};
struct KivoClearKeyDecryptorClass {
    GstBaseTransformClass parentClass;
};

// Set by classInit; finalize needs it to pass the call on.
GstBaseTransformClass *g_parentClass = nullptr;

// A wrong key turns an AAC frame's first element into one that never comes
// first about once in four frames: this many are checked.
constexpr int kAacFramesChecked = 24;

DecryptorState &stateOf(GstBaseTransform *trans) { return *reinterpret_cast<KivoClearKeyDecryptor *>(trans)->state; }

// The names of the fields that describe the protection, not the media.
constexpr const char *kProtectionFields[] = {"protection-system", "original-media-type", "encryption-algorithm",
                                             "encoding-scope", "cipher-mode"};

// Tells which caps one pad can have given those of the other. From the sink side, the original
// media type becomes the name again and the protection fields go; from the source side, the name
// moves into a field and the protected type takes its place. Fields not touched here, such as
// codec_data, carry over.
GstCaps *transformCaps(GstBaseTransform *, GstPadDirection direction, GstCaps *caps, GstCaps *filter) {
    GstCaps *out = gst_caps_new_empty();
    for (guint i = 0; i < gst_caps_get_size(caps); ++i) {
        GstStructure *s = gst_structure_copy(gst_caps_get_structure(caps, i));
        if (direction == GST_PAD_SINK) {
            // Without the original type there is no name for the output, so such a structure is
            // left out of the result.
            const gchar *original = gst_structure_get_string(s, "original-media-type");
            if (!original) {
                gst_structure_free(s);
                continue;
            }
            // `original` points into `s`, so the name must be set before the loop removes the
            // field that holds the string.
            gst_structure_set_name(s, original);
            for (const char *field : kProtectionFields)
                gst_structure_remove_field(s, field);
        } else {
            // The current name has to be saved in the field before the next call overwrites it.
            gst_structure_set(s, "original-media-type", G_TYPE_STRING, gst_structure_get_name(s), "protection-system",
                              G_TYPE_STRING, kSystemId, nullptr);
            gst_structure_set_name(s, "application/x-cenc");
        }
        gst_caps_append_structure(out, s);
    }
    if (filter) {
        // With the filter first, the result keeps the filter's order of preference. The
        // intersection is a new object, so `out` is released; `filter` still belongs to the
        // caller.
        GstCaps *both = gst_caps_intersect_full(filter, out, GST_CAPS_INTERSECT_FIRST);
        gst_caps_unref(out);
        out = both;
    }
    return out;
}

// Starts the checks over for each new input format: a stream that is not H.264 must not inherit
// the parameters of the one before, and a new AAC stream gets its full number of checked frames.
gboolean setCaps(GstBaseTransform *trans, GstCaps *incaps, GstCaps *) {
    DecryptorState &state = stateOf(trans);
    std::lock_guard lock(state.mutex);
    state.h264.reset();
    const GstStructure *s = gst_caps_get_structure(incaps, 0);
    const gchar *original = gst_structure_get_string(s, "original-media-type");
    gint mpegVersion = 0;
    // Only raw frames begin with a syntax element. A frame with an ADTS header begins with the
    // bits 111, which aacFrameLooksDecrypted would take for the end element.
    state.aac = original && g_strcmp0(original, "audio/mpeg") == 0 &&
                gst_structure_get_int(s, "mpegversion", &mpegVersion) && mpegVersion == 4 &&
                g_strcmp0(gst_structure_get_string(s, "stream-format"), "raw") == 0;
    state.aacFramesChecked = 0;
    if (original && g_strcmp0(original, "video/x-h264") == 0) {
        // Without readable codec_data the defaults stay: 4-byte lengths, and no test of the
        // picture parameter set or of frame_num.
        H264Params params;
        if (const GValue *value = gst_structure_get_value(s, "codec_data"); value && GST_VALUE_HOLDS_BUFFER(value)) {
            GstMapInfo map;
            GstBuffer *buffer = gst_value_get_buffer(value);
            if (gst_buffer_map(buffer, &map, GST_MAP_READ)) {
                if (auto read = h264ParamsFromAvcC(QByteArray(reinterpret_cast<const char *>(map.data), map.size)))
                    params = *read;
                gst_buffer_unmap(buffer, &map);
            }
        }
        state.h264 = params;
    }
    return TRUE;
}

// Returns a copy, which stays valid after the unmapping and after the meta that owns `info` is
// gone. A missing field, a field of another type and a buffer that cannot be mapped all give an
// empty array.
QByteArray bufferBytes(const GstStructure *info, const char *field) {
    const GValue *value = gst_structure_get_value(info, field);
    if (!value || !GST_VALUE_HOLDS_BUFFER(value))
        return {};
    GstBuffer *buffer = gst_value_get_buffer(value);
    GstMapInfo map;
    if (!buffer || !gst_buffer_map(buffer, &map, GST_MAP_READ))
        return {};
    QByteArray bytes(reinterpret_cast<const char *>(map.data), qsizetype(map.size));
    gst_buffer_unmap(buffer, &map);
    return bytes;
}

// Stops the stream with an error the engine reports as its failure. The
// error goes straight to the pipeline's bus: the bins between (playbin3's
// stream parsers) keep the errors of their children to themselves while
// they set up.
GstFlowReturn fail(GstBaseTransform *trans, const QString &message, const QString &detail) {
    const QByteArray text = message.toUtf8();
    const QByteArray debug = detail.toUtf8();
    GstObject *top = GST_OBJECT(gst_object_ref(trans));
    // gst_object_get_parent returns a new reference, so the child's is dropped at each step up.
    // The one on the topmost object is released at the end.
    while (GstObject *parent = gst_object_get_parent(top)) {
        gst_object_unref(top);
        top = parent;
    }
    GError *error = g_error_new_literal(GST_STREAM_ERROR, GST_STREAM_ERROR_DECRYPT, text.constData());
    GstMessage *posted = gst_message_new_error(GST_OBJECT(trans), error, debug.isEmpty() ? nullptr : debug.constData());
    g_error_free(error);
    // gst_bus_post takes over the message; when there is no bus, it has to be released here
    // instead.
    if (GstBus *bus = GST_IS_ELEMENT(top) ? gst_element_get_bus(GST_ELEMENT(top)) : nullptr) {
        gst_bus_post(bus, posted);
        gst_object_unref(bus);
    } else {
        gst_message_unref(posted);
    }
    gst_object_unref(top);
    return GST_FLOW_ERROR;
}

// Handles one sample in place: reads its protection meta, copies the shared state, decrypts,
// checks the result and only then removes the meta. Failures leave through fail(), whose error
// return keeps the sample from going downstream.
GstFlowReturn transformIp(GstBaseTransform *trans, GstBuffer *buffer) {
    GstProtectionMeta *meta =
        reinterpret_cast<GstProtectionMeta *>(gst_buffer_get_meta(buffer, GST_PROTECTION_META_API_TYPE));
    if (!meta)
        return GST_FLOW_OK; // a clear sample
    const GstStructure *info = meta->info;
    // The getter leaves the variable alone when the field is missing, so a sample with protection
    // meta counts as encrypted unless it says otherwise.
    gboolean encrypted = TRUE;
    gst_structure_get_boolean(info, "encrypted", &encrypted);
    if (!encrypted) {
        gst_buffer_remove_meta(buffer, reinterpret_cast<GstMeta *>(meta));
        return GST_FLOW_OK;
    }
    const gchar *mode = gst_structure_get_string(info, "cipher-mode");
    if (mode && g_strcmp0(mode, "cenc") != 0)
        return fail(trans,
                    QStringLiteral("This title is encrypted with the %1 scheme, which the built-in engine cannot "
                                   "decrypt")
                        .arg(QString::fromUtf8(mode)),
                    QString());
    const QByteArray kid = bufferBytes(info, "kid");
    const QByteArray iv = bufferBytes(info, "iv");
    QList<Subsample> subsamples;
    guint count = 0;
    gst_structure_get_uint(info, "subsample_count", &count);
    // With a count of zero the list stays empty, which decryptCencSample takes to mean that the
    // whole sample is encrypted.
    if (count > 0) {
        auto read = readSubsampleMap(bufferBytes(info, "subsamples"), count);
        if (!read)
            return fail(trans, QStringLiteral("An encrypted sample of this title is damaged"),
                        QStringLiteral("short subsample map"));
        subsamples = std::move(*read);
    }

    DecryptorState &state = stateOf(trans);
    std::shared_ptr<const KeyTable> keys;
    std::optional<H264Params> h264;
    bool checkAac = false;
    bool announce = false;
    {
        // Copies what this sample needs and unlocks before the decryption, so the other callbacks
        // do not wait for it. The AAC count and the announcement are settled under the same lock.
        std::lock_guard lock(state.mutex);
        keys = state.keys;
        h264 = state.h264;
        checkAac = state.aac && state.aacFramesChecked < kAacFramesChecked;
        if (checkAac)
            ++state.aacFramesChecked;
        announce = !state.announced;
        state.announced = true;
    }
    // Without a table the iterator is a default one that must not be compared; the test below asks
    // for `keys` first.
    const auto key = keys ? keys->find(kid) : KeyTable::const_iterator();
    if (!keys || key == keys->end())
        return fail(trans,
                    QStringLiteral("This title's licence has no key for its content (key id %1)")
                        .arg(QString::fromLatin1(kid.toHex())),
                    QString());
    if (announce)
        qCInfo(lcPlayback).noquote() << "clearkey: decrypting" << (h264 ? "video" : "a stream") << "with key id"
                                     << QString::fromLatin1(kid.toHex());

    GstMapInfo map;
    if (!gst_buffer_map(buffer, &map, GST_MAP_READWRITE))
        return fail(trans, QStringLiteral("An encrypted sample of this title is damaged"),
                    QStringLiteral("buffer not writable"));
    bool ok = decryptCencSample(map.data, qsizetype(map.size), key->second, iv, subsamples);
    // The checks read the decrypted bytes, so they run before the unmapping. A failed decryption
    // passes as plausible here, so that it is reported below as damage and not as a wrong key.
    const bool plausible = !ok || ((!h264 || h264SampleLooksDecrypted(map.data, qsizetype(map.size), *h264)) &&
                                   (!checkAac || aacFrameLooksDecrypted(map.data, qsizetype(map.size))));
    gst_buffer_unmap(buffer, &map);
    if (!ok)
        return fail(trans, QStringLiteral("An encrypted sample of this title is damaged"),
                    QStringLiteral("subsample map or IV does not fit the sample"));
    if (!plausible)
        return fail(trans,
                    QStringLiteral("This title's licence key does not decrypt its content (key id %1)")
                        .arg(QString::fromLatin1(kid.toHex())),
                    QString());
    // Without the meta, the sample counts as clear for the elements that follow. `info` goes with
    // it and must not be read after this.
    gst_buffer_remove_meta(buffer, reinterpret_cast<GstMeta *>(meta));
    return GST_FLOW_OK;
}

void finalize(GObject *object) {
    delete reinterpret_cast<KivoClearKeyDecryptor *>(object)->state;
    // Passing the call on is required, or the base classes would not free what they hold.
    G_OBJECT_CLASS(g_parentClass)->finalize(object);
}

void classInit(gpointer klass, gpointer) {
    g_parentClass = static_cast<GstBaseTransformClass *>(g_type_class_peek_parent(klass));
    auto *element = GST_ELEMENT_CLASS(klass);
    gst_element_class_set_static_metadata(element, "Kivo ClearKey decryptor", "Decryptor",
                                          "Decrypts ClearKey common encryption (cenc, AES-128-CTR)", "Kivo TV");
    // The sink template names this one protection system, so streams protected for another system
    // do not link here.
    GstCaps *sink = gst_caps_new_simple("application/x-cenc", "protection-system", G_TYPE_STRING, kSystemId, nullptr);
    GstCaps *src = gst_caps_from_string("video/x-h264; video/x-h265; video/x-vp9; video/x-av1; audio/mpeg; "
                                        "audio/x-opus; audio/x-ac3; audio/x-eac3; audio/x-flac");
    gst_element_class_add_pad_template(element, gst_pad_template_new("sink", GST_PAD_SINK, GST_PAD_ALWAYS, sink));
    gst_element_class_add_pad_template(element, gst_pad_template_new("src", GST_PAD_SRC, GST_PAD_ALWAYS, src));
    // The pad templates hold their own references to the caps.
    gst_caps_unref(sink);
    gst_caps_unref(src);
    auto *transform = GST_BASE_TRANSFORM_CLASS(klass);
    transform->transform_caps = transformCaps;
    transform->set_caps = setCaps;
    transform->transform_ip = transformIp;
    // In passthrough, and with the next setting off, the base class would hand samples on without
    // calling transformIp, still encrypted.
    transform->passthrough_on_same_caps = FALSE;
    transform->transform_ip_on_passthrough = FALSE;
    G_OBJECT_CLASS(klass)->finalize = finalize;
}

void instanceInit(GTypeInstance *instance, gpointer) {
    auto *self = reinterpret_cast<KivoClearKeyDecryptor *>(instance);
    self->state = new DecryptorState;
    gst_base_transform_set_in_place(GST_BASE_TRANSFORM(self), TRUE);
    gst_base_transform_set_passthrough(GST_BASE_TRANSFORM(self), FALSE);
}

GType decryptorType() {
    // A type name can be registered only once in a process; the static local sees to that even
    // when several threads call at the same time.
    static const GType type = g_type_register_static_simple(GST_TYPE_BASE_TRANSFORM, "KivoClearKeyDecryptor",
                                                            sizeof(KivoClearKeyDecryptorClass), classInit,
                                                            sizeof(KivoClearKeyDecryptor), instanceInit, GTypeFlags(0));
    return type;
}

// playbin reports each element it sets up, so other types are passed over. Copying the shared
// pointer lets several decryptors, such as one for video and one for audio, use the same table.
void onElementSetup(GstElement *, GstElement *element, gpointer data) {
    if (!G_TYPE_CHECK_INSTANCE_TYPE(element, decryptorType()))
        return;
    DecryptorState &state = stateOf(GST_BASE_TRANSFORM(element));
    std::lock_guard lock(state.mutex);
    state.keys = *static_cast<std::shared_ptr<const KeyTable> *>(data);
}

} // namespace

void registerDecryptor() {
    static std::once_flag once;
    std::call_once(once, [] {
        // The rank makes the element a candidate for automatic plugging. A failed registration is
        // logged once and not tried again.
        if (!gst_element_register(nullptr, "kivoclearkeydecrypt", GST_RANK_PRIMARY, decryptorType()))
            qCWarning(lcPlayback) << "clearkey: the decryptor could not be registered with GStreamer";
    });
}

// Returns either a table or an error text, with the other left empty. The type is tested first, so
// only a ClearKey setting has its licence parsed, and the log gets the number of keys, not their
// bytes.
EngineKeys keysForEngine(const EngineDrmSetting &drm) {
    if (drm.type != PlaybackDrmType::Clearkey)
        return {nullptr, QStringLiteral("Built-in engine: this stream is protected with Widevine, and no Widevine "
                                        "module exists for this platform; the stream cannot be played")};
    auto keys = keysFromLicense(drm.clearKeyLicense);
    if (!keys)
        return {nullptr, QStringLiteral("Built-in engine: this stream's ClearKey licence holds no usable key (each "
                                        "needs a 16-byte key id and a 16-byte key); the stream cannot be played")};
    qCInfo(lcPlayback) << "clearkey: keys for" << keys->size() << "kid(s)";
    return {std::make_shared<const KeyTable>(std::move(*keys)), QString()};
}

// Signal data is a plain pointer, so a shared pointer on the heap carries the table; the destroy
// notification deletes it when the handler is disconnected. Connect before playbin builds its
// elements: those set up earlier get no keys.
void attachKeys(GstElement *playbin, std::shared_ptr<const KeyTable> keys) {
    g_signal_connect_data(
        playbin, "element-setup", G_CALLBACK(onElementSetup), new std::shared_ptr<const KeyTable>(std::move(keys)),
        [](gpointer data, GClosure *) { delete static_cast<std::shared_ptr<const KeyTable> *>(data); },
        GConnectFlags(0));
}

} // namespace kivo::playback::clearkey
