// Stream texts: anything the service sends where a URL goes, tried as
// hexadecimal AES ciphertext under the build's key; and the stored Base64
// form of the same cipher. With the first byte odd, the rest is first
// encrypted, so the fuzzer reaches the plaintext side too: decrypting it must
// give the text back, trimmed.

#include "FuzzSupport.h"

#include "core/StorageCipher.h"
#include "playback/StreamResolver.h"

using namespace kivo;
using namespace kivo::playback;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size == 0)
        return 0;
    const auto cipher = core::StorageCipher::shared();
    KIVO_FUZZ_CHECK(cipher != nullptr);
    const QByteArray rest = fuzz::bytesOf(data + 1, size - 1);
    const QString text = QString::fromUtf8(rest);

    if (data[0] & 1) {
        const auto sealed = cipher->encrypt(text);
        KIVO_FUZZ_CHECK(sealed.has_value());
        KIVO_FUZZ_CHECK(cipher->decrypt(*sealed) == text);
        const QString hex = QString::fromLatin1(QByteArray::fromBase64(sealed->toLatin1()).toHex());
        const QString plain = decryptStreamText(hex);
        // Blank plaintext gives the ciphertext back; anything else the text.
        KIVO_FUZZ_CHECK(plain == (text.trimmed().isEmpty() ? hex : text.trimmed()));
        return 0;
    }
    const QString plain = decryptStreamText(text);
    KIVO_FUZZ_CHECK(plain == plain.trimmed());
    KIVO_FUZZ_CHECK(decryptStreamText(text, nullptr) == text.trimmed());
    cipher->decrypt(text);
    cipher->decryptBytes(rest);
    return 0;
}
