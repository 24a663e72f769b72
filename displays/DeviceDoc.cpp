// DeviceDoc: a device's display and data-logging document.
#include "displays/DeviceDoc.h"
