// Helpers of the adapter-set and enumeration tests: a report collector on
// the test thread, and the fake adapters of tests/capture/CaptureFakes.h.
#pragma once

#include <cstdint>
#include <fcntl.h>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

#include "foundation/ApplicationServices.h"
#include "foundation/ThreadMessage.h"
#include "foundation/ThreadPool.h"
#include "tests/capture/CaptureFakes.h"

namespace adapter_set_test {

struct Report {
    std::int32_t m_Level;
    std::string m_Text;
    std::string m_ClassName;
    std::string m_MethodName;
};

// Registers the test thread as the main thread, so that reports from any
// thread are queued here; Take() collects them.
class ReportCollector : public ApplicationServices {
public:
    ReportCollector()
    {
        AttachCurrentThread();
        g_ThreadPool.AddThread(this);
        g_ThreadPool.m_MainThread.store(this);
    }
    ~ReportCollector() override
    {
        Take();
        g_ThreadPool.RemoveThread(this);
        DetachThread();
    }

    // Every report queued so far, oldest first (also those taken before).
    const std::vector<Report>& Take()
    {
        while (const auto entry = GetQueue().Get()) {
            ThreadMessage* message = GetThreadMessage(*entry);
            if (entry->number == WM_General_Notify) {
                if (auto* notification = dynamic_cast<NotificationThreadMessage*>(message))
                    m_Reports.push_back({notification->m_Level, notification->m_Text, notification->m_ClassName,
                                         notification->m_MethodName});
                OnGeneralNotify(message);
            } else {
                HandleThreadMessage(*entry, [](ThreadMessage&) {});
            }
        }
        return m_Reports;
    }

    // The number of collected reports with this level and text.
    int Count(std::int32_t level, const std::string& text)
    {
        int count = 0;
        for (const Report& report : Take())
            count += report.m_Level == level && report.m_Text == text ? 1 : 0;
        return count;
    }

private:
    std::vector<Report> m_Reports;
};

// The fake adapters, channels and set.
using namespace capture_fakes;

} // namespace adapter_set_test
