// Fakes of the capture tests: an adapter without a driver (its NDIS
// requests answered from a table, its opening and channel as a FakeDevice
// says), fake channels, an adapter set that makes fake adapters, and
// recorders of what the capture code reports: adapter state, host address
// state and new tuples; a tuple pool and an address table that run out of
// memory when told.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "capture/accounting/TuplePool.h"
#include "capture/hosts/HostAddress.h"
#include "capture/hosts/HostTable.h"
#include "capture/hosts/NameTable.h"
#include "capture/source/Adapter.h"
#include "capture/source/AdapterSet.h"
#include "capture/source/AdapterStateSink.h"
#include "capture/source/Channel.h"

namespace capture_fakes {

// --- channels ---------------------------------------------------------------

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

// --- the adapter ------------------------------------------------------------

// How a fake adapter opens.
struct FakeDevice {
    std::uint64_t m_LinkSpeed = 100'000'000;
    bool m_Opens = true;
    bool m_ReceiveChannel = true;
    std::uint8_t m_MacLastByte = 0;
};

// An adapter without a driver. Its queries are answered from m_Answers (an
// OID without an entry fails with "not supported"); its sets succeed and
// their values (the first 4 bytes) are recorded in m_Sets. Open succeeds or fails as the device
// says, making an Ethernet adapter with the device's link speed and MAC
// 02:00:00:00:00:<m_MacLastByte> and a fake channel; it never asks the
// driver anything.
class FakeAdapter : public Adapter {
public:
    // Without a set, with the default description.
    FakeAdapter() = default;
    // Without a set, as described.
    explicit FakeAdapter(const AdapterInfo& description) : Adapter(nullptr, description) {}
    FakeAdapter(AdapterSet* owner, const AdapterInfo& description, FakeDevice device = {})
        : Adapter(owner, description)
        , m_Device(device)
    {
    }
    ~FakeAdapter() override
    {
        if (m_Opened)
            FakeAdapter::Close();
    }

    // An Ethernet adapter's description: hardware address, and the IP
    // address and mask texts (empty: to be learnt).
    static AdapterInfo Ethernet(const std::vector<std::uint8_t>& mac, const std::string& ipText = "",
                                const std::string& maskText = "")
    {
        AdapterInfo info;
        info.m_Medium = Adapter::Medium802_3;
        std::copy(mac.begin(), mac.end(), info.m_CurrentAddress.begin());
        info.m_IpAddressText = ipText;
        info.m_MaskText = maskText;
        return info;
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
        if (request.m_RequestType == platform::kNdisRequestSetInformation) {
            std::uint32_t value = 0;
            if (request.m_InformationBuffer != nullptr && request.m_InformationBufferLength >= sizeof value)
                std::memcpy(&value, request.m_InformationBuffer, sizeof value);
            m_Sets.push_back(value);
            return 0;
        }
        const auto it = m_Answers.find(request.m_Oid);
        if (it == m_Answers.end())
            return platform::kNdisStatusNotSupported;
        const auto& bytes = it->second;
        if (bytes.size() > request.m_InformationBufferLength)
            return platform::kNdisStatusBufferTooShort;
        std::memcpy(request.m_InformationBuffer, bytes.data(), bytes.size());
        request.m_BytesWritten = static_cast<std::uint32_t>(bytes.size());
        return 0;
    }
    // An adapter of a set sends the request only and leaves the program's
    // capture switch to the set, whose handling of it the set tests look
    // at; one without a set switches it as every adapter does.
    bool SetPacketFilter(std::uint32_t filter) override
    {
        if (GetOwner() == nullptr)
            return Adapter::SetPacketFilter(filter);
        platform::NdisRequest request = BuildSetRequest(platform::kOidGenCurrentPacketFilter, &filter, sizeof filter);
        return MakeRequest(request) == 0;
    }

    void Answer32(std::uint32_t oid, std::uint32_t value) { Answer(oid, &value, sizeof value); }
    void Answer64(std::uint32_t oid, std::uint64_t value) { Answer(oid, &value, sizeof value); }
    void Answer(std::uint32_t oid, const void* data, std::size_t length)
    {
        const auto* bytes = static_cast<const std::uint8_t*>(data);
        m_Answers[oid].assign(bytes, bytes + length);
    }
    void SetState(std::int32_t state) { m_Info.m_State = state; }

    std::map<std::uint32_t, std::vector<std::uint8_t>> m_Answers;
    std::vector<std::uint32_t> m_Sets;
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

// --- recorders --------------------------------------------------------------

// Installs itself as the program's adapter state sink for its lifetime and
// records the reports: the addresses adapters learn ("device ip") and the
// adapter counts of the sets opened.
class AdapterStateRecorder {
public:
    AdapterStateRecorder() { InstallAdapterStateSink(m_Sink); }
    ~AdapterStateRecorder() { InstallAdapterStateSink(nullptr); }
    AdapterStateRecorder(const AdapterStateRecorder&) = delete;
    AdapterStateRecorder& operator=(const AdapterStateRecorder&) = delete;

