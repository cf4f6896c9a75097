/*
 * Digests, keyed hashes and random bytes come from Qt, while key derivation, AES-CBC and
 * certificate parsing go through OpenSSL. StreamCipher settles its key and IV once in the
 * constructor; encryptHex and decryptHex then check available() and hand the bytes to run, which
 * picks the AES variant from the key length. An OpenSSL failure surfaces as an empty value or
 * nullopt, so callers have to test the result.
 */
#include "Crypto.h"

#include <QCryptographicHash>
#include <QMessageAuthenticationCode>
#include <QRandomGenerator>

#include <openssl/evp.h>
#include <openssl/x509.h>

#include <cctype>
#include <memory>

namespace kivo::demo {

QByteArray sha256Hex(const QByteArray &data) {
    return QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex();
}

QByteArray hmacSha256Hex(const QByteArray &key, const QByteArray &message) {
    return QMessageAuthenticationCode::hash(message, key, QCryptographicHash::Sha256).toHex();
}

// Differences are gathered with OR instead of returning at the first one. Unequal lengths preset
// diff to 1, so a shared prefix cannot count as a match.
bool constantTimeEquals(const QByteArray &a, const QByteArray &b) {
    unsigned char diff = a.size() == b.size() ? 0 : 1;
    const qsizetype n = qMin(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i)
        diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

// The 32-byte result becomes 64 hex characters; an empty array means the derivation failed.
QByteArray pbkdf2Sha256Hex(const QByteArray &password, const QByteArray &salt, int iterations) {
    QByteArray out(32, '\0');
    if (PKCS5_PBKDF2_HMAC(password.constData(), int(password.size()),
                          reinterpret_cast<const unsigned char *>(salt.constData()), int(salt.size()), iterations,
                          EVP_sha256(), int(out.size()), reinterpret_cast<unsigned char *>(out.data())) != 1)
        return {};
    return out.toHex();
}

// Without padding, 16 bytes become 22 characters and 32 bytes become 43.
QByteArray randomToken(int bytes) {
    QByteArray raw(bytes, '\0');
    QRandomGenerator *rng = QRandomGenerator::system();
    for (int i = 0; i < bytes; ++i)
        raw[i] = char(rng->bounded(256));
    return raw.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

namespace {

// Lengths here count UTF-16 units, before the conversion to UTF-8. A non-ASCII character therefore
// yields more bytes than wanted, which the StreamCipher constructor checks afterwards.
QByteArray normalised(QString text, int (*length)(int)) {
    const int wanted = length(int(text.size()));
    if (text.size() < wanted)
        text += QString(wanted - text.size(), QLatin1Char('0'));
    return text.left(wanted).toUtf8();
}

using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

const EVP_CIPHER *cipherFor(qsizetype keyBytes) {
    switch (keyBytes) {
    case 16:
        return EVP_aes_128_cbc();
    case 24:
        return EVP_aes_192_cbc();
    case 32:
        return EVP_aes_256_cbc();
    default:
        return nullptr;
    }
}

std::optional<QByteArray> run(bool encrypt, const QByteArray &key, const QByteArray &iv, const QByteArray &input) {
    const EVP_CIPHER *cipher = cipherFor(key.size());
    if (!cipher || iv.size() != 16)
        return std::nullopt;
    CipherContext ctx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
    if (!ctx || EVP_CipherInit_ex(ctx.get(), cipher, nullptr, reinterpret_cast<const unsigned char *>(key.constData()),
                                  reinterpret_cast<const unsigned char *>(iv.constData()), encrypt ? 1 : 0) != 1)
        return std::nullopt;
    // PKCS#7 padding adds at most one 16-byte block, so 32 spare bytes are enough: 20 bytes of
    // text give 32 of ciphertext.
    QByteArray out(input.size() + 32, '\0');
    int written = 0;
    int tail = 0;
    if (EVP_CipherUpdate(ctx.get(), reinterpret_cast<unsigned char *>(out.data()), &written,
                         reinterpret_cast<const unsigned char *>(input.constData()), int(input.size())) != 1)
        return std::nullopt;
    // When decrypting, this step fails if the input is not whole blocks or the padding is wrong.
    // Its output goes after the bytes already written, and both counts set the final size.
    if (EVP_CipherFinal_ex(ctx.get(), reinterpret_cast<unsigned char *>(out.data()) + written, &tail) != 1)
        return std::nullopt;
    out.truncate(written + tail);
    return out;
}

} // namespace

StreamCipher::StreamCipher(const QString &key, const QString &iv) {
    if (key.isEmpty() || iv.isEmpty())
        return;
    // A key of 20 characters is padded with twelve zeros to 32, and one of 40 is cut to 32.
    m_key = normalised(key, [](int n) { return (n == 16 || n == 24) ? n : 32; });
    m_iv = normalised(iv, [](int) { return 16; });
    // Both members are cleared together because available() looks only at the key.
    if (!cipherFor(m_key.size()) || m_iv.size() != 16) {
        m_key.clear();
        m_iv.clear();
    }
}

QByteArray StreamCipher::encryptHex(const QString &text) const {
    if (!available())
        return {};
    const auto out = run(true, m_key, m_iv, text.toUtf8());
    return out ? out->toHex() : QByteArray();
}

std::optional<QString> StreamCipher::decryptHex(const QByteArray &hex) const {
    if (!available() || hex.isEmpty() || hex.size() % 2 != 0)
        return std::nullopt;
    // QByteArray::fromHex skips invalid characters silently, so they are rejected here first. The
    // cast keeps negative char values out of isxdigit, where they are undefined.
    for (char c : hex) {
        if (!std::isxdigit(static_cast<unsigned char>(c)))
            return std::nullopt;
    }
    const auto out = run(false, m_key, m_iv, QByteArray::fromHex(hex));
    if (!out)
        return std::nullopt;
    return QString::fromUtf8(*out);
}

CertificateDigests certificateDigests(const QByteArray &der) {
    CertificateDigests digests;
    if (der.isEmpty())
        return digests;
    const auto *p = reinterpret_cast<const unsigned char *>(der.constData());
    // d2i_X509 advances the pointer it is given, hence the separate p.
    std::unique_ptr<X509, decltype(&X509_free)> cert(d2i_X509(nullptr, &p, long(der.size())), &X509_free);
    if (!cert)
        return digests;
    digests.certSha256 = sha256Hex(der);
    // Starting from null makes OpenSSL allocate the buffer, which must be released with
    // OPENSSL_free once hashed.
    unsigned char *spki = nullptr;
    const int length = i2d_X509_PUBKEY(X509_get_X509_PUBKEY(cert.get()), &spki);
    if (length > 0) {
        digests.spkiSha256 = sha256Hex(QByteArray(reinterpret_cast<const char *>(spki), length));
        OPENSSL_free(spki);
    }
    return digests;
}

} // namespace kivo::demo
