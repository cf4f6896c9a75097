// The ClearKey licence: built from the service's "kid:key" text, then read
// back by the decryptor as JSON with Base64url identifiers and keys. Every
// pair of two 16-byte hexadecimal values must survive the trip. The input is
// also read as a licence of its own.

#include "FuzzSupport.h"

#include "playback/ClearKeyDecryptor.h"
#include "playback/PlaybackSource.h"

#include <QStringList>

using namespace kivo;
using namespace kivo::playback;

namespace {

// The bytes of a side of a pair: its hexadecimal digits, two at a time.
QByteArray hexBytes(const QString &side) {
    QByteArray digits;
    for (const QChar c : side) {
        const char16_t u = c.unicode();
        if ((u >= '0' && u <= '9') || (u >= 'a' && u <= 'f') || (u >= 'A' && u <= 'F'))
            digits.append(char(u));
    }
    if (digits.size() % 2)
        digits.chop(1);
    return QByteArray::fromHex(digits);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const QString text = QString::fromUtf8(fuzz::bytesOf(data, size));
    clearkey::keysFromLicense(text);

    const auto license = buildClearKeyLicense(Json(json::fromQString(text)));
    if (!license)
        return 0;
    const auto keys = clearkey::keysFromLicense(*license);
    clearkey::KeyTable expected;
    for (const QString &pair : text.split(u',')) {
        const QStringList parts = pair.split(u':');
        if (parts.size() != 2)
            continue;
        const QByteArray kid = hexBytes(parts[0]);
        const QByteArray key = hexBytes(parts[1]);
        if (kid.size() == 16 && key.size() == 16)
            expected.emplace(kid, key);
    }
    if (expected.empty())
        KIVO_FUZZ_CHECK(!keys);
    else
        KIVO_FUZZ_CHECK(keys && *keys == expected);
    return 0;
}
