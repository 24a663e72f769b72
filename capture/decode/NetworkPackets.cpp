// Network-layer decoders: IPv4, ARP/RARP, IPX, NetBEUI, LLC control, the
// network protocol names and the network factory.
#include "capture/decode/NetworkPackets.h"

#include <cstdio>
#include <cstring>

#include "capture/source/OwnAddresses.h"
#include "capture/decode/DataLinkPackets.h"
#include "capture/decode/Packet.h"
#include "foundation/IpAddress.h"
#include "foundation/IpxAddress.h"
#include "foundation/NbAddress.h"

namespace {

// Copies the four bytes as they lie, so the result stays in network order whatever the host is.
// memcpy is used because an address inside a captured header need not be aligned for a 32-bit
// read.
std::uint32_t LoadValue(const std::uint8_t* p)
{
    std::uint32_t value;
    std::memcpy(&value, p, sizeof value);
    return value;
}

// The kind an IPv4 address value gets when classified (as IpAddress does:
// 0.0.0.0 is no address and has no kind; 224 to 239 multicast; a last byte
// 255 broadcast; else unicast), without formatting its text.
int ClassifyIp(std::uint32_t networkValue)
{
    // Zero is the same in either byte order, so this test needs no conversion; the ones below look
    // at single bytes and do.
    if (networkValue == 0)
        return IpAddress::KindNotClassified;
    // Copying the value back to bytes makes b[0] the first number of the dotted address on any
    // host. Shifting the integer instead would give different answers on little-endian and
    // big-endian machines.
    std::uint8_t b[4];
    std::memcpy(b, &networkValue, sizeof b);
    if (b[0] >= 224 && b[0] <= 239)
        return IpAddress::KindMulticast;
    if (b[3] == 255)
        return IpAddress::KindBroadcast;
    return IpAddress::KindUnicast;
}

// The value must be in network order, as LoadValue returns it. Without an adapter no address
// counts as own.
bool IsOwnIp(const OwnAddresses* adapter, std::uint32_t networkValue)
{
    return adapter != nullptr && adapter->IsOwnIpv4(networkValue);
}

std::string IpText(std::uint32_t networkValue)
{
    const auto* b = reinterpret_cast<const std::uint8_t*>(&networkValue);
    char text[16];
    std::snprintf(text, sizeof text, "%u.%u.%u.%u", b[0], b[1], b[2], b[3]);
    return text;
}

} // namespace

// --- names --------------------------------------------------------------------

std::string NetworkPacket::GetProtocolName(bool longForm) const
{
    return GetProtocolNameOf(m_Protocol, longForm);
}

// Each known number sets both names and the last line picks one of them. A number without a name
// is returned as decimal text from inside the default branch.
std::string NetworkPacket::GetProtocolNameOf(std::uint16_t number, bool longForm)
{
    const char* longName = nullptr;
    const char* shortName = nullptr;
    switch (number) {
    case 0:
        longName = "unknown", shortName = "???";
        break;
    case 0x0600:
        longName = "Xerox IDP", shortName = "IDP";
        break;
    case 0x0800:
        longName = "Internet Protocol", shortName = "IP";
        break;
    case 0x0805:
        longName = "X.25", shortName = "X25";
        break;
    case 0x0806:
        longName = "Address Resolution Protocol", shortName = "ARP";
        break;
    case 0x0BAD:
    case 0x0BAE:
    case 0x0BAF:
        longName = "Banyan VINES", shortName = "VINES";
        break;
    case 0x6004:
        longName = "DEC LAT", shortName = "LAT";
        break;
    case 0x8035:
        longName = "Reverse ARP", shortName = "RARP";
        break;
    case 0x809B:
        longName = "AppleTalk", shortName = "ATalk";
        break;
    case 0x80F3:
        longName = "AppleTalk ARP", shortName = "ATalkARP";
        break;
    case 0x8137:
    case 0x8138:
        longName = "Novell IPX", shortName = "IPX";
        break;
    case 0x86DD:
        longName = "IP version 6", shortName = "IPv6";
        break;
    case 0x9000:
        longName = "internal loopback", shortName = "loop";
        break;
    case 0xFF18:
        longName = "NetBEUI", shortName = "NB";
        break;
    case 0xFF19:
        longName = "NetBEUI-LLC", shortName = "NBllc";
        break;
    default:
        // 0x6004 has its own case above and never gets here, so it stays LAT, while 0x6003, for
        // example, becomes DEC. The break leaves the switch with both names set.
        if (number >= 0x6000 && number <= 0x6009) {
            longName = "DEC", shortName = "DEC";
            break;
        }
        // The number has at most five digits, so the longest result, NETWORK(65535), fits easily.
        // 0x1234 gives NETWORK(4660) in the long form and 4660 in the short one.
        char text[32];
        std::snprintf(text, sizeof text, longForm ? "NETWORK(%u)" : "%u", static_cast<unsigned>(number));
        return text;
    }
    // Both pointers are set on every path that gets here, because the default branch either sets
    // them or has already returned.
    return longForm ? longName : shortName;
}

