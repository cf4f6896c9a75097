#include "../screens/Page.h"
#include "../catalog/Pager.h"
