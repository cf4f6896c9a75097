// The user record: the service's user object after sign-in and the copy the
// secure store keeps as text. A record read, written and read again must be
// the same record.

#include "ClientSupport.h"
#include "FuzzSupport.h"

#include "account/UserProfile.h"

using namespace kivo;
using namespace kivo::account;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const QByteArray bytes = fuzz::bytesOf(data, size);
    // As the sign-in answer's "user" member.
    if (const auto answer = fuzz::answerOf(bytes); answer && *answer && (*answer)->is_object()) {
        try {
            UserProfile::fromJson(**answer).isPremium();
        } catch (const JsonTypeError &) {
        }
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
