/*
 * Defines the kivo.account logging category, with messages from info level up enabled by default.
 */
#include "account/Log.h"

namespace kivo::account {

Q_LOGGING_CATEGORY(lcAccount, "kivo.account", QtInfoMsg)

} // namespace kivo::account
