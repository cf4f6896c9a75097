#include "platform/qt/KeychainStorage.h"
