/*
 * Debug messages stay off by default; info and above are logged.
 */
#include "catalog/Log.h"

namespace kivo::catalog {

Q_LOGGING_CATEGORY(lcCatalog, "kivo.catalog", QtInfoMsg)

} // namespace kivo::catalog
