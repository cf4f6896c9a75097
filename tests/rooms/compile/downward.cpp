// The control: net sees itself and core, in both spellings.
#include "net/ApiClient.h"
#include <core/Scope.h>
