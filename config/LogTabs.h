// LogTabs: the tabs of the main frame's "Log" bar.
#pragma once

class LogTabs {
public:
    virtual ~LogTabs() = default;

    // Removes every tab and adds one tab "All" showing all events.
    virtual void ResetLogTabs() = 0;
};
