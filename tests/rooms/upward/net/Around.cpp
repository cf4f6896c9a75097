#include "net/../account/SecureStore.h"
