// Adapter: opening, NDIS queries, the packet filter and the address learning
// of one network adapter; the per-medium tables.
#include "capture/source/Adapter.h"

#include <cerrno>
#include <cstring>
#include <new>
#include <system_error>

#include "capture/source/AdapterSet.h"
#include "capture/source/AdapterStateSink.h"
#include "capture/source/Channel.h"
#include "foundation/Diagnostics.h"
#include "foundation/RunFlags.h"

namespace {

// Drives one network adapter through opening, starting, pausing and stopping, and answers whether
// an address belongs to it or to its set. Driver traffic goes through an NdisRequest that
// BuildQueryRequest or BuildSetRequest fills and MakeRequest carries out, with 0 as success. Open
// asks for the medium first, because the table below turns it into the address query and the
// packet filter used later. Start, Pause and Resume keep m_Info.m_State in step with that filter,
// where 0 lets no frame through. The IpAddress members and their texts in m_Info are written
// together.
struct MediumRow {
    // Zero means there is no address to ask for: AcquireCurrentAddress then returns false without
    // a driver request.
    std::uint32_t m_CurrentAddressOid;
    // Zero means the medium cannot be captured: ApplyPacketFilter refuses it and Start fails.
    std::uint32_t m_PacketFilter;
    int m_IfType;
};

// By medium code 0 to 20; the last row serves every other medium.
constexpr MediumRow kMediumTable[] = {
    {0x01010102, 0x21, 6},  // 0 802.3
    {0x02010102, 0x21, 9},  // 1 802.5
    {0x03010102, 0x00, 15}, // 2 FDDI
    {0x04010102, 0x01, 1},  // 3 WAN
    {0x05010102, 0x09, 42}, // 4 LocalTalk
    {0x01010102, 0x21, 6},  // 5 DIX
    {0x06010102, 0x00, 35}, // 6 ARCNET raw
    {0x06010102, 0x00, 36}, // 7 ARCNET 878.2
    {0x08010105, 0x00, 37}, // 8 ATM
    {0x0901010C, 0x00, 1},  // 9 wireless WAN
    {0x00000000, 0x00, 1},  // 10 IrDA
    {0x00000000, 0x00, 1},  // 11
    {0x00000000, 0x00, 1},  // 12
    {0x00000000, 0x00, 1},  // 13
    {0x04010102, 0x21, 1},  // 14 HDLC
    {0x04010102, 0x21, 17}, // 15 SDLC
    {0x04010102, 0x01, 16}, // 16 LAPB
    {0x04010102, 0x01, 21}, // 17 LAPD
    {0x04010102, 0x21, 32}, // 18 Frame Relay
    {0x04010102, 0x21, 23}, // 19 PPP (and NDIS WAN)
    {0x00000000, 0x01, 28}, // 20 SLIP
    {0x00000000, 0x00, 1},  // other
};
// Counts the fallback row too: 22 rows, of which codes 0 to 20 have their own. A new medium row
// must go before the last one.
constexpr int kMediumRows = static_cast<int>(sizeof kMediumTable / sizeof kMediumTable[0]);

const MediumRow& RowOf(std::int32_t medium)
{
    // The last row is not reachable as a code of its own: 21 is already >= 22 - 1 and ends there
    // like 500 or -1.
    if (medium < 0 || medium >= kMediumRows - 1)
        return kMediumTable[kMediumRows - 1];
    return kMediumTable[medium];
}

// Raised inside Open with the name of the step that failed.
struct OpenFailure {
    // Not owned: only string literals are thrown here, so the pointer stays valid while the stack
    // unwinds.
    const char* m_Name;
    int m_Error;
};

} // namespace

Adapter::Adapter()
{
    m_Broadcast.SetFromText("255.255.255.255", false);
    m_Info.m_BroadcastText = "255.255.255.255";
}

