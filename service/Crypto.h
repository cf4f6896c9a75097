#pragma once

// Small cryptographic helpers of the demo service (OpenSSL and Qt).

#include <QByteArray>
#include <QString>

#include <optional>

namespace kivo::demo {

QByteArray sha256Hex(const QByteArray &data);
QByteArray hmacSha256Hex(const QByteArray &key, const QByteArray &message);
// Compares two byte strings in time independent of where they differ.
bool constantTimeEquals(const QByteArray &a, const QByteArray &b);
// PBKDF2-HMAC-SHA256, lower-case hex.
QByteArray pbkdf2Sha256Hex(const QByteArray &password, const QByteArray &salt, int iterations);
// Random bytes from the system generator, Base64url without padding.
QByteArray randomToken(int bytes);

// AES-CBC with PKCS#7 padding under the shared storage key and IV, normalised
// the way the client normalises them (key kept at 16, 24 or 32 characters,
// else padded with "0" or cut to 32; IV padded or cut to 16).
class StreamCipher {
public:
    StreamCipher(const QString &key, const QString &iv);
    bool available() const { return !m_key.isEmpty(); }
    // Lower-case hexadecimal ciphertext of the UTF-8 text.
    QByteArray encryptHex(const QString &text) const;
    // Plaintext of a hexadecimal ciphertext, nullopt when it does not decrypt.
    std::optional<QString> decryptHex(const QByteArray &hex) const;

private:
    QByteArray m_key;
    QByteArray m_iv;
};

// Digests of a PEM or DER certificate: SHA-256 of its DER bytes and of its
// SubjectPublicKeyInfo, lower-case hex. Empty when it cannot be read.
struct CertificateDigests {
    QByteArray certSha256;
    QByteArray spkiSha256;
};
CertificateDigests certificateDigests(const QByteArray &der);

} // namespace kivo::demo
