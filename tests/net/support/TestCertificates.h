#pragma once

// Certificates made on the fly for TLS tests: self-signed, a test root and
// leaves it issues, with RSA or EC keys.

#include <QByteArray>
#include <QSslCertificate>
#include <QSslKey>
#include <QStringList>

#include <memory>

namespace kivo::test {

struct TestIdentity {
    QSslCertificate certificate;
    QSslKey key;
    QByteArray der;
    // The OpenSSL objects, for issuing further certificates.
    std::shared_ptr<void> x509;
    std::shared_ptr<void> pkey;
};

enum class KeyType { Rsa, Ec };

struct CertificateRequest {
    QString commonName;
    QStringList dnsNames;   // subjectAltName DNS entries
    bool loopbackIp = true; // adds IP:127.0.0.1
    KeyType keyType = KeyType::Rsa;
    bool isCa = false;
};

// Self-signed when issuer is null, otherwise signed by the issuer.
TestIdentity makeIdentity(const CertificateRequest &request, const TestIdentity *issuer = nullptr);

// DER of the certificate's SubjectPublicKeyInfo as OpenSSL writes it.
QByteArray subjectPublicKeyInfoDer(const TestIdentity &identity);

} // namespace kivo::test
