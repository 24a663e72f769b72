// ActiveTestMonitorHost: what the "Active Test Monitor" window asks of the
// application: a device's last result, the time, and to be forgotten by the
// scheduler and by view administration when it closes.
// User-interface thread only.
#pragma once

#include <string>

#include "platform/DateTime.h"

class ActiveTestMonitorHost {
public:
    virtual ~ActiveTestMonitorHost() = default;

    // The device's last active-test result: its status (0 when there is no
    // such device or no result), round trip, test time and text.
    virtual int GetLastResult(const std::string& device, int& roundTrip, platform::OleDateTime& time,
                              std::string& text) = 0;
    // The current local time.
    virtual platform::OleDateTime Now() = 0;
    // The scheduler stops telling the window about its tests.
    virtual void Detach() = 0;
    // The window has closed: view administration forgets it.
    virtual void Closed() = 0;
};
