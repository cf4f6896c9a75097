#include "../model/Title.h"
#include <core/Scope.h>
#include <QString>
