#include "core/Scope.h"
