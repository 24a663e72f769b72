// ReportRunner: what the application asks of its report runner, the one
// document that runs the scheduled reports and the "Print Now" requests.
// The display library makes it (the application only holds it): the main
// window's report timer and the report requests on the user-interface
// thread's queue (WM_Report_Request) reach it here.
//
// User-interface thread only.
#pragma once

#include <cstdint>

class CCfgReport;

class ReportRunner {
public:
    // WM_Report_Request's first parameter.
    enum RequestKind : int { REQUEST_SCHEDULED = 0, REQUEST_NEXT_ITEM = 1, REQUEST_MANUAL = 2 };

    virtual ~ReportRunner() = default;

    // Every report timer tick: an item whose replies are overdue ends with
    // what has arrived, and the first report that is due is asked for.
    virtual void PostDueReport() = 0;
    // WM_Report_Request with its kind and the id of the request it carries.
    virtual void OnReportRequest(int kind, std::uint64_t id) = 0;
    // Asks for a run of a copy of the report as it is now: scheduled (the
    // text stored and mailed at the end) or manual (printed only).
    virtual void RequestRun(const CCfgReport& report, bool manual) = 0;
};
