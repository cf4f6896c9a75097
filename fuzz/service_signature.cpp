// The demo service's check of request signatures, on a signed path
// ("/api/v1/bootstrap"). Input lines: x-timestamp, x-nonce, x-signature,
// x-content-sha256, x-path, x-signature-ver, then the body (see
// support/ServiceHarness.h for "@now@", "@sig@" and "@digest@").
//
// A request is let through only with the right signature and body digest,
// and only once; a request that is right in every part is let through.

#include "ServiceHarness.h"

using namespace kivo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    auto &harness = fuzz::ServiceHarness::instance();
    QList<QByteArray> fields = fuzz::bytesOf(data, size).split('\n');
    while (fields.size() < 7)
        fields.append(QByteArray());
    const QByteArray body = QList<QByteArray>(fields.begin() + 6, fields.end()).join('\n');
    static const char *const names[] = {"x-timestamp",      "x-nonce", "x-signature",
                                        "x-content-sha256", "x-path",  "x-signature-ver"};
    QByteArray text = "GET /api/v1/bootstrap\nx-app-version: 6.0.5\nx-app-version-code: 7\n";
    for (int i = 0; i < 6; ++i) {
        if (fields[i].contains('\r'))
            return 0;
        text += QByteArray(names[i]) + ": " + fields[i] + '\n';
    }
    text += '\n' + body;
    const auto request = harness.requestOf(text);
    KIVO_FUZZ_CHECK(request.has_value());
    const qint64 now = harness.nowMs();

    const demo::Reply reply = harness.handle(*request);
    KIVO_FUZZ_CHECK(reply.status == 200 || reply.status == 401);
    const QByteArray expected =
        demo::hmacSha256Hex(harness.secret(), request->header("x-timestamp") + '.' + request->header("x-nonce"));
    const bool rightSignature = request->header("x-signature").toLower() == expected;
    const bool rightDigest = request->header("x-content-sha256").toLower() == demo::sha256Hex(request->body);
    if (reply.status == 200) {
        KIVO_FUZZ_CHECK(rightSignature && rightDigest);
        KIVO_FUZZ_CHECK(harness.handle(*request).status == 401); // the nonce is spent
    }
    const bool rightInEveryPart = rightSignature && rightDigest && !request->header("x-nonce").isEmpty() &&
                                  request->header("x-timestamp") == QByteArray::number(now / 1000) &&
                                  request->header("x-path") == "/api/v1/bootstrap" &&
                                  request->header("x-signature-ver") == "1";
    if (rightInEveryPart)
        KIVO_FUZZ_CHECK(reply.status == 200);
    return 0;
}
