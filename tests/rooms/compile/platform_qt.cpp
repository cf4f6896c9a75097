// account links platform, whose root leaves out the host's adapters.
#include "platform/qt/KeychainStorage.h"