// --- IP -----------------------------------------------------------------------

bool NetworkPacket_IP::CanDecode(const GenericPacket& lower)
{
    const std::span<const std::uint8_t> data = lower.GetAvailableData();
    // Has to come first: the reads of byte 0 and of bytes 2 and 3 below rely on it.
    if (data.size() < 20)
        return false;
    // The low four bits count 32-bit words. A first byte of 0x45 gives 20 and 0x4F gives 60; 0x44
    // gives 16, which is refused as shorter than the fixed header.
    const int headerLength = 4 * (data[0] & 0x0F);
    // Options have to be captured too: with a first byte of 0x46 the header is 24 bytes long, and
    // 22 captured bytes are not enough.
    if (headerLength < 20 || static_cast<std::size_t>(headerLength) > data.size())
        return false;
    // A total length beyond the captured bytes (a frame cut at the snap
    // length) does not stop the decoding of the headers that were captured;
    // 0 is what segmentation offload leaves in the field.
    const int totalLength = ReadNet16(data.data() + 2);
    return totalLength == 0 || totalLength >= headerLength;
}

// Checks nothing itself, so CanDecode must have returned true for the same lower decoder, as
// CreateNetworkPacket ensures. The header pointer refers to the lower decoder's bytes and is not a
// copy, so those bytes must outlive this object.
NetworkPacket_IP::NetworkPacket_IP(const GenericPacket& lower) : NetworkPacket(lower, ProtocolNumber::NetworkIp)
{
    const std::uint8_t* h = lower.GetPayloadStart();
    m_Header = h;
    SetHeader(h, 4 * (h[0] & 0x0F));
    // This is the length the datagram claims, not what was captured: a frame claiming 1500 with 96
    // bytes captured keeps 1500 here.
    m_Length = ReadNet16(h + 2);
    // A datagram handed over before the offload split it carries no total
    // length: it is as long as what was captured of it.
    if (m_Length == 0)
        m_Length = lower.GetAvailableDataLength();
    m_SourceValue = LoadValue(h + 12);
    m_DestinationValue = LoadValue(h + 16);
    m_SourceAddressKind = ClassifyIp(m_SourceValue);
    m_DestinationAddressKind = ClassifyIp(m_DestinationValue);
    m_NextProtocol = h[9];
    // GetFragmentOffset reads through m_Header and returns 0 while it is null, so m_Header must be
    // set before this. The mask drops the flag bits: 0x2000 is a first fragment with more to
    // follow and has a next layer, while 0x20B9 has offset 185, in units of 8 bytes, and has none.
    m_HasNextLayer = GetFragmentOffset() == 0;
}

bool NetworkPacket_IP::IsSourceLocal(const OwnAddresses* adapter) const
{
    return IsOwnIp(adapter, m_SourceValue);
}

bool NetworkPacket_IP::IsDestinationLocal(const OwnAddresses* adapter) const
{
    return IsOwnIp(adapter, m_DestinationValue);
}

std::string NetworkPacket_IP::GetSourceAddressText() const
{
    return IpText(m_SourceValue);
}

std::string NetworkPacket_IP::GetDestinationAddressText() const
{
    return IpText(m_DestinationValue);
}

IpAddress NetworkPacket_IP::GetSourceIpAddress() const
{
    return IpAddress(m_SourceValue, true, true);
}

IpAddress NetworkPacket_IP::GetDestinationIpAddress() const
{
    return IpAddress(m_DestinationValue, true, true);
}

// --- ARP ----------------------------------------------------------------------

