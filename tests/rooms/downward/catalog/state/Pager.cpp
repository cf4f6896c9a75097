#include "../model/Title.h"
#include <QString>
#include <core/Scope.h>
