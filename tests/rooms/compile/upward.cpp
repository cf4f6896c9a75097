// net links core only: account is not on its include root.
#include "account/SecureStore.h"
