// LogTabsStandIn: stands in for the tabs of the main frame's "Log" bar
// until the bar exists: there are no tabs to reset.
#pragma once

#include "config/LogTabs.h"

class LogTabsStandIn : public LogTabs {
public:
    void ResetLogTabs() override {}
};
