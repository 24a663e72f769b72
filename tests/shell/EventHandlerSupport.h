// What the event handler's tests share: the application started on a
// database with the device "Server" (10.1.1.1, one "High Traffic Volume"
// event) and the network "LAN" (one network event) bound to the monitor's
// first adapter, the monitor's first answer delivered so that the events
// are registered; the alarm requests kept for the test; and the event log's
// lines counted by action.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "config/EventInfo.h"
#include "config/ExplorerInfo.h"
#include "events/LogDoc.h"
#include "events/LogTransaction.h"
#include "monitor/MonitorActionMessage.h"
#include "monitor/MonitorAlarm.h"
#include "monitor/MonitorControlMessage.h"
#include "shell/CEventHandler.h"
#include "tests/shell/MonitorControlSupport.h"

namespace shelltest {

// Places of protocols in a stored filter (group, bit): IP at the network
// layer, UDP and ICMP at the transport layer.
inline constexpr int kIpGroup = 0;
inline constexpr int kIpBit = 17;
inline constexpr int kUdpGroup = 1;
inline constexpr int kUdpBit = 5;
inline constexpr int kIcmpGroup = 1;
inline constexpr int kIcmpBit = 0;

// The event log's lines of a configured object for one action.
inline int CountLines(const LogDoc& log, int action, const std::string& objectName = std::string())
{
    int count = 0;
    for (const LogTransaction& line : log.GetTransactions())
        if (line.m_Action == action && line.m_MessageId == 0
            && (objectName.empty() || line.m_ObjectName == objectName))
            ++count;
    return count;
}

// `count` copies of an event entry (same owner, record and kind): more
// events of the same device for the handler.
inline std::vector<std::unique_ptr<EventInfo>> CopiesOf(const EventInfo& event, int count)
{
    std::vector<std::unique_ptr<EventInfo>> copies;
    for (int i = 0; i < count; ++i)
        copies.push_back(std::make_unique<EventInfo>(event));
    return copies;
}

inline constexpr const char* kHandlerLanMac = "02:00:00:00:0a:bc";

class EventHandlerTest : public MonitorControlTest {
protected:
    // The application with its events registered (monitor running).
    void StartMonitoring()
    {
        StartApp(MakeConfiguredDatabase({{"LAN", kHandlerLanMac}}));
        Deliver(AdaptersMessage({kHandlerLanMac}));
        Deliver(std::make_unique<MonitorControlStartMessage>(false, true));
        ASSERT_EQ(m_App->GetMonitorState(), 1);
        ASSERT_TRUE(m_App->IsAlarmsRegistered());
    }

    CEventHandler& Handler() { return m_App->GetEventHandler(); }
    EventInfo& DeviceEvent() { return *m_App->GetDeviceMap().at("Server")->GetEvent(0); }
    EventInfo& NetworkEvent() { return *m_App->GetNetworkMap().at("LAN")->GetEvent(0); }

    std::vector<MonitorAlarmRequestMessage*> Alarms() const
    {
        return m_App->Posted<MonitorAlarmRequestMessage>();
    }
    const MonitorAlarm& LastAlarm() const
    {
        return *dynamic_cast<const MonitorAlarm*>(Alarms().back()->GetAction());
    }

    int ActiveLines() const { return CountLines(*m_App->GetLogDoc(), LogTransaction::ACTION_ACTIVE); }
};

} // namespace shelltest
