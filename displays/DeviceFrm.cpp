// DeviceFrm, ClassFrm: the tabbed windows of devices and classes.
#include "displays/DeviceFrm.h"
