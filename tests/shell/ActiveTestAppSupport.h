// What the active-test tests of the application share: a configuration
// database with devices of any address type, each asking for an active test
// or not, and their response events; the application started on it with
// the pings the test gives, its monitor's first start answer delivered so
// that the scheduler starts; the seconds driven by the test (the main
// window's timers stopped); and the application's queue handled until what
// the test waits for has come, counting the results and the response events
// the scheduler sent. Every wait on the queue is only a limit that catches a
// hung scheduler.
#pragma once

#include <poll.h>

#include <QCoreApplication>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "config/CCfgDevice.h"
#include "config/CCfgEvent.h"
#include "config/CConfig.h"
#include "config/EventInfo.h"
#include "config/ExplorerInfo.h"
#include "events/ActiveTestExec.h"
#include "events/ActiveTestManager.h"
#include "events/ActiveTestResult.h"
#include "events/CDlg_ActiveTestMonitor.h"
#include "events/LogDoc.h"
#include "events/LogTransaction.h"
#include "monitor/MonitorControlMessage.h"
#include "platform/ThreadQueue.h"
#include "shell/CMainFrame.h"
#include "shell/ViewAdmin.h"
#include "tests/shell/EventHandlerSupport.h"

namespace shelltest {

// A device of the test database.
struct TestedDevice {
    std::string name;
    int addressType = CCfgDevice::kAddressIp;
    std::string address;
    bool activeTest = true;
    // The test interval's hour and minute.
    int intervalHours = 0;
    int intervalMinutes = 0;
};

// A response event of a device.
struct ResponseEvent {
    std::string device;
    int kind = 0;
    int threshold = 0;
    int count = 0;
};

// Milliseconds the application's queue (or a ping the test holds) may stay
// quiet before the test takes the scheduler for hung.
inline constexpr int kActiveTestHangLimitMs = 30000;

class ActiveTestAppTest : public EventHandlerTest {
protected:
    static constexpr int kTicksPerMinute = 60;
    // A device name no test has: its removal only tells the monitor window.
    static constexpr const char* kNoSuchDevice = "(no such device)";

    ~ActiveTestAppTest() override
    {
        // The scheduler's pings may use what the test owns: the application
        // goes first.
        if (m_App) {
            m_App->ExitInstance();
            m_App.reset();
        }
    }

    // The database "Control.kvt" with the network "LAN" (bound to the
    // monitor's first adapter), the devices and their events.
    std::string MakeTestDatabase(const std::vector<TestedDevice>& devices, const std::vector<ResponseEvent>& events,
                                 const std::function<void(CCfgWardline&)>& settings = {})
    {
        const std::string file = MakeConfiguredDatabase({{"LAN", kHandlerLanMac}}, settings, {});
        CConfig store;
        EXPECT_TRUE(store.Open(std::filesystem::path(file)));
        for (const TestedDevice& row : devices) {
            CCfgDevice device;
            device.SetName(row.name);
            device.SetAddressType(row.addressType);
            device.SetAddress(row.address);
            device.SetActiveTestEnabled(row.activeTest);
            device.SetActiveTestInterval(platform::OleDateTime(1899, 12, 30, row.intervalHours, row.intervalMinutes, 0));
            EXPECT_TRUE(store.SaveDevice(device)) << store.GetErrorText();
        }
        for (const ResponseEvent& row : events) {
            CCfgDeviceEvent event;
            event.SetOwnerName(row.device);
            event.SetKind(row.kind);
            event.SetThreshold(row.threshold);
            event.SetCount(row.count);
            EXPECT_TRUE(store.SaveDeviceEvent(event)) << store.GetErrorText();
        }
        return file;
    }

    // The application on `database`, pinging with `ping` and timing the
    // pings by `clock`, its monitor started (which starts the scheduler
    // unless the settings disable active testing).
    void StartTesting(const std::string& database, ActiveTestExec::PingFunction ping,
                      ActiveTestExec::Clock clock = {})
    {
        StartApp(database, [&](TestApp& app) { app.SetActiveTestPinging(std::move(ping), std::move(clock)); });
        ASSERT_NE(m_App->GetMainFrame(), nullptr);
        // Only the test's ticks count.
        for (QTimer* timer : m_App->GetMainFrame()->findChildren<QTimer*>())
            timer->stop();
        Deliver(AdaptersMessage({kHandlerLanMac}));
        Deliver(std::make_unique<MonitorControlStartMessage>(false, true));
        ASSERT_EQ(m_App->GetMonitorState(), 1);
    }

    ExplorerInfo* Item(const std::string& device) const
    {
        const auto found = m_App->GetDeviceMap().find(device);
        return found != m_App->GetDeviceMap().end() ? found->second : nullptr;
    }