Adapter::Adapter(AdapterSet* owner, const AdapterInfo& description) : m_Owner(owner), m_Info(description)
{
    // The texts are taken from the description and not from m_Info, because FillAddresses may
    // write the mask text in m_Info.
    FillAddresses(description.m_IpAddressText, description.m_MaskText);
}

Adapter::~Adapter()
{
    // The concrete adapter has stopped and closed itself (requests need its
    // driver); the channel goes while the owner is still whole.
    m_Channel.reset();
}

void Adapter::FillAddresses(const std::string& addressText, const std::string& maskText)
{
    // Without an address a given mask is not parsed, and only the limited broadcast address is
    // set. The empty address text is also what lets LearnIpAddress fill one in later.
    if (addressText.empty()) {
        m_Broadcast.SetFromText("255.255.255.255", false);
        m_Info.m_BroadcastText = "255.255.255.255";
        return;
    }
    m_Address.SetFromText(addressText, true);
    if (maskText.empty()) {
        m_Mask.SetInAddr(IpAddress::GetClassMask(m_Address.GetAddress()), false);
        m_Info.m_MaskText = m_Mask.FormatAddress();
    } else {
        m_Mask.SetFromText(maskText, false);
    }
    m_Network.SetInAddr(IpAddress::MaskAddress(m_Address.GetAddress(), m_Mask.GetAddress()), false);
    m_Info.m_NetworkText = m_Network.FormatAddress();
    m_Broadcast.SetInAddr(IpAddress::MaskBroadcast(m_Address.GetAddress(), m_Mask.GetAddress()), false);
    m_Info.m_BroadcastText = m_Broadcast.FormatAddress();
}

// Only the event and the medium are required; the results of the other four queries are ignored,
// so their fields may keep earlier values. A failed step is reported and gives false, while
// running out of memory closes the adapter and goes on to the caller.
bool Adapter::Open()
{
    try {
        // The inner try turns the system error into an OpenFailure with the same code, so that one
        // handler reports both kinds of failure.
        try {
            m_RequestEvent = std::make_unique<platform::EventObject>();
        } catch (const std::system_error& error) {
            throw OpenFailure{"CreateEvent", error.code().value()};
        }
        m_RequestEvent->Reset();
        if (!AcquireMedium())
            throw OpenFailure{"AcquireMedium", errno};
        // Must follow AcquireMedium, since the medium selects the object identifier to query.
        AcquireCurrentAddress();
        AcquireLinkSpeed();
        AcquireMaximumTotalSize();
        AcquireDescription();
        // May yield null; the methods here test m_Channel before using it.
        m_Channel.reset(CreateChannel());
        if (m_Channel)
            m_Channel->Enable();
        m_Info.m_State = AdapterInfo::StateOpened;
        m_Opened = 1;
        return true;
    } catch (const OpenFailure& failure) {
        ReportNotification(7, 0, FormatSystemErrorText(failure.m_Error, std::string(failure.m_Name) + "():"),
                           "Adapter", "Open");
        Close();
        return false;
    } catch (const std::bad_alloc&) {
        Close();
        throw;
    }
}

// Also cleans up after an Open that failed half-way, when event or channel may be null. The
// channel is only disabled and stays owned until the next Open replaces it or the destructor frees
// it.
bool Adapter::Close()
{
    if (m_Channel)
        m_Channel->Disable();
    m_RequestEvent.reset();
    m_Opened = 0;
    // -1 marks "no driver handle", which GetSelectableFd tests for.
    m_DriverHandle = -1;
    m_Info.m_State = AdapterInfo::StateClosed;
    return true;
}

// Uses the buffer count stored by SetBufferRange, so that call has to come first. The filter is
// set to 0 to keep frames out until Start.
bool Adapter::OpenChannel()
{
    if (m_Channel)
        m_Channel->Open(m_ReceiveBufferCount);
    SetPacketFilter(0);
    return true;
}

