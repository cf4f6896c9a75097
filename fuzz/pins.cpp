// The published pins and the certificates they are checked against. The
// input's first line is the answer's content type, the rest its body; the
// same bytes are also read as a server certificate (DER).

#include "FuzzSupport.h"

#include "net/ApiClient.h"
#include "net/Pins.h"

using namespace kivo;
using namespace kivo::net;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const QByteArray bytes = fuzz::bytesOf(data, size);
    const auto [contentType, body] = fuzz::splitAt(bytes, '\n');
    HttpResponse response;
    response.statusCode = 200;
    response.contentType = contentType;
    response.body = body;
    if (const auto text = decodePinsBody(response); text && !text->isEmpty()) {
        if (const auto document = json::parse(*text)) {
            if (const auto published = readPinsDocument(*document)) {
                KIVO_FUZZ_CHECK(!published->certPins.isEmpty() || !published->spkiPins.isEmpty());
                for (const QStringList *list : {&published->certPins, &published->spkiPins}) {
                    for (const QString &pin : *list)
                        KIVO_FUZZ_CHECK(!pin.isEmpty() && pin == pin.trimmed() && pin == pin.toLower());
                }
            }
        }
    }
    normaliseBuildPins(QString::fromUtf8(bytes));

    for (const QByteArray &der : {bytes, body}) {
        certificateDigest(der);
        if (const auto digest = publicKeyDigest(der))
            KIVO_FUZZ_CHECK(digest->size() == 64);
        const PinSet pins({certificateDigest(der)}, {});
        KIVO_FUZZ_CHECK(der.isEmpty() || pinsAcceptCertificate(pins, {}, QStringLiteral("localhost"), der));
    }
    return 0;
}
