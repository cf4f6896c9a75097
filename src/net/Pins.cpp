/*
 * Holds the accepted certificate and public-key digests, parses them from build text or the
 * service's JSON, and matches a presented certificate against them. These parts meet in
 * pinsAcceptCertificate(), which checks the host first, then the whole-certificate digest, then
 * the public-key digest. Matching is plain string comparison, so pins are lower-cased on parsing
 * to agree with the lower-case hex from sha256Hex(). PinSet is changed in place by replace(), so
 * holders of the shared pointer see the new lists.
 */
#include "net/Pins.h"

#include <kivo/BuildConfig.h>

#include <QCryptographicHash>

#include <openssl/evp.h>
#include <openssl/objects.h>
#include <openssl/x509.h>

namespace kivo::net {
namespace {

QString sha256Hex(const QByteArray &bytes) {
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

// DER tag-length-value.
QByteArray derItem(unsigned char tag, const QByteArray &content) {
    QByteArray out;
    out.append(char(tag));
    const qsizetype length = content.size();
    // Lengths below 128 fit in one byte; longer ones are written as a count byte followed by
    // big-endian digits. For 271 bytes the loop yields 01 0F, and the length field becomes 82 01
    // 0F.
    if (length < 0x80) {
        out.append(char(length));
    } else {
        QByteArray digits;
        for (qsizetype rest = length; rest > 0; rest >>= 8)
            digits.prepend(char(rest & 0xff));
        out.append(char(0x80 | digits.size()));
        out.append(digits);
    }
    out.append(content);
    return out;
}

struct X509Free {
    void operator()(X509 *x) const { X509_free(x); }
};

} // namespace

bool PinSet::isStale(std::chrono::microseconds now) const {
    return !m_lastFetched || now - *m_lastFetched >= refreshInterval;
}

void PinSet::replace(QStringList certPins, QStringList spkiPins, std::chrono::microseconds at) {
    m_certPins = std::move(certPins);
    m_spkiPins = std::move(spkiPins);
    m_lastFetched = at;
}

std::shared_ptr<PinSet> PinSet::fromBuildConfig() {
    return std::make_shared<PinSet>(normaliseBuildPins(QString::fromUtf8(build::certPins)),
                                    normaliseBuildPins(QString::fromUtf8(build::spkiPins)));
}

std::shared_ptr<PinSet> PinSet::shared() {
    static const std::shared_ptr<PinSet> instance = fromBuildConfig();
    return instance;
}

QStringList normaliseBuildPins(const QString &text) {
    QStringList pins;
    for (const QString &item : text.split(u',')) {
        QString pin = item.trimmed().toLower();
        // Allows the colon-separated notation: "AB:CD" becomes "abcd", the form in which digests
        // are computed.
        pin.remove(u':');
        if (!pin.isEmpty())
            pins << pin;
    }
    return pins;
}

QStringList readServicePins(const Json *value) {
    QStringList items;
    if (value && value->is_array()) {
        for (const Json &item : *value) {
            if (item.is_string())
                items << json::toQString(item.get_ref<const std::string &>());
        }
    } else if (value && value->is_string()) {
        items = json::toQString(value->get_ref<const std::string &>()).split(u',');
    }
    QStringList pins;
    for (const QString &item : items) {
        const QString pin = item.trimmed().toLower();
        if (!pin.isEmpty())
            pins << pin;
    }
    return pins;
}

std::optional<PublishedPins> readPinsDocument(const Json &document) {
    if (!document.is_object())
        return std::nullopt;
    const auto pins = document.find("pins");
    if (pins == document.end() || !pins->is_object())
        return std::nullopt;
    PublishedPins published{readServicePins(json::member(*pins, "certSha256")),
                            readServicePins(json::member(*pins, "spkiSha256"))};
    if (published.certPins.isEmpty() && published.spkiPins.isEmpty())
        return std::nullopt;
    return published;
}

QString certificateDigest(const QByteArray &der) {
    if (der.isEmpty())
        return {};
    return sha256Hex(der);
}

std::optional<QString> publicKeyDigest(const QByteArray &der) {
    if (der.isEmpty())
        return std::nullopt;
    // d2i_X509 advances the pointer it is given, so it gets a separate cursor.
    const auto *cursor = reinterpret_cast<const unsigned char *>(der.constData());
    std::unique_ptr<X509, X509Free> cert(d2i_X509(nullptr, &cursor, long(der.size())));
    if (!cert)
        return std::nullopt;
    X509_PUBKEY *spki = X509_get_X509_PUBKEY(cert.get());
    ASN1_OBJECT *algorithm = nullptr;
    X509_ALGOR *algorithmId = nullptr;
    // The algorithm and key pointers are borrowed from cert and must not be freed. An RSA-PSS key
    // has another algorithm identifier and ends here with nullopt.
    if (!spki || X509_PUBKEY_get0_param(&algorithm, nullptr, nullptr, &algorithmId, spki) != 1 || !algorithmId ||
        OBJ_obj2nid(algorithm) != NID_rsaEncryption)
        return std::nullopt;
    EVP_PKEY *key = X509_PUBKEY_get0(spki);
    if (!key || EVP_PKEY_get_base_id(key) != EVP_PKEY_RSA)
        return std::nullopt;

    // AlgorithmIdentifier as in the certificate.
    unsigned char *out = nullptr;
    // With a null out, OpenSSL allocates the buffer, so the bytes are copied before OPENSSL_free,
    // and out is reset before the next call because a non-null out would be taken as a buffer to
    // write into.
    int length = i2d_X509_ALGOR(algorithmId, &out);
    if (length <= 0)
        return std::nullopt;
    const QByteArray algorithmDer(reinterpret_cast<const char *>(out), length);
    OPENSSL_free(out);

    // RSAPublicKey: SEQUENCE { INTEGER modulus, INTEGER publicExponent }.
    out = nullptr;
    length = i2d_PublicKey(key, &out);
    if (length <= 0)
        return std::nullopt;
    const QByteArray rsaKey(reinterpret_cast<const char *>(out), length);
    OPENSSL_free(out);

    // The leading zero byte of a BIT STRING counts its unused bits; the encoded key is whole
    // bytes, so there are none.
    const QByteArray bitString = derItem(0x03, QByteArray(1, '\0') + rsaKey);
    return sha256Hex(derItem(0x30, algorithmDer + bitString));
}

bool isTrustedHost(const QString &host, const QStringList &trustedHosts) {
    if (trustedHosts.isEmpty())
        return true;
    const QString name = host.toLower();
    for (const QString &trusted : trustedHosts) {
        const QString t = trusted.toLower();
        if (t.isEmpty())
            continue;
        // The added dot keeps the match on a label border: with "b.test" trusted, "a.b.test"
        // matches and "ab.test" does not.
        if (name == t || name.endsWith(u'.' + t))
            return true;
    }
    return false;
}

bool pinsAcceptCertificate(const PinSet &pins, const QStringList &trustedHosts, const QString &host,
                           const QByteArray &der) {
    if (!isTrustedHost(host, trustedHosts))
        return false;
    // An empty certificate is not looked up here, as its digest is an empty string and not a hash.
    if (!der.isEmpty() && pins.certPins().contains(certificateDigest(der)))
        return true;
    if (!pins.spkiPins().isEmpty()) {
        const auto digest = publicKeyDigest(der);
        if (digest && pins.spkiPins().contains(*digest))
            return true;
    }
    return false;
}

} // namespace kivo::net
