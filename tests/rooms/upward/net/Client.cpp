#include "account/SecureStore.h"
#include "core/Scope.h"