// The channel starts before the filter opens, so that it is ready for the first frame; if the
// filter fails, the channel is stopped again and the state is left as it was.
bool Adapter::Start()
{
    if (m_Channel)
        m_Channel->Start();
    if (!ApplyPacketFilter()) {
        // Without a packet filter the adapter never passes a frame (an
        // offline one would never reach its end): it does not start.
        if (m_Channel)
            m_Channel->Stop();
        // Looked up again only to tell the two causes apart: FDDI, medium 2, has filter 0 in the
        // table, while a nonzero value means that the driver refused it.
        const std::uint32_t filter = GetMediumPacketFilter(m_Info.m_Medium);
        ReportNotification(7, 0,
                           filter == 0 ? "medium " + std::to_string(m_Info.m_Medium) + " has no packet filter"
                                       : "the packet filter cannot be set",
                           "Adapter", "Start", m_Info.m_DeviceName);
        return false;
    }
    m_Running = 1;
    m_Info.m_State = AdapterInfo::StateRunning;
    return true;
}

bool Adapter::Stop()
{
    // Closes the filter before the channel stops. For an adapter already paused this does nothing,
    // as its filter was set to 0 then.
    Pause();
    m_Running = 0;
    m_Info.m_State = AdapterInfo::StateStopped;
    if (m_Channel)
        m_Channel->Stop();
    AfterStop();
    return true;
}

bool Adapter::Pause()
{
    // Not running counts as success, and no request is sent.
    if (m_Info.m_State != AdapterInfo::StateRunning)
        return true;
    m_Info.m_State = AdapterInfo::StatePaused;
    return SetPacketFilter(0);
}

// False means either that the adapter was not paused or that the filter could not be set.
bool Adapter::Resume()
{
    if (m_Info.m_State != AdapterInfo::StatePaused)
        return false;
    m_Info.m_State = AdapterInfo::StateRunning;
    return ApplyPacketFilter();
}

bool Adapter::ApplyPacketFilter()
{
    const std::uint32_t filter = GetMediumPacketFilter(m_Info.m_Medium);
    // A zero must not reach SetPacketFilter: the driver could accept it, and Start would report
    // success with no frame ever passing.
    if (filter == 0)
        return false;
    if (m_Channel)
        m_Channel->CanStart();
    return SetPacketFilter(filter);
}

bool Adapter::AfterStop()
{
    return false;
}

// Only stores the values; OpenChannel reads the count and RegisterEvent the first position, so
// they must be set before either runs.
bool Adapter::SetBufferRange(int first, unsigned count)
{
    m_FirstEventPosition = first;
    m_ReceiveBufferCount = count;
    return true;
}

bool Adapter::RegisterEvent(Channel* channel, platform::PacketEvent event, int index)
{
    // The position is absolute within the set: with a first position of 8, index 2 registers at
    // 10.
    if (m_Owner)
        m_Owner->RegisterEvent(channel, event, index, m_FirstEventPosition + index);
    return true;
}

bool Adapter::OpenDump(const CaptureSettings& settings)
{
    return m_Channel ? m_Channel->OpenDump(settings) : false;
}

bool Adapter::CloseDump()
{
    // Without a channel there is no dump to close, which counts as success, whereas OpenDump fails
    // in that case.
    return m_Channel ? m_Channel->CloseDump() : true;
}

bool Adapter::SetPacketFilter(std::uint32_t filter)
{
    // Stored before the request goes out, so the flag is already up when the first frame can
    // arrive.
    g_RunFlags.m_CaptureActive.store(filter != 0);
    std::uint32_t value = filter;
    platform::NdisRequest request = BuildSetRequest(platform::kOidGenCurrentPacketFilter, &value, sizeof value);
    return MakeRequest(request) == 0;
}

// A result of 0 can mean a closed filter or a failed query.
std::uint32_t Adapter::GetPacketFilter()
{
    std::uint32_t value = 0;
    platform::NdisRequest request = BuildQueryRequest(platform::kOidGenCurrentPacketFilter, &value, sizeof value);
    return MakeRequest(request) == 0 ? value : 0;
}