int NetworkPacket_ARP::HeaderLengthOf(std::uint16_t hardwareType)
{
    // For type 1 the 28 bytes are the 8 fixed ones plus, for sender and target, a 6-byte hardware
    // and a 4-byte protocol address: 8 + 2 * 10. An unlisted type counts the fixed part alone.
    switch (hardwareType) {
    case 1:
        return 28;
    case 16:
    case 19:
    case 21:
        return 12;
    default:
        return 8;
    }
}

bool NetworkPacket_ARP::CanDecode(const GenericPacket& lower)
{
    const std::span<const std::uint8_t> data = lower.GetAvailableData();
    // The hardware type is read from the first two bytes, so the size is tested before it. Type 1
    // then needs 28 captured bytes, while an unlisted type passes with 8.
    if (data.size() < 8)
        return false;
    return static_cast<std::size_t>(HeaderLengthOf(ReadNet16(data.data()))) <= data.size();
}

NetworkPacket_ARP::NetworkPacket_ARP(const GenericPacket& lower) : NetworkPacket(lower, ProtocolNumber::NetworkArp)
{
    const std::uint8_t* h = lower.GetPayloadStart();
    m_Header = h;
    SetHeader(h, HeaderLengthOf(ReadNet16(h)));
    m_Length = lower.GetDataLength();
    // The IPv4 protocol addresses of an Ethernet ARP packet lie at 14 and 24;
    // they are read only when captured.
    m_HasAddresses = lower.GetAvailableDataLength() >= 28;
    // Offset 14 is the 8 fixed bytes plus the sender's 6-byte hardware address. If the bytes were
    // not captured, the value stays 0.
    if (m_HasAddresses)
        m_SourceValue = LoadValue(h + 14);
    // Reads through m_Header, which therefore has to be set above; with a null header it would
    // return 0.
    const std::uint16_t operation = GetOperation();
    if (operation == 3 || operation == 4) {
        // A reverse request or reply goes to the adapter's broadcast address.
        const OwnAddresses* adapter = m_Packet ? m_Packet->GetOwnAddresses() : nullptr;
        // The destination can be known this way even when the packet is too short to hold
        // addresses. Without an adapter it stays 0, and the target address in the packet is not
        // used instead.
        if (adapter != nullptr)
            m_DestinationValue = adapter->GetBroadcastIpv4();
    } else if (m_HasAddresses) {
        m_DestinationValue = LoadValue(h + 24);
    }
    if (m_HasAddresses)
        m_SourceAddressKind = ClassifyIp(m_SourceValue);
    // The second condition covers a short reverse packet whose destination came from the adapter.
    // IsDestinationLocal and GetDestinationAddress use the same condition, so the three must
    // change together.
    if (m_HasAddresses || m_DestinationValue != 0)
        m_DestinationAddressKind = ClassifyIp(m_DestinationValue);
    // A request, operation 1, gives 256 + 1 = 257, and a reply, operation 2, gives 258.
    m_NextProtocol = static_cast<std::uint16_t>(ProtocolNumber::TransportArpBase + operation);
}

bool NetworkPacket_ARP::IsSourceLocal(const OwnAddresses* adapter) const
{
    return m_HasAddresses && IsOwnIp(adapter, m_SourceValue);
}

bool NetworkPacket_ARP::IsDestinationLocal(const OwnAddresses* adapter) const
{
    return (m_HasAddresses || m_DestinationValue != 0) && IsOwnIp(adapter, m_DestinationValue);
}

std::span<const std::uint8_t> NetworkPacket_ARP::GetSourceAddress() const
{
    if (!m_HasAddresses)
        return {};
    // The span refers to the member of this object, not to the packet, so it is valid no longer
    // than the decoder itself. The bytes are in network order because LoadValue left them so.
    return {reinterpret_cast<const std::uint8_t*>(&m_SourceValue), 4};
}

std::span<const std::uint8_t> NetworkPacket_ARP::GetDestinationAddress() const
{
    if (!m_HasAddresses && m_DestinationValue == 0)
        return {};
    return {reinterpret_cast<const std::uint8_t*>(&m_DestinationValue), 4};
}

std::string NetworkPacket_ARP::GetSourceAddressText() const
{
    return IpText(m_SourceValue);
}

std::string NetworkPacket_ARP::GetDestinationAddressText() const
{
    return IpText(m_DestinationValue);
}

IpAddress NetworkPacket_ARP::GetSourceIpAddress() const
{
    return IpAddress(m_SourceValue, true, true);
}

IpAddress NetworkPacket_ARP::GetDestinationIpAddress() const
{
    return IpAddress(m_DestinationValue, true, true);
}

