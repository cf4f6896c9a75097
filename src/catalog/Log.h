/*
 * Lets catalogue sources share one log category, defined once elsewhere.
 */
#pragma once

#include <QLoggingCategory>

namespace kivo::catalog {

Q_DECLARE_LOGGING_CATEGORY(lcCatalog)

} // namespace kivo::catalog
