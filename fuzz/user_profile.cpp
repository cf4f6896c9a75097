// The user record: the service's user object after sign-in and the copy the
// secure store keeps as text. A record read, written and read again must be
// the same record.

#include "FuzzSupport.h"

#include "account/UserProfile.h"
#include "net/ApiClient.h"

using namespace kivo;
using namespace kivo::account;

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    fuzz::quietLogging();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const QByteArray bytes = fuzz::bytesOf(data, size);
    // As the sign-in answer's "user" member.
    try {
        if (const auto body = net::decodeBody(bytes); body && body->is_object())
            UserProfile::fromJson(*body).isPremium();
    } catch (const net::DecodingError &) {
    } catch (const JsonTypeError &) {
    }
    // As the stored text.
    UserProfile user;
    try {
        user = UserProfile::fromJsonText(QString::fromUtf8(bytes));
    } catch (const JsonTypeError &) {
        return 0;
    }
    KIVO_FUZZ_CHECK(UserProfile::fromJsonText(user.toJsonText()) == user);
    return 0;
}