    std::vector<std::string> Learned() const
    {
        const std::lock_guard lock(m_Sink->m_Mutex);
        return m_Sink->m_Learned;
    }
    std::vector<int> Opened() const
    {
        const std::lock_guard lock(m_Sink->m_Mutex);
        return m_Sink->m_Opened;
    }

private:
    struct Sink : AdapterStateSink {
        void OnAdaptersOpened(const AdapterSet& set) override
        {
            const std::lock_guard lock(m_Mutex);
            m_Opened.push_back(set.GetCount());
        }
        void OnAddressLearned(const Adapter& adapter) override
        {
            const std::lock_guard lock(m_Mutex);
            m_Learned.push_back(adapter.GetDeviceName() + " " + adapter.GetInfo().m_IpAddressText);
        }
        std::mutex m_Mutex;
        std::vector<std::string> m_Learned;
        std::vector<int> m_Opened;
    };
    std::shared_ptr<Sink> m_Sink = std::make_shared<Sink>();
};

// One address-state report of a host table: the event code (a mask of
// changes), the host as Format(false) shows it, and its three addresses
// ("" for one it lacks).
struct AddressStateReport {
    std::uint32_t m_Code = 0;
    std::string m_Host;
    std::string m_Mac;
    std::string m_Ip;
    std::string m_Ipx;
};

// A host table's address-state sink that keeps every report. Each reported
// host must be a deep copy, owning its own address entries.
class AddressStateRecorder : public HostTable::AddressStateSink {
public:
    void OnAddressState(std::uint32_t eventCode, std::unique_ptr<HostAddress> host) override
    {
        if (host->HasMac()) {
            EXPECT_TRUE(host->GetMac()->IsOwnedBy(host.get()));
        }
        m_Reports.push_back({eventCode, host->Format(false), host->HasMac() ? host->GetMac()->FormatAddress() : "",
                             host->HasIp() ? host->GetIp()->FormatAddress() : "",
                             host->HasIpx() ? host->GetIpx()->FormatAddress() : ""});
    }
    std::vector<AddressStateReport> m_Reports;
};

// A tuple pool's new-tuple hook that records the tuples offered; it runs
// m_OnOffer on each (when set), then throws a memory exception when told.
class NewTupleRecorder : public NewTupleHook {
public:
    void OfferNewTuple(Tuple& tuple) override
    {
        m_Offered.push_back(&tuple);
        if (m_OnOffer)
            m_OnOffer(tuple);
        if (m_Throw)
            throw std::bad_alloc();
    }
    std::vector<Tuple*> m_Offered;
    std::function<void(Tuple&)> m_OnOffer;
    bool m_Throw = false;
};

// A tuple pool whose new tuples cannot be made while m_Fail is set, as
// when memory has run out.
class FailingTuplePool : public TuplePool {
public:
    bool m_Fail = false;

protected:
    std::unique_ptr<Tuple> NewTuple(const TupleFields& fields) override
    {
        if (m_Fail)
            throw std::bad_alloc();
        return TuplePool::NewTuple(fields);
    }
};

// A table of hardware addresses that builds m_BuildsLeft more entries and
// then runs out of memory for every further one (never while negative).
class FailingMacTable : public MacAddressTable {
public:
    mutable int m_BuildsLeft = -1;

protected:
    std::unique_ptr<MacAddress> BuildEntry(const std::uint8_t* bytes) const override
    {
        if (m_BuildsLeft == 0)
            throw std::bad_alloc();
        if (m_BuildsLeft > 0)
            --m_BuildsLeft;
        return MacAddressTable::BuildEntry(bytes);
    }
};

// --- frames -----------------------------------------------------------------

// A frame over these bytes as a receive channel hands it on, from `adapter`
// (may be null), counting `countedLength` bytes (0: the bytes present).
inline CapturedFrame Received(const std::vector<std::uint8_t>& bytes, Adapter* adapter, std::uint64_t sequence = 0,
                              std::uint32_t countedLength = 0)
{
    CapturedFrame frame;
    frame.m_Data = bytes.data();
    frame.m_Length = static_cast<std::uint32_t>(bytes.size());
    frame.m_OriginalLength = countedLength != 0 ? countedLength : frame.m_Length;
    frame.m_CountedLength = frame.m_OriginalLength;
    frame.m_Adapter = adapter;
    frame.m_SequenceNumber = sequence;
    return frame;
}

} // namespace capture_fakes
