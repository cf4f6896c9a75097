#include "qt/KeychainStorage.h"
