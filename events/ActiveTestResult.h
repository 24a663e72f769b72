// ActiveTestResult: the result of one ping of an active test, posted by the
// active-test manager to the user-interface thread, which owns it then. The
// tested device is named by its name (the key of the device map), so that a
// result for a device deleted meanwhile finds nothing instead of a freed
// item.
#pragma once

#include <cstdint>
#include <string>

#include "platform/DateTime.h"

struct ActiveTestResult {
    // Status values.
    static constexpr int kStatusNone = 0;
    static constexpr int kStatusAnswered = 2;
    static constexpr int kStatusFailed = 3;
    static constexpr int kStatusNoResult = 4;

    std::string deviceName;           // the tested device
    std::uint64_t testId = 0;         // the scheduler's number of the test
    int status = kStatusNone;
    int roundTrip = -1;               // milliseconds
    platform::OleDateTime testTime;   // when the ping was made
    std::string itemText;             // text read back from the item
    std::string text;                 // the result line
    platform::OleDateTime nextTime;   // when the device is tested next (the monitor dialog's copy)
};
