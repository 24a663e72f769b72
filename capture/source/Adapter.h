// Adapter: one network adapter as the capture code sees it. It opens the
// adapter through the packet driver, learns medium, hardware address, link
// speed, maximum frame size and vendor description by NDIS queries, sets the
// packet filter that makes it capture, owns its receive channel and keeps its
// IP address, mask, network and broadcast. Used on the monitor thread only.
//
// What the adapter asks of its AdapterSet (capture/source/AdapterSet.h):
//   bool RegisterEvent(Channel* channel, platform::PacketEvent event, int bufferIndex, int globalPosition);
//   bool IsOwnMacAddress(const MacAddress& address, const Adapter* except);
//   bool IsOwnIpAddress(const IpAddress& address, const Adapter* except);
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "capture/source/AdapterInfo.h"
#include "capture/source/OwnAddresses.h"
#include "foundation/IpAddress.h"
#include "foundation/MacAddress.h"
#include "platform/EventObject.h"
#include "platform/PacketDriver.h"

class AdapterSet;
class Adapter;
class Channel;
struct CaptureSettings;

// One received frame as the receive channel hands it on. The data belong to
// the receive slot and are valid only during the call.
struct CapturedFrame {
    const std::uint8_t* m_Data = nullptr;
    // Bytes present at m_Data (clamped to what was captured).
    std::uint32_t m_Length = 0;
    // The frame's length on the wire, from the capture's record header (more
    // than m_Length when the frame was cut at the snap length or at the size
    // of a receive slot).
    std::uint32_t m_OriginalLength = 0;
    // The length the frame counts as: its length on the wire
    // (m_OriginalLength). The bytes that were not captured are not decoded,
    // yet they crossed the wire.
    std::uint32_t m_CountedLength = 0;
    Adapter* m_Adapter = nullptr;
    // Frames lost just before this one.
    std::uint32_t m_Drops = 0;
    // File time (100 ns since 1601, UTC).
    std::uint64_t m_TimeStamp = 0;
    std::uint64_t m_SequenceNumber = 0;
};

// Where received frames go (the accounting of a later stage). Called on the
// monitor thread.
using FrameSink = std::function<void(const CapturedFrame&)>;

class Adapter : public OwnAddresses {
public:
    // Medium codes: 0 to 13 as NDIS reports them, 14 to 20 serial links.
    enum Medium : std::int32_t {
        Medium802_3 = 0,
        Medium802_5 = 1,
        MediumFddi = 2,
        MediumWan = 3,
        MediumLocalTalk = 4,
        MediumDix = 5,
        MediumArcnetRaw = 6,
        MediumArcnet878_2 = 7,
        MediumAtm = 8,
        MediumWirelessWan = 9,
        MediumIrda = 10,
        MediumHdlc = 14,
        MediumSdlc = 15,
        MediumLapb = 16,
        MediumLapd = 17,
        MediumFrameRelay = 18,
        MediumPpp = 19,
        MediumSlip = 20,
    };

    // An adapter made without a set (owner null), with a default description.
    Adapter();
    // An adapter of a set, described by an enumeration entry: the info is a
    // copy of the description; address, mask, network and broadcast are
    // filled from its IP address and mask texts.
    Adapter(AdapterSet* owner, const AdapterInfo& description);
    virtual ~Adapter();

    Adapter(const Adapter&) = delete;
    Adapter& operator=(const Adapter&) = delete;

    virtual bool Open();
    virtual bool Close();
    virtual bool OpenChannel();
    virtual bool Start();
    virtual bool Stop();
    virtual bool Pause();
    virtual bool Resume();
    virtual bool ApplyPacketFilter();
    virtual bool AfterStop();
    virtual bool SetBufferRange(int first, unsigned count);
    virtual bool RegisterEvent(Channel* channel, platform::PacketEvent event, int index);
    // The channel's capture file for the settings (Channel::OpenDump);
    // false without a channel.
    virtual bool OpenDump(const CaptureSettings& settings);
    virtual bool CloseDump();
    virtual bool SetPacketFilter(std::uint32_t filter);
    virtual bool AcquireMedium();
    virtual bool AcquireDescription();
    virtual bool AcquireMaximumTotalSize();
    virtual bool AcquireLinkSpeed();
    virtual bool AcquireCurrentAddress();
    virtual Channel* CreateChannel() = 0;
    // Passes a request to the driver: 0 or an NDIS status code.
    virtual std::uint32_t MakeRequest(platform::NdisRequest& request) = 0;

    // The current packet filter (0 when the query fails).
    std::uint32_t GetPacketFilter();
    bool IsPromiscuous() { return (GetPacketFilter() & platform::kPacketTypePromiscuous) != 0; }

