// ClassDoc: a device class's display document.
#include "displays/ClassDoc.h"
