// Helpers of the adapter-set and enumeration tests: a report collector on
// the test thread, fake adapters and channels, an adapter set that makes
// fake adapters, and network namespaces with veth links.
#pragma once

#include <cstdint>
#include <fcntl.h>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

#include "capture/source/Adapter.h"
#include "capture/source/AdapterSet.h"
#include "capture/source/Channel.h"
#include "foundation/ApplicationServices.h"
#include "foundation/ThreadMessage.h"
#include "foundation/ThreadPool.h"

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

// A receive channel without a driver: its slots are plain completion
// records registered with the set; the reads complete as many frames as the
// test queues.
class FakeRecvChannel : public RecvChannel {
public:
    explicit FakeRecvChannel(Adapter* owner) : RecvChannel(owner) {}
    ~FakeRecvChannel() override
    {
        if (IsEnabled())
            Disable();
    }

    bool AllocateBuffers() override
    {
        m_Slots.assign(GetBufferCount(), platform::PacketOverlapped{});
        return true;
    }
    bool FreeBuffers() override
    {
        m_Slots.clear();
        return true;
    }
    bool OpenBuffers() override
    {
        for (unsigned slot = 0; slot < m_Slots.size(); ++slot)
            GetOwner()->RegisterEvent(this, &m_Slots[slot], static_cast<int>(slot));
        return true;
    }
    bool CloseBuffers() override { return true; }
    bool ScheduleRecv(unsigned) override { return true; }
    bool ScheduleAll() override
    {
        m_CurrentPosition = 0;
        return true;
    }
    bool BuffersRemaining(unsigned) override { return m_Pending > 0; }
    bool Process(unsigned slot) override
    {
        --m_Pending;
        return RecvChannel::Process(slot);
    }

    // The next `count` reads complete.
    void QueueFrames(unsigned count) { m_Pending += count; }

private:
    std::vector<platform::PacketOverlapped> m_Slots;
    unsigned m_Pending = 0;
};

// A channel of another kind than receive.
class FakeOtherChannel : public Channel {
public:
    explicit FakeOtherChannel(Adapter* owner) : Channel(owner, 2) {}
    bool AllocateBuffers() override { return true; }
    bool FreeBuffers() override { return true; }
    bool OpenBuffers() override
    {
        m_Slots.assign(GetBufferCount(), platform::PacketOverlapped{});
        for (unsigned slot = 0; slot < m_Slots.size(); ++slot)
            GetOwner()->RegisterEvent(this, &m_Slots[slot], static_cast<int>(slot));
        return true;
    }
    bool CloseBuffers() override { return true; }

private:
    std::vector<platform::PacketOverlapped> m_Slots;
};

// How a fake adapter behaves.
struct FakeDevice {
    std::uint64_t m_LinkSpeed = 100'000'000;
    bool m_Opens = true;
    bool m_ReceiveChannel = true;
    std::uint8_t m_MacLastByte = 0;
};

// An Ethernet adapter without a driver: Open succeeds or fails as told and
// sets the link speed; every NDIS request succeeds.
class FakeAdapter : public Adapter {
public:
    FakeAdapter(AdapterSet* owner, const AdapterInfo& description, FakeDevice device)
        : Adapter(owner, description)
        , m_Device(device)
    {
    }
    ~FakeAdapter() override
    {
        if (m_Opened)
            FakeAdapter::Close();
    }

    bool Open() override
    {
        if (!m_Device.m_Opens)
            return false;
        m_Info.m_Medium = Medium802_3;
        m_Info.m_LinkSpeed = m_Device.m_LinkSpeed;
        m_Info.m_CurrentAddress = {0x02, 0x00, 0x00, 0x00, 0x00, m_Device.m_MacLastByte};
        m_Channel.reset(CreateChannel());
        m_Channel->Enable();
        m_Info.m_State = AdapterInfo::StateOpened;
        m_Opened = 1;
        return true;
    }
    bool Close() override
    {
        if (m_Channel)
            m_Channel->Disable();
        m_Opened = 0;
        m_Info.m_State = AdapterInfo::StateClosed;
        ++m_CloseCount;
        return true;
    }
    Channel* CreateChannel() override
    {
        if (m_Device.m_ReceiveChannel)
            return new FakeRecvChannel(this);
        return new FakeOtherChannel(this);
    }
    std::uint32_t MakeRequest(platform::NdisRequest& request) override
    {
        if (request.m_Oid == platform::kOidGenCurrentPacketFilter &&
            request.m_RequestType == platform::kNdisRequestSetInformation && request.m_InformationBuffer != nullptr)
            m_LastFilter = *static_cast<const std::uint32_t*>(request.m_InformationBuffer);
        return 0;
    }
    // The request only: the set's own handling of the capture-active switch
    // is what these tests look at.
    bool SetPacketFilter(std::uint32_t filter) override
    {
        platform::NdisRequest request = BuildSetRequest(platform::kOidGenCurrentPacketFilter, &filter, sizeof filter);
        return MakeRequest(request) == 0;
    }

    std::uint32_t m_LastFilter = 0xFFFFFFFF;
    int m_CloseCount = 0;

private:
    FakeDevice m_Device;
};

// An adapter set whose adapters are fake ones, described by device name;
// a name without an entry gets the default FakeDevice.
class FakeAdapterSet : public AdapterSet {
public:
    using AdapterSet::AdapterSet;

    std::unique_ptr<Adapter> CreateAdapter(int position, const AdapterInfo& description) override
    {
        AdapterInfo numbered = description;
        numbered.m_InterfaceNumber = position;
        FakeDevice device;
        if (const auto found = m_Devices.find(description.m_DeviceName); found != m_Devices.end())
            device = found->second;
        return std::make_unique<FakeAdapter>(this, numbered, device);
    }

    FakeAdapter* Fake(int index) const { return static_cast<FakeAdapter*>(GetAdapter(index)); }

    std::map<std::string, FakeDevice> m_Devices;
};

} // namespace adapter_set_test