bool Adapter::AcquireMedium()
{
    std::uint32_t medium = 0;
    platform::NdisRequest request = BuildQueryRequest(platform::kOidGenMediaInUse, &medium, sizeof medium);
    if (MakeRequest(request) != 0)
        return false;
    // WAN is stored as PPP, so later look-ups use the PPP row with filter 0x21 instead of the WAN
    // row with 0x01.
    m_Info.m_Medium = medium == MediumWan ? MediumPpp : static_cast<std::int32_t>(medium);
    return true;
}

bool Adapter::AcquireDescription()
{
    char buffer[80] = {};
    platform::NdisRequest request =
        BuildQueryRequest(platform::kOidGenVendorDescription, buffer, static_cast<std::uint32_t>(sizeof buffer));
    if (MakeRequest(request) != 0)
        return false;
    // The text ends at the first NUL, and never past the buffer.
    m_Info.m_VendorDescription.assign(buffer, strnlen(buffer, sizeof buffer));
    return true;
}

bool Adapter::AcquireMaximumTotalSize()
{
    std::uint32_t size = 0;
    platform::NdisRequest request = BuildQueryRequest(platform::kOidGenMaximumTotalSize, &size, sizeof size);
    if (MakeRequest(request) != 0)
        return false;
    m_Info.m_MaximumTotalSize = static_cast<std::int32_t>(size);
    return true;
}

bool Adapter::AcquireLinkSpeed()
{
    // 64 bits wide, so that speeds of 429 Gb/s and more fit too.
    std::uint64_t units = 0;
    platform::NdisRequest request = BuildQueryRequest(platform::kOidGenLinkSpeed, &units, sizeof units);
    if (MakeRequest(request) != 0)
        return false;
    // A driver may answer with 4 bytes only. Copying them out of the front of the buffer gives the
    // right number in either byte order.
    if (request.m_BytesWritten == sizeof(std::uint32_t)) {
        std::uint32_t narrow = 0;
        std::memcpy(&narrow, &units, sizeof narrow);
        units = narrow;
    }
    // For example, 10,000,000 units become 1,000,000,000 bit/s.
    m_Info.m_LinkSpeed = units * 100; // units of 100 bit/s
    return true;
}

bool Adapter::AcquireCurrentAddress()
{
    const std::uint32_t oid = GetCurrentAddressOid(m_Info.m_Medium);
    if (oid == 0)
        return false;
    // A local buffer, so that a failed request cannot leave a partial address in m_Info.
    std::uint8_t buffer[AdapterInfo::CurrentAddressLength] = {};
    platform::NdisRequest request = BuildQueryRequest(oid, buffer, sizeof buffer);
    if (MakeRequest(request) != 0)
        return false;
    std::memcpy(m_Info.m_CurrentAddress.data(), buffer, sizeof buffer);
    return true;
}

std::uint32_t Adapter::GetCurrentAddressOid(std::int32_t medium)
{
    return RowOf(medium).m_CurrentAddressOid;
}

std::uint32_t Adapter::GetMediumPacketFilter(std::int32_t medium)
{
    return RowOf(medium).m_PacketFilter;
}

int Adapter::GetIfTypeOfMedium(std::int32_t medium)
{
    return RowOf(medium).m_IfType;
}

// With askSet false the answer covers this adapter alone and the set is not called.
bool Adapter::IsOwnMacAddress(const MacAddress& address, bool askSet) const
{
    if (std::memcmp(address.GetAddressBytes(), m_Info.m_CurrentAddress.data(), MacAddress::Length) == 0)
        return true;
    if (askSet && m_Owner)
        return m_Owner->IsOwnMacAddress(address, this);
    return false;
}

bool Adapter::IsOwnIpAddress(const IpAddress& address, bool askSet) const
{
    if (address == m_Address)
        return true;
    if (askSet && m_Owner)
        return m_Owner->IsOwnIpAddress(address, this);
    return false;
}

