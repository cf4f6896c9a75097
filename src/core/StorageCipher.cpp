/*
 * Encrypts text to Base64 AES-CBC ciphertext and back through OpenSSL's EVP interface. Both
 * directions pass through run, which picks the AES variant from the key's byte length and turns
 * each failure into nullopt. Objects come from create, which first brings key and IV to lengths
 * that run accepts.
 */
#include "core/StorageCipher.h"

#include <kivo/BuildConfig.h>
#include <openssl/evp.h>

namespace kivo::core {
namespace {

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

struct CtxDeleter {
    void operator()(EVP_CIPHER_CTX *ctx) const { EVP_CIPHER_CTX_free(ctx); }
};

std::optional<QByteArray> run(bool encrypt, const QByteArray &key, const QByteArray &iv, const QByteArray &input) {
    const EVP_CIPHER *cipher = cipherFor(key.size());
    if (!cipher || iv.size() != 16)
        return std::nullopt;
    std::unique_ptr<EVP_CIPHER_CTX, CtxDeleter> ctx(EVP_CIPHER_CTX_new());
    if (!ctx)
        return std::nullopt;
    const auto *k = reinterpret_cast<const unsigned char *>(key.constData());
    const auto *v = reinterpret_cast<const unsigned char *>(iv.constData());
    if (EVP_CipherInit_ex(ctx.get(), cipher, nullptr, k, v, encrypt ? 1 : 0) != 1)
        return std::nullopt;
    // Padding adds 1 to 16 bytes, so one spare block is enough: 16 bytes of input encrypt to 32.
    // The final resize cuts off what was not written.
    QByteArray out(input.size() + 16, Qt::Uninitialized);
    int written = 0;
    int last = 0;
    auto *o = reinterpret_cast<unsigned char *>(out.data());
    if (EVP_CipherUpdate(ctx.get(), o, &written, reinterpret_cast<const unsigned char *>(input.constData()),
                         int(input.size())) != 1)
        return std::nullopt;
    // Writes the padded last block when encrypting. When decrypting it checks the padding, so a
    // wrong key or damaged data usually ends here as nullopt.
    if (EVP_CipherFinal_ex(ctx.get(), o + written, &last) != 1)
        return std::nullopt;
    out.resize(written + last);
    return out;
}

} // namespace

QString StorageCipher::normalizeKey(const QString &key) {
    const auto n = key.size();
    if (n == 16 || n == 24 || n == 32)
        return key;
    // A 20-character key gains twelve zeros and ends at 32, not at the nearer 24.
    if (n < 32)
        return key + QString(32 - n, u'0');
    return key.left(32);
}

QString StorageCipher::normalizeIv(const QString &iv) {
    if (iv.size() < 16)
        return iv + QString(16 - iv.size(), u'0');
    return iv.left(16);
}

std::shared_ptr<const StorageCipher> StorageCipher::create(const QString &key, const QString &iv) {
    if (key.isEmpty() || iv.isEmpty())
        return nullptr;
    QByteArray k = normalizeKey(key).toUtf8();
    QByteArray v = normalizeIv(iv).toUtf8();
    // Characters outside ASCII make more bytes than AES accepts.
    if (!cipherFor(k.size()) || v.size() != 16)
        return nullptr;
    return std::shared_ptr<const StorageCipher>(new StorageCipher(std::move(k), std::move(v)));
}

std::shared_ptr<const StorageCipher> StorageCipher::shared() {
    // The static also keeps a nullptr result, so a failed creation is not tried again.
    static const auto instance = create(QString::fromUtf8(build::storageKey), QString::fromUtf8(build::storageIv));
    return instance;
}

std::optional<QString> StorageCipher::encrypt(const QString &plain) const {
    const auto out = run(true, m_key, m_iv, plain.toUtf8());
    if (!out)
        return std::nullopt;
    return QString::fromLatin1(out->toBase64());
}

std::optional<QByteArray> StorageCipher::decryptBytes(const QByteArray &cipherText) const {
    // Padding makes even an empty text one full block, so an empty or uneven length cannot be
    // ciphertext of this form.
    if (cipherText.isEmpty() || cipherText.size() % 16 != 0)
        return std::nullopt;
    return run(false, m_key, m_iv, cipherText);
}

std::optional<QString> StorageCipher::decrypt(const QString &base64) const {
    // Surrounding white space is dropped first, because the strict decoding would otherwise reject
    // the whole text for it.
    const auto decoded =
        QByteArray::fromBase64Encoding(base64.trimmed().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    const auto out = decryptBytes(*decoded);
    if (!out)
        return std::nullopt;
    return QString::fromUtf8(*out);
}

} // namespace kivo::core
