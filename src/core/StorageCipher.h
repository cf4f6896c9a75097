#pragma once

#include <QByteArray>
#include <QString>
#include <memory>
#include <optional>

namespace kivo::core {

// AES-CBC with PKCS#7 padding under a fixed key and IV, with the stored form
// in standard Base64. Serves the preference mirror of the session and the
// encrypted stream texts of the service.
class StorageCipher {
public:
    // Normalises key and IV; nullptr when either is empty or cannot be built.
    static std::shared_ptr<const StorageCipher> create(const QString &key, const QString &iv);
    // The cipher of the build-time storage key and IV, built once per process;
    // nullptr when the build has none.
    static std::shared_ptr<const StorageCipher> shared();

    // Key: kept at 16, 24 or 32 characters; otherwise padded with "0" to 32
    // or cut to 32. IV: padded with "0" or cut to 16.
    static QString normalizeKey(const QString &key);
    static QString normalizeIv(const QString &iv);

    std::optional<QString> encrypt(const QString &plain) const;
    // Invalid UTF-8 in the plaintext is replaced, not rejected.
    std::optional<QString> decrypt(const QString &base64) const;
    std::optional<QByteArray> decryptBytes(const QByteArray &cipherText) const;

private:
    StorageCipher(QByteArray key, QByteArray iv) : m_key(std::move(key)), m_iv(std::move(iv)) {}
    QByteArray m_key;
    QByteArray m_iv;
};

} // namespace kivo::core
