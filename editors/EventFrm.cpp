// EventFrm: the event configuration window's frame.
#include "editors/EventFrm.h"
