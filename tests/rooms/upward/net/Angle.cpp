#include <account/SecureStore.h>
