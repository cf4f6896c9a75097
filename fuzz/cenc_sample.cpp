// The decryptor's reading of media it did not write: a sample's subsample
// map and its walk over the sample, the "avcC" record, and the checks of
// decrypted H.264 and AAC samples.
//
// Input: one byte of choices (bit 0: a 16-byte IV, else 8; bit 1: no
// subsample map), 16 bytes of key, the IV, one byte of subsample count, the
// map, then the sample. The whole input is also read as an "avcC" record.

#include "FuzzSupport.h"

#include "playback/ClearKeyDecryptor.h"

using namespace kivo;
using namespace kivo::playback::clearkey;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const QByteArray input = fuzz::bytesOf(data, size);
    const auto params = h264ParamsFromAvcC(input);
    if (params) {
        KIVO_FUZZ_CHECK(params->lengthSize >= 1 && params->lengthSize <= 4);
        KIVO_FUZZ_CHECK(params->log2MaxFrameNum == 0 ||
                        (params->log2MaxFrameNum >= 4 && params->log2MaxFrameNum <= 16));
    }

    if (input.size() < 1 + 16 + 16 + 1)
        return 0;
    const quint8 choices = quint8(input[0]);
    const qsizetype ivSize = (choices & 1) ? 16 : 8;
    const QByteArray key = input.mid(1, 16);
    const QByteArray iv = input.mid(17, ivSize);
    qsizetype at = 17 + ivSize;
    const quint32 count = quint8(input[at++]);
    QList<Subsample> subsamples;
    if (!(choices & 2)) {
        const auto map = readSubsampleMap(input.mid(at), count);
        if (!map)
            return 0;
        KIVO_FUZZ_CHECK(quint32(map->size()) == count);
        subsamples = *map;
        at += qsizetype(count) * 6;
    }
    const QByteArray sample = input.mid(at);

    QByteArray plain = sample;
    auto *bytes = reinterpret_cast<unsigned char *>(plain.data());
    const bool ok = decryptCencSample(bytes, plain.size(), key, iv, subsamples);
    KIVO_FUZZ_CHECK(plain.size() == sample.size());
    if (ok) {
        // The clear ranges, and whatever follows the last range, are untouched.
        qsizetype offset = 0;
        for (const Subsample &s : std::as_const(subsamples)) {
            KIVO_FUZZ_CHECK(plain.mid(offset, s.clear) == sample.mid(offset, s.clear));
            offset += qsizetype(s.clear) + qsizetype(s.encrypted);
        }
        if (!subsamples.isEmpty())
            KIVO_FUZZ_CHECK(plain.mid(offset) == sample.mid(offset));
        // Decrypting twice gives the sample back (CTR is its own inverse).
        KIVO_FUZZ_CHECK(decryptCencSample(bytes, plain.size(), key, iv, subsamples));
        KIVO_FUZZ_CHECK(plain == sample);
    }

    const auto *raw = reinterpret_cast<const unsigned char *>(sample.constData());
    h264SampleLooksDecrypted(raw, sample.size(), params.value_or(H264Params{}));
    for (const int lengthSize : {1, 2, 3, 4})
        h264SampleLooksDecrypted(raw, sample.size(), H264Params{lengthSize, 0, {}});
    aacFrameLooksDecrypted(raw, sample.size());
    return 0;
}
