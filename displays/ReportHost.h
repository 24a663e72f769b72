// ReportHost: what the report runner needs of the application beyond a
// display document's host: its own thread's queue for the report requests,
// mail, and system events for what went wrong.
//
// User-interface thread only.
#pragma once

#include <cstdint>
#include <string>

class ReportRunner;

class ReportHost {
public:
    // The system events of a report's delivery: a folder or file that
    // cannot be made or written (text: the path and the reason), an address
    // that is no mail address (the address), a mail not sent (the reason).
    static constexpr int kStringReportNotWritten = 3290;
    static constexpr int kStringReportRecipient = 3291;
    static constexpr int kStringReportNotMailed = 3292;

    virtual ~ReportHost() = default;

    // Posts WM_Report_Request (kind, id) to the user-interface thread's
    // queue; false when it cannot be posted.
    virtual bool PostReportRequest(int kind, std::uint64_t id) = 0;
    // Mails `body` under `subject` to `address` with the system settings'
    // server. The outcome arrives later: an address that is no mail address
    // raises the report's recipient event, any other failure its send
    // event. Without a mail server the send event is raised at once and
    // false returned.
    virtual bool SendReportMail(const std::string& address, const std::string& subject, const std::string& body) = 0;
    // A system event of the event log with its text.
    virtual void RaiseSystemEvent(int id, const std::string& text) = 0;
    // The runner, once the monitor has started (null before).
    virtual ReportRunner* GetReportRunner() = 0;
};
