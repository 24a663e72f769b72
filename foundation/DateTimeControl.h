// DateTimeControl: what the schedule helpers need of a date-time edit control
// (display format and allowed range); the user interface adapts its own widget.
#pragma once

#include <string_view>

#include "platform/DateTime.h"

class DateTimeControl {
public:
    virtual ~DateTimeControl() = default;

    // The display format in the date-time picker's notation (" HH:mm ", " ddd HH:mm",
    // "yyyy/M/D HH:mm" ...).
    virtual void SetFormat(std::string_view format) = 0;
    // The earliest and latest value the control accepts; both date and time are limited.
    virtual void SetRange(const platform::OleDateTime& earliest, const platform::OleDateTime& latest) = 0;
    // Shows the control again after a change of format or range.
    virtual void Refresh() = 0;
};