    // Handles what the application's queue holds, counting the results and
    // the raised response events on the way.
    void Drain()
    {
        while (const auto entry = m_App->GetQueue().Get()) {
            Count(*entry);
            m_App->DispatchQueueEntry(*entry);
        }
    }

    // Handles the queue until `done` holds; false (the test failed) when
    // nothing more comes within the limit.
    bool PumpUntil(const std::function<bool()>& done, const std::string& what)
    {
        for (;;) {
            Drain();
            if (done())
                return true;
            pollfd wait{m_App->GetQueue().fd(), POLLIN, 0};
            if (::poll(&wait, 1, kActiveTestHangLimitMs) <= 0) {
                ADD_FAILURE() << "the application never got " << what;
                return false;
            }
        }
    }

    // One minute of the scheduler (sixty seconds), then the queue handled
    // until the device's next result is in.
    bool RunMinute(const std::string& device)
    {
        const int before = m_Results[device];
        for (int second = 0; second < kTicksPerMinute; ++second)
            m_App->TickActiveTests();
        return PumpUntil([&] { return m_Results[device] > before; }, "a result of " + device);
    }

    // The queue's entries, taken but not handled, up to and including the
    // first of `number`.
    std::vector<platform::QueueEntry> CollectUntil(std::uint32_t number)
    {
        std::vector<platform::QueueEntry> taken;
        for (;;) {
            while (const auto entry = m_App->GetQueue().Get()) {
                taken.push_back(*entry);
                if (entry->number == number)
                    return taken;
            }
            pollfd wait{m_App->GetQueue().fd(), POLLIN, 0};
            if (::poll(&wait, 1, kActiveTestHangLimitMs) <= 0) {
                ADD_FAILURE() << "message " << number << " never came";
                return taken;
            }
        }
    }
    // Handles entries taken before, in their order.
    void Handle(const std::vector<platform::QueueEntry>& entries)
    {
        for (const platform::QueueEntry& entry : entries) {
            Count(entry);
            m_App->DispatchQueueEntry(entry);
        }
    }

    // The "Active Test Monitor" window opened through view administration.
    CDlg_ActiveTestMonitor* OpenMonitorWindow()
    {
        return dynamic_cast<CDlg_ActiveTestMonitor*>(m_App->GetViewAdministration().OpenActiveTestMonitorDialog());
    }
    // Every request sent to the scheduler before has been handled and what
    // it told the attached monitor window has arrived: a removal of a test
    // that does not exist is always told to the window, after the rest.
    bool SettleMonitorWindow()
    {
        const int before = m_Settlements;
        m_App->RemoveActiveTest(kNoSuchDevice);
        return PumpUntil([&] { return m_Settlements > before; }, "the monitor window's rows");
    }
    static std::vector<std::string> DeviceColumn(const CDlg_ActiveTestMonitor& window)
    {
        std::vector<std::string> names;
        for (const auto& row : window.GetRows())
            names.push_back(row[ActiveTestMonitorModel::COLUMN_DEVICE]);
        return names;
    }

    // The event texts of the device's raised events as the event log
    // logged them, oldest first.
    std::vector<std::string> LoggedEvents(const std::string& device) const
    {
        std::vector<std::string> texts;
        const auto& lines = m_App->GetLogDoc()->GetTransactions();
        for (auto line = lines.rbegin(); line != lines.rend(); ++line)
            if (line->m_Action == LogTransaction::ACTION_ACTIVE && line->m_ObjectName == device)
                texts.push_back(LogDoc::TransactionEventText(*line));
        return texts;
    }

    // Results that reached the application, by device.
    std::map<std::string, int> m_Results;
    // Response events the scheduler raised, by kind.
    std::map<int, int> m_Raised;
    // Removals of kNoSuchDevice told to the monitor window.
    int m_Settlements = 0;

private:
    void Count(const platform::QueueEntry& entry)
    {
        switch (entry.number) {
        case CWardlineApp::WM_ActiveTest_Result:
            if (const auto* result = reinterpret_cast<const ActiveTestResult*>(entry.wParam))
                ++m_Results[result->deviceName];
            break;
        case CWardlineApp::WM_ActiveTest_EventRaised:
            if (const auto* raised = reinterpret_cast<const ActiveTestManager::RaisedEvent*>(entry.wParam))
                ++m_Raised[raised->kind];
            break;
        case ActiveTestManager::WM_ActiveTest_Removed:
            if (const auto* test = reinterpret_cast<const ActiveTestManager::ActiveTestInfo*>(entry.wParam);
                test != nullptr && test->name == kNoSuchDevice)
                ++m_Settlements;
            break;
        default:
            break;
        }
    }
};

} // namespace shelltest
