/*
 * Makes throwaway X.509 identities with OpenSSL and hands them over in Qt's types too.
 * makeIdentity generates a key, fills in a certificate, signs it with its own key or an issuer's,
 * then converts both through PEM. The OpenSSL objects stay in the identity behind shared void
 * pointers, so an identity made earlier can sign later ones or have its public key exported.
 */
#include "net/support/TestCertificates.h"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <stdexcept>

namespace kivo::test {
namespace {

// Borrowed pointers: the identity keeps ownership, so callers must not free them.
X509 *x509Of(const TestIdentity &identity) { return static_cast<X509 *>(identity.x509.get()); }
EVP_PKEY *keyOf(const TestIdentity &identity) { return static_cast<EVP_PKEY *>(identity.pkey.get()); }

void check(bool ok, const char *what) {
    if (!ok)
        throw std::runtime_error(std::string("certificate generation failed: ") + what);
}

// The value uses OpenSSL's configuration syntax, where a leading "critical," marks the extension
// critical. X509_add_ext stores a copy, so the extension is freed here.
void addExtension(X509 *cert, X509V3_CTX *ctx, int nid, const QByteArray &value) {
    X509_EXTENSION *ext = X509V3_EXT_conf_nid(nullptr, ctx, nid, value.constData());
    check(ext != nullptr, "extension");
    X509_add_ext(cert, ext, -1);
    X509_EXTENSION_free(ext);
}

// The data pointer leads into the BIO's own buffer; the copy lets callers free the BIO afterwards.
QByteArray bioBytes(BIO *bio) {
    char *data = nullptr;
    const long length = BIO_get_mem_data(bio, &data);
    return QByteArray(data, int(length));
}

} // namespace

TestIdentity makeIdentity(const CertificateRequest &request, const TestIdentity *issuer) {
    EVP_PKEY *rawKey = request.keyType == KeyType::Rsa ? EVP_RSA_gen(2048) : EVP_EC_gen("P-256");
    check(rawKey != nullptr, "key");
    // Owned from here on, so a check that throws further down still frees the key.
    std::shared_ptr<void> key(rawKey, [](void *p) { EVP_PKEY_free(static_cast<EVP_PKEY *>(p)); });
    std::shared_ptr<void> holder(X509_new(), [](void *p) { X509_free(static_cast<X509 *>(p)); });
    X509 *cert = static_cast<X509 *>(holder.get());

    // Versions count from zero: 2 means X.509 v3, the version that allows extensions.
    X509_set_version(cert, 2);
    unsigned char serial[8];
    RAND_bytes(serial, sizeof serial);
    // With the top bit clear, the DER integer needs no leading zero byte: 0xff becomes 0x7f.
    serial[0] &= 0x7f;
    BIGNUM *bn = BN_bin2bn(serial, sizeof serial, nullptr);
    BN_to_ASN1_INTEGER(bn, X509_get_serialNumber(cert));
    BN_free(bn);
    // Valid from an hour ago until 30 days from now, which tolerates a clock running slightly
    // behind.
    X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert), 60L * 60 * 24 * 30);
    X509_set_pubkey(cert, rawKey);

    X509_NAME *name = X509_get_subject_name(cert);
    const QByteArray cn = request.commonName.toUtf8();
    X509_NAME_add_entry_by_txt(name, "O", MBSTRING_UTF8, reinterpret_cast<const unsigned char *>("Kivo Test"), -1, -1,
                               0);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8, reinterpret_cast<const unsigned char *>(cn.constData()), -1,
                               -1, 0);
    // Without an issuer the certificate names itself, so its subject must be complete before it is
    // copied as the issuer name.
    X509 *issuerCert = issuer ? x509Of(*issuer) : cert;
    X509_set_issuer_name(cert, X509_get_subject_name(issuerCert));

    X509V3_CTX ctx;
    X509V3_set_ctx(&ctx, issuerCert, cert, nullptr, nullptr, 0);
    if (request.isCa) {
        addExtension(cert, &ctx, NID_basic_constraints, "critical,CA:TRUE");
        addExtension(cert, &ctx, NID_key_usage, "critical,keyCertSign,cRLSign");
    } else {
        addExtension(cert, &ctx, NID_basic_constraints, "critical,CA:FALSE");
        addExtension(cert, &ctx, NID_key_usage, "critical,digitalSignature,keyEncipherment");
        addExtension(cert, &ctx, NID_ext_key_usage, "serverAuth");
    }
    // Hashes the certificate's public key, which must already be set.
    addExtension(cert, &ctx, NID_subject_key_identifier, "hash");
    // Copies the subject key identifier of the issuer found through ctx.
    if (issuer)
        addExtension(cert, &ctx, NID_authority_key_identifier, "keyid");
    QStringList alt;
    for (const QString &dns : request.dnsNames)
        alt << QStringLiteral("DNS:") + dns;
    if (request.loopbackIp)
        alt << QStringLiteral("IP:127.0.0.1");
    if (!alt.isEmpty())
        addExtension(cert, &ctx, NID_subject_alt_name, alt.join(u',').toUtf8());

    // Signing comes last because the signature covers every field and extension above.
    check(X509_sign(cert, issuer ? keyOf(*issuer) : rawKey, EVP_sha256()) > 0, "sign");

    TestIdentity identity;
    identity.x509 = holder;
    identity.pkey = key;

    BIO *certBio = BIO_new(BIO_s_mem());
    PEM_write_bio_X509(certBio, cert);
    identity.certificate = QSslCertificate(bioBytes(certBio), QSsl::Pem);
    BIO_free(certBio);
    BIO *keyBio = BIO_new(BIO_s_mem());
    PEM_write_bio_PrivateKey(keyBio, rawKey, nullptr, nullptr, 0, nullptr, nullptr);
    identity.key = QSslKey(bioBytes(keyBio), request.keyType == KeyType::Rsa ? QSsl::Rsa : QSsl::Ec, QSsl::Pem);
    BIO_free(keyBio);
    identity.der = identity.certificate.toDer();
    // Qt reports unreadable PEM as a null object, not as an error.
    check(!identity.certificate.isNull() && !identity.key.isNull(), "conversion");
    return identity;
}

// Given a null pointer, i2d_PUBKEY allocates the buffer itself, so it is copied and then released
// with OPENSSL_free.
QByteArray subjectPublicKeyInfoDer(const TestIdentity &identity) {
    unsigned char *out = nullptr;
    const int length = i2d_PUBKEY(keyOf(identity), &out);
    QByteArray der(reinterpret_cast<const char *>(out), length);
    OPENSSL_free(out);
    return der;
}

} // namespace kivo::test
