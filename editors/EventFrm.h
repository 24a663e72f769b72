// EventFrm: the frame of the event configuration window, a workbook
// sub-window holding the window's one form view. It keeps no state; the
// view sizes it once when it opens.
#pragma once

#include "editors/ConfigFrm.h"

class EventFrm : public ConfigFrm {
    Q_OBJECT

public:
    using ConfigFrm::ConfigFrm;
};
