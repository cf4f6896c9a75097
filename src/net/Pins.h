#pragma once

// Certificate pins: SHA-256 digests of whole server certificates and of
// server public keys (SubjectPublicKeyInfo). One PinSet per process starts
// from the build-time lists; the service's published lists replace them
// (ApiClient runs the refresh, at most every 12 hours).
//
// The pins matter only for certificates that fail the platform's standard
// verification: such a certificate is accepted when its host is trusted and
// one of its digests is pinned.

#include "core/Json.h"
#include "net/Clock.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <chrono>
#include <memory>
#include <optional>

namespace kivo::net {

class PinSet {
public:
    static constexpr std::chrono::hours refreshInterval{12};

    PinSet() = default;
    PinSet(QStringList certPins, QStringList spkiPins)
        : m_certPins(std::move(certPins)), m_spkiPins(std::move(spkiPins)) {}

    // The build-time lists, normalised.
    static std::shared_ptr<PinSet> fromBuildConfig();
    // The one set of the process (built from the build-time lists on first use).
    static std::shared_ptr<PinSet> shared();

    const QStringList &certPins() const { return m_certPins; }
    const QStringList &spkiPins() const { return m_spkiPins; }
    bool isEmpty() const { return m_certPins.isEmpty() && m_spkiPins.isEmpty(); }

    // Time of the last successful refresh; absent until one succeeds.
    std::optional<std::chrono::microseconds> lastFetched() const { return m_lastFetched; }
    // Whether a refresh is due at `now`: none succeeded yet, or the last one is
    // at least refreshInterval old.
    bool isStale(std::chrono::microseconds now) const;

    // Replaces both lists as a whole and records the refresh time.
    void replace(QStringList certPins, QStringList spkiPins, std::chrono::microseconds at);

    // True while a refresh request runs (single-flight flag).
    bool inFlight = false;

private:
    QStringList m_certPins;
    QStringList m_spkiPins;
    std::optional<std::chrono::microseconds> m_lastFetched;
};

// A build-time list: split at ",", each item trimmed, lower-cased and stripped
// of ":", empty items dropped.
QStringList normaliseBuildPins(const QString &text);

// One list of the pins document: an array of texts (other items ignored) or
// one comma-separated text; each item trimmed and lower-cased (":" kept),
// empty items dropped. Anything else is an empty list.
QStringList readServicePins(const Json *value);

struct PublishedPins {
    QStringList certPins;
    QStringList spkiPins;
};
// The lists of a pins document ({"pins": {"certSha256": ..., "spkiSha256": ...}}),
// or nullopt when the document is not of that shape or both lists are empty
// (the current lists then stay).
std::optional<PublishedPins> readPinsDocument(const Json &document);

// Lower-case hex SHA-256 of the DER bytes; empty for empty bytes.
QString certificateDigest(const QByteArray &der);
// Lower-case hex SHA-256 of the certificate's RSA SubjectPublicKeyInfo,
// re-encoded in DER. nullopt for a key of another type or unreadable DER.
std::optional<QString> publicKeyDigest(const QByteArray &der);

// An empty list trusts every host; otherwise the host (any case) equals a
// trusted host or is a sub-domain of one.
bool isTrustedHost(const QString &host, const QStringList &trustedHosts);

// The decision for a certificate that failed standard verification.
bool pinsAcceptCertificate(const PinSet &pins, const QStringList &trustedHosts, const QString &host,
                           const QByteArray &der);

} // namespace kivo::net