// --- IPX ----------------------------------------------------------------------

bool NetworkPacket_IPX::CanDecode(const GenericPacket& lower)
{
    const std::span<const std::uint8_t> data = lower.GetAvailableData();
    // Covers every header field, up to the source socket at bytes 28 and 29, so the accessors need
    // no size checks of their own.
    if (data.size() < 30)
        return false;
    // The length may reach past the captured bytes: the header was captured.
    return ReadNet16(data.data() + 2) >= 30;
}

NetworkPacket_IPX::NetworkPacket_IPX(const GenericPacket& lower) : NetworkPacket(lower, ProtocolNumber::NetworkIpx)
{
    const std::uint8_t* h = lower.GetPayloadStart();
    m_Header = h;
    SetHeader(h, 30);
    // The length comes from the packet and may be larger than what was captured; code walking the
    // payload must not use it as a bound.
    m_Length = ReadNet16(h + 2);
    // Packet type 17, for example, gives 272 + 17 = 289, while type 64 falls in the separate range
    // and gives 528.
    m_NextProtocol = ProtocolNumber::TransportOfIpxType(h[5]);
}

std::string NetworkPacket_IPX::GetSourceAddressText() const
{
    return GetSourceIpxAddress().GetAddressText();
}

std::string NetworkPacket_IPX::GetDestinationAddressText() const
{
    return GetDestinationIpxAddress().GetAddressText();
}

IpxAddress NetworkPacket_IPX::GetSourceIpxAddress() const
{
    // Reads the header in place, so it needs a decoder built from a packet; in a
    // default-constructed one m_Header is null.
    return IpxAddress(std::span<const std::uint8_t, IpxAddress::Length>(m_Header + 18, IpxAddress::Length), false);
}

IpxAddress NetworkPacket_IPX::GetDestinationIpxAddress() const
{
    return IpxAddress(std::span<const std::uint8_t, IpxAddress::Length>(m_Header + 6, IpxAddress::Length), false);
}

// --- NetBEUI ------------------------------------------------------------------

bool NetworkPacket_NetBEUI::CanDecode(const GenericPacket& lower)
{
    const std::span<const std::uint8_t> data = lower.GetAvailableData();
    if (data.size() < static_cast<std::size_t>(kHeaderWithoutNames))
        return false;
    // This header is little-endian, unlike those of the other protocols here: the bytes 2C 00 mean
    // 44.
    const int headerLength = ReadLe16(data.data());
    // The 14 bytes are already known to be captured, so nothing more is checked. Lengths from 15
    // to 43 are refused below, as they have room for more than the fixed part but not for both
    // names.
    if (headerLength == kHeaderWithoutNames)
        return true;
    // A header with names must hold both of them.
    return headerLength >= kHeaderWithNames && static_cast<std::size_t>(headerLength) <= data.size();
}

int NetworkPacket_NetBEUI::KindOfCommand(std::uint8_t command)
{
    switch (command) {
    case 0x00:
    case 0x01:
    case 0x02:
    case 0x0D:
        return KindNameManagement;
    case 0x08:
    case 0x09:
        return KindDatagram;
    case 0x03:
    case 0x07:
    case 0x0F:
    case 0x13:
        return KindDiagnostic;
    case 0x0A:
    case 0x0E:
    case 0x1F:
        return KindSession;
    default:
        // The range joins the single session commands above: 0x16 is a session command, while
        // 0x1D, outside the range and not listed, is KindOther.
        if (command >= 0x14 && command <= 0x1C)
            return KindSession;
        return KindOther;
    }
}

NetworkPacket_NetBEUI::NetworkPacket_NetBEUI(const GenericPacket& lower)
    : NetworkPacket(lower, ProtocolNumber::NetworkNetBeui)
{
    const std::uint8_t* h = lower.GetPayloadStart();
    m_Header = h;
    SetHeader(h, ReadLe16(h));
    m_Length = lower.GetDataLength();
    // After CanDecode any length other than 14 is at least 44, which is just enough: the names
    // take bytes 12 to 27 and 28 to 43. For a frame without names both pointers stay null, and
    // HasNames and the address getters rely on that.
    if (m_HeaderLength != kHeaderWithoutNames) {
        m_DestinationName = h + 12;
        m_SourceName = h + 28;
    }
    m_Kind = KindOfCommand(h[4]);
    // Command 0x08 is a datagram, kind 2, and so gives 336 + 2 = 338. The layer above is chosen by
    // this group and not by the command itself.
    m_NextProtocol = static_cast<std::uint16_t>(ProtocolNumber::TransportNetBios + m_Kind);
}

