// The same reach in angle brackets.
#include <account/SecureStore.h>