    // Per-medium tables. A medium outside the tables takes the "other" row.
    // 0 = no current-address OID / no packet filter.
    static std::uint32_t GetCurrentAddressOid(std::int32_t medium);
    static std::uint32_t GetMediumPacketFilter(std::int32_t medium);
    static int GetIfTypeOfMedium(std::int32_t medium);
    // The IANA interface type of this adapter's medium.
    int GetIfType() const { return GetIfTypeOfMedium(m_Info.m_Medium); }

    // This adapter's hardware address (the first 6 bytes of the current
    // address); with askSet also any other adapter of the set.
    bool IsOwnMacAddress(const MacAddress& address, bool askSet) const;
    bool IsOwnIpAddress(const IpAddress& address, bool askSet) const;
    // The same questions on raw values, for the decoders: the set is always
    // asked, and no address value is built per frame.
    bool IsOwnMac(const std::uint8_t* bytes) const override;
    bool IsOwnIpv4(std::uint32_t networkValue) const override;
    std::uint32_t GetBroadcastIpv4() const override { return m_Broadcast.GetInAddr(false); }
    // IsOwnIpv4 as it answers once this adapter's address is `own` (network
    // order): for the frame that teaches the adapter its address.
    bool IsOwnIpv4Having(std::uint32_t own, std::uint32_t networkValue) const;
    // Learns the adapter's IP address from an outgoing frame's source
    // address text; then OnAddressLearned.
    void SetIpAddress(const std::string& text);
    // An adapter without an IP address learns this one (network order):
    // SetIpAddress with its dotted text. False, changing nothing, when the
    // adapter has an address already or the value is 0.0.0.0.
    bool LearnIpAddress(std::uint32_t networkValue);

    // Builders of the two request kinds.
    static platform::NdisRequest BuildQueryRequest(std::uint32_t oid, void* buffer, std::uint32_t length);
    static platform::NdisRequest BuildSetRequest(std::uint32_t oid, void* buffer, std::uint32_t length);

    // Info and state.
    const AdapterInfo& GetInfo() const { return m_Info; }
    AdapterInfo& GetInfo() { return m_Info; }
    std::int32_t GetState() const { return m_Info.m_State; }
    std::int32_t GetMedium() const { return m_Info.m_Medium; }
    std::uint64_t GetLinkSpeed() const { return m_Info.m_LinkSpeed; }
    std::int32_t GetInterfaceNumber() const { return m_Info.m_InterfaceNumber; }
    void SetInterfaceNumber(std::int32_t number) { m_Info.m_InterfaceNumber = number; }
    const std::string& GetName() const { return m_Info.GetName(); }
    const std::string& GetDeviceName() const { return m_Info.m_DeviceName; }
    MacAddress GetMacAddress() const { return MacAddress(m_Info.m_CurrentAddress.data(), true); }
    const IpAddress& GetAddress() const { return m_Address; }
    const IpAddress& GetNetwork() const { return m_Network; }
    const IpAddress& GetMask() const { return m_Mask; }
    const IpAddress& GetBroadcast() const { return m_Broadcast; }

    AdapterSet* GetOwner() const { return m_Owner; }
    Channel* GetChannel() const { return m_Channel.get(); }
    bool IsOpened() const { return m_Opened != 0; }
    bool IsRunning() const { return m_Running != 0; }
    int GetDriverHandle() const { return m_DriverHandle; }
    int GetFirstEventPosition() const { return m_FirstEventPosition; }
    unsigned GetReceiveBufferCount() const { return m_ReceiveBufferCount; }
    // The descriptor the monitor polls for this adapter's frames; -1 while
    // the adapter is not open.
    int GetSelectableFd() const;

    // Where the receive channel hands each frame; none = frames are only
    // counted.
    void SetFrameSink(FrameSink sink) { m_FrameSink = std::move(sink); }
    const FrameSink& GetFrameSink() const { return m_FrameSink; }

protected:
    // Called after SetIpAddress has learned an address: hands the adapter to
    // the installed adapter state sink (capture/source/AdapterStateSink.h), which
    // sends a snapshot of it to the main thread (event code 5).
    virtual void OnAddressLearned();
    // Fills the four addresses from an IP address text and a mask text
    // (either may be empty).
    void FillAddresses(const std::string& addressText, const std::string& maskText);
    // Whether mine(adapter) holds for this adapter or any other of its set.
    template <class Mine>
    bool IsOwnToThisOrTheSet(Mine mine) const;

    AdapterSet* m_Owner = nullptr;
    int m_FirstEventPosition = -1;
    std::uint8_t m_Opened = 0;
    std::uint8_t m_Running = 0;
    int m_DriverHandle = -1;
    // The request event (made by Open).
    std::unique_ptr<platform::EventObject> m_RequestEvent;
    unsigned m_ReceiveBufferCount = 0;
    std::unique_ptr<Channel> m_Channel;
    IpAddress m_Address;
    IpAddress m_Network;
    IpAddress m_Mask;
    IpAddress m_Broadcast;
    AdapterInfo m_Info;
    FrameSink m_FrameSink;
};
