// What the monitor-control and message tests share: a configuration
// database made for the test (networks with their adapter MAC texts,
// settings, a device and events), the application started on it through
// the start-up dialog (without a monitor thread: the control messages it
// posts are kept for the test), and the delivery of messages to the
// application's thread as the monitor would post them.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "capture/source/AdapterInfo.h"
#include "capture/source/AdapterSet.h"
#include "config/CCfgClass.h"
#include "config/CCfgDevice.h"
#include "config/CCfgEvent.h"
#include "config/CCfgNet.h"
#include "config/CCfgWardline.h"
#include "config/CConfig.h"
#include "monitor/MonitorStateMessage.h"
#include "tests/support/DialogScript.h"
#include "tests/shell/ShellTestSupport.h"
#include "tests/support/SystemEvents.h"

namespace shelltest {

struct NetworkRow {
    std::string name;
    std::string adapterMac;
};

// A device with an IP address, in a class of its own name when one is given.
struct DeviceRow {
    std::string name;
    std::string ip;
    bool csvLogging = false;
    std::string deviceClass{};
    // Bit/s; 0 = none.
    std::uint32_t maxBandwidth = 0;
    bool activeTest = false;
};

// An adapter info with that hardware address ("aa:bb:cc:dd:ee:ff").
inline AdapterInfo AdapterWithMac(const std::string& text)
{
    AdapterInfo info;
    unsigned bytes[6] = {};
    std::sscanf(text.c_str(), "%x:%x:%x:%x:%x:%x", &bytes[0], &bytes[1], &bytes[2], &bytes[3], &bytes[4], &bytes[5]);
    for (int i = 0; i < 6; ++i)
        info.m_CurrentAddress[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(bytes[i]);
    info.m_DeviceName = "eth-" + text;
    return info;
}

// The monitor's adapters message for adapters with these addresses.
inline std::unique_ptr<MonitorStateAdaptersMessage> AdaptersMessage(const std::vector<std::string>& macs)
{
    AdapterSet none(0);
    auto message = std::make_unique<MonitorStateAdaptersMessage>(none, MonitorStateAdaptersMessage::kAdaptersOpened,
                                                                 false, true);
    std::vector<AdapterInfo> infos;
    for (const std::string& mac : macs)
        infos.push_back(AdapterWithMac(mac));
    message->m_AdapterInfo = std::make_unique<AdapterInfoSet>(std::move(infos));
    return message;
}

class MonitorControlTest : public ShellTest {
protected:
    ~MonitorControlTest() override
    {
        if (m_App) {
            m_App->ExitInstance();
            m_App.reset();
        }
    }

    // A database "Control.kvt" in the settings folder with the networks,
    // the devices (by default "Server", CSV logging on) with one event on
    // the first, one event of the first network, and settings changed by
    // `settings`.
    std::string MakeConfiguredDatabase(const std::vector<NetworkRow>& networks,
                                       const std::function<void(CCfgWardline&)>& settings = {},
                                       const std::vector<DeviceRow>& devices = {{"Server", "10.1.1.1", true}})
    {
        const std::string file = MakeDatabase(m_Home / "Control.kvt");
        CConfig store;
        EXPECT_TRUE(store.Open(std::filesystem::path(file)));
        for (const NetworkRow& row : networks) {
            CCfgNet network;
            network.SetName(row.name);
            network.SetAdapterAddress(row.adapterMac);
            EXPECT_TRUE(store.SaveNetwork(network)) << store.GetErrorText();
        }
        for (const DeviceRow& row : devices) {
            if (!row.deviceClass.empty()) {
                CCfgClass deviceClass;
                deviceClass.SetName(row.deviceClass);
                EXPECT_TRUE(store.SaveClass(deviceClass)) << store.GetErrorText();
            }
            CCfgDevice device;
            device.SetName(row.name);
            device.SetAddressType(CCfgDevice::kAddressIp);
            device.SetAddress(row.ip);
            device.SetCsvLoggingEnabled(row.csvLogging);
            device.SetDeviceClass(row.deviceClass);
            device.SetMaxBandwidth(row.maxBandwidth);
            device.SetActiveTestEnabled(row.activeTest);
            EXPECT_TRUE(store.SaveDevice(device)) << store.GetErrorText();
        }
        if (!devices.empty()) {
            CCfgDeviceEvent deviceEvent;
            deviceEvent.SetOwnerName(devices.front().name);
            deviceEvent.SetKind(1);
            EXPECT_TRUE(store.SaveDeviceEvent(deviceEvent)) << store.GetErrorText();
        }
        if (!networks.empty()) {
            CCfgNetworkEvent networkEvent;
            networkEvent.SetOwnerName(networks.front().name);
            networkEvent.SetKind(1001);
            EXPECT_TRUE(store.SaveNetworkEvent(networkEvent)) << store.GetErrorText();
        }
        std::unique_ptr<CCfgWardline> record = store.LoadSystemSettings();
        if (!record)
            record = std::make_unique<CCfgWardline>();
        if (settings)
            settings(*record);
        EXPECT_TRUE(store.SaveSystemSettings(*record)) << store.GetErrorText();
        return file;
    }

    // The application started on `database` (an empty database when none),
    // after `prepare` has set it up, the start-up dialog handled by
    // `startUp` (by default closed with Continue at once); from then on the
    // messages for the monitor are kept, unless the application has a real
    // monitor to take them.
    void StartApp(const std::string& database = std::string(),
                  const std::function<void(TestApp&)>& prepare = {},
                  const DialogScript::Action& startUp = PressContinue)
    {
        const std::string file = database.empty() ? MakeConfiguredDatabase({}) : database;
        DialogScript script;
        script.Expect(QStringLiteral("Korvane Initialization"), startUp);
        m_App = std::make_unique<TestApp>();
        m_App->SetCommandLine(file);
        if (prepare)
            prepare(*m_App);
        ASSERT_TRUE(m_App->InitInstance());
        m_App->m_KeepPosts = !m_App->m_RealMonitor;
        Pump();
    }

    // Posts the message to the application's thread as another thread
    // would, then lets the thread handle what is queued.
    void Deliver(std::unique_ptr<ThreadMessage> message)
    {
        ASSERT_TRUE(SendOwned(message, m_App.get()));
        Pump();
    }
    void PostUi(std::uint32_t number, std::uintptr_t first, void* second)
    {
        ASSERT_TRUE(m_App->GetQueue().Post(number, first, second));
    }
    // Handles what is queued; the texts of notifications are kept.
    void Pump()
    {
        while (const auto entry = m_App->GetQueue().Get()) {
            if (entry->number == WM_General_Notify) {
                if (auto* note = dynamic_cast<NotificationThreadMessage*>(GetThreadMessage(*entry)))
                    m_Notifications.push_back(note->m_Text);
            }
            m_App->DispatchQueueEntry(*entry);
        }
    }

    std::vector<int> SystemEventIds() const
    {
        std::vector<int> ids;
        for (const auto& event : SystemEventsOf(*m_App->GetLogDoc()))
            ids.push_back(event.id);
        return ids;
    }

    std::unique_ptr<TestApp> m_App;
    std::vector<std::string> m_Notifications;
};

} // namespace shelltest