std::span<const std::uint8_t> NetworkPacket_NetBEUI::GetSourceAddress() const
{
    if (m_SourceName == nullptr)
        return {};
    // Points straight at the name in the captured bytes, so it must not be used after they are
    // gone.
    return {m_SourceName, kNameLength};
}

std::span<const std::uint8_t> NetworkPacket_NetBEUI::GetDestinationAddress() const
{
    if (m_DestinationName == nullptr)
        return {};
    return {m_DestinationName, kNameLength};
}

NbAddress NetworkPacket_NetBEUI::GetSourceNbAddress() const
{
    // A frame without names yields a default NbAddress, so the text and name getters below can
    // call through without testing for null.
    if (m_SourceName == nullptr)
        return NbAddress();
    return NbAddress(std::span<const std::uint8_t, kNameLength>(m_SourceName, kNameLength));
}

NbAddress NetworkPacket_NetBEUI::GetDestinationNbAddress() const
{
    if (m_DestinationName == nullptr)
        return NbAddress();
    return NbAddress(std::span<const std::uint8_t, kNameLength>(m_DestinationName, kNameLength));
}

std::string NetworkPacket_NetBEUI::GetSourceAddressText() const
{
    return GetSourceNbAddress().GetAddressText();
}

std::string NetworkPacket_NetBEUI::GetDestinationAddressText() const
{
    return GetDestinationNbAddress().GetAddressText();
}

std::string NetworkPacket_NetBEUI::GetSourceName() const
{
    return GetSourceNbAddress().GetName(0);
}

std::string NetworkPacket_NetBEUI::GetDestinationName() const
{
    return GetDestinationNbAddress().GetName(0);
}

// --- LLC control --------------------------------------------------------------

NetworkPacket_NetbeuiCtrl::NetworkPacket_NetbeuiCtrl(const GenericPacket& lower)
    : NetworkPacket(lower, ProtocolNumber::NetworkNetBeuiControl)
{
    // Nothing is read from the payload and no header is set, so this works for a frame of any
    // captured size.
    m_Length = lower.GetDataLength();
}

// --- factory ------------------------------------------------------------------

NetworkPacket* CreateNetworkPacket(const DataLinkPacket& dataLink, DecoderSlot& slot)
{
    // Without a next layer the number is 0, which matches no decoder and ends in the Unknown one,
    // under the name "unknown".
    const std::uint16_t n = dataLink.HasNextLayer() ? dataLink.GetNextProtocol() : 0;
    // When CanDecode refuses, the break leads to the Unknown decoder with n unchanged. An IP frame
    // with 10 captured bytes thus still passes on 0x0800.
    switch (n) {
    case ProtocolNumber::NetworkIp:
        if (NetworkPacket_IP::CanDecode(dataLink))
            return slot.Emplace<NetworkPacket_IP>(dataLink);
        break;
    case ProtocolNumber::NetworkArp:
    // Both numbers share one decoder, which registers itself as NetworkArp; afterwards the
    // operation, 3 or 4, is what tells a reverse packet apart.
    case ProtocolNumber::NetworkRarp:
        if (NetworkPacket_ARP::CanDecode(dataLink))
            return slot.Emplace<NetworkPacket_ARP>(dataLink);
        break;
    case ProtocolNumber::NetworkIpx:
    // The second IPX number is likewise not kept: the decoder reports NetworkIpx for both.
    case ProtocolNumber::NetworkIpx2:
        if (NetworkPacket_IPX::CanDecode(dataLink))
            return slot.Emplace<NetworkPacket_IPX>(dataLink);
        break;
    case ProtocolNumber::NetworkNetBeui:
        if (NetworkPacket_NetBEUI::CanDecode(dataLink))
            return slot.Emplace<NetworkPacket_NetBEUI>(dataLink);
        break;
    // Needs no CanDecode, since its constructor takes just the length from the lower decoder.
    case ProtocolNumber::NetworkNetBeuiControl:
        return slot.Emplace<NetworkPacket_NetbeuiCtrl>(dataLink);
    default:
        break;
    }
    return slot.Emplace<NetworkPacket_Unknown>(dataLink, n);
}