// Tries the predicate on this adapter first, then on the others of the set, skipping null slots
// and itself. Without an owner only this adapter counts.
template <class Mine>
bool Adapter::IsOwnToThisOrTheSet(Mine mine) const
{
    if (mine(*this))
        return true;
    if (m_Owner != nullptr) {
        for (int i = 0; i < m_Owner->GetCount(); ++i) {
            const Adapter* other = m_Owner->GetAdapter(i);
            if (other != nullptr && other != this && mine(*other))
                return true;
        }
    }
    return false;
}

bool Adapter::IsOwnMac(const std::uint8_t* bytes) const
{
    return bytes != nullptr && IsOwnToThisOrTheSet([bytes](const Adapter& adapter) {
               return std::memcmp(adapter.m_Info.m_CurrentAddress.data(), bytes, MacAddress::Length) == 0;
           });
}

bool Adapter::IsOwnIpv4(std::uint32_t networkValue) const
{
    return IsOwnToThisOrTheSet(
        [networkValue](const Adapter& adapter) { return adapter.m_Address.GetInAddr(false) == networkValue; });
}

// Answers as if this adapter had the address own, without changing m_Address; the other adapters
// are compared by their real addresses.
bool Adapter::IsOwnIpv4Having(std::uint32_t own, std::uint32_t networkValue) const
{
    return IsOwnToThisOrTheSet([this, own, networkValue](const Adapter& adapter) {
        return (&adapter == this ? own : adapter.m_Address.GetInAddr(false)) == networkValue;
    });
}

// Learns at most one address: SetIpAddress fills the text, so later calls return false, as they do
// for an adapter configured with an address.
bool Adapter::LearnIpAddress(std::uint32_t networkValue)
{
    if (networkValue == 0 || !m_Info.m_IpAddressText.empty())
        return false;
    SetIpAddress(IpAddress(networkValue, true, false).FormatAddress());
    return true;
}

void Adapter::SetIpAddress(const std::string& text)
{
    m_Address.SetFromText(text, true);
    m_Info.m_IpAddressText = text;
    m_Mask.SetInAddr(IpAddress::GetClassMask(m_Address.GetAddress()), false);
    m_Info.m_MaskText = m_Mask.FormatAddress();
    m_Network.SetInAddr(IpAddress::MaskAddress(m_Address.GetAddress(), m_Mask.GetAddress()), false);
    m_Info.m_NetworkText = m_Network.FormatAddress();
    m_Broadcast.SetInAddr(IpAddress::MaskBroadcast(m_Address.GetAddress(), m_Mask.GetAddress()), false);
    m_Info.m_BroadcastText = m_Broadcast.FormatAddress();
    // Comes last, so that the sink sees all the address fields already updated.
    OnAddressLearned();
}

void Adapter::OnAddressLearned()
{
    // The local shared_ptr keeps the sink alive for the whole call, even if another one is
    // installed meanwhile.
    if (const std::shared_ptr<AdapterStateSink> sink = GetAdapterStateSink())
        sink->OnAddressLearned(*this);
}

// The request holds only the pointer, so the buffer must outlive the MakeRequest call that uses
// it.
platform::NdisRequest Adapter::BuildQueryRequest(std::uint32_t oid, void* buffer, std::uint32_t length)
{
    platform::NdisRequest request;
    request.m_RequestType = platform::kNdisRequestQueryInformation;
    request.m_Oid = oid;
    request.m_InformationBuffer = buffer;
    request.m_InformationBufferLength = length;
    return request;
}

platform::NdisRequest Adapter::BuildSetRequest(std::uint32_t oid, void* buffer, std::uint32_t length)
{
    platform::NdisRequest request = BuildQueryRequest(oid, buffer, length);
    request.m_RequestType = platform::kNdisRequestSetInformation;
    return request;
}

int Adapter::GetSelectableFd() const
{
    return m_DriverHandle == -1 ? -1 : platform::W32N_GetSelectableFd(m_DriverHandle);
}
