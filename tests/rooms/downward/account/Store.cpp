#include "core/Scope.h"
#include "net/ApiClient.h"
#include <QString>
