#include "../catalog/Pager.h"
#include "../screens/Page.h"
