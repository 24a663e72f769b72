// Data-link decoders: Ethernet encapsulations, the serial-link family, the
// data-link protocol names and the data-link factory.
#include "capture/decode/DataLinkPackets.h"

#include <array>
#include <cstdio>
#include <cstring>

#include "capture/source/Adapter.h"
#include "capture/decode/Packet.h"
#include "foundation/MacAddress.h"
#include "foundation/MacAddressRange.h"

namespace {

// The largest 802.3 length; a larger type/length field is an EtherType.
constexpr std::uint16_t kMax8023Length = 1514;

// The format comes from the name tables below and must consume exactly one unsigned value.
// snprintf cuts the text at 31 characters; the longest result here, the vendor SNAP name with six
// hex digits, takes 24.
std::string FormatNumber(const char* format, unsigned value)
{
    char text[32];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

std::string FormatMac(const std::uint8_t* bytes)
{
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    // Twelve hex digits and five colons make 17 characters, so the text grows without a second
    // allocation.
    text.reserve(17);
    for (int i = 0; i < DataLinkPacket_Ethernet::kMacLength; ++i) {
        if (i != 0)
            text += ':';
        text += kDigits[bytes[i] >> 4];
        text += kDigits[bytes[i] & 0x0F];
    }
    return text;
}

} // namespace

// --- names --------------------------------------------------------------------

std::string DataLinkPacket::GetProtocolName(bool longForm) const
{
    return GetProtocolNameOf(m_Protocol, longForm);
}

// The number is the index into the table, so the rows must stay in the order of the data-link
// protocol numbers, and a new row belongs at the end. Numbers past the table are printed instead:
// 13 gives "DATALINK(13)" in the long form and "13" in the short one.
std::string DataLinkPacket::GetProtocolNameOf(std::uint16_t number, bool longForm)
{
    struct Name {
        const char* m_Long;
        const char* m_Short;
    };
    static constexpr Name kNames[] = {
        {"unknown", "???"},
        {"Ethernet", "ether"},
        {"Token Ting", "token"},
        {"ARCnet", "arc"},
        {"FDDI", "FDDI"},
        {"unknown WAN", "WAN"},
        {"HDLC", "HDLC"},
        {"SDLC", "SDLC"},
        {"LAPB", "LAPB"},
        {"LAPD", "LAPD"},
        {"Frame Relay", "frame"},
        {"Point-to-Point Protocol", "PPP"},
        {"Serial Line IP", "SLIP"},
    };
    if (number < std::size(kNames))
        return longForm ? kNames[number].m_Long : kNames[number].m_Short;
    return FormatNumber(longForm ? "DATALINK(%u)" : "%u", number);
}

// --- Ethernet -----------------------------------------------------------------

int DataLinkPacket_Ethernet::GetRequiredHeaderLength(const std::uint8_t* f, int n)
{
    if (f == nullptr || n < 14)
        return 0;
    if (ReadNet16(f + 12) > kMax8023Length)
        return 14;
    if (n < 17)
        return 0; // the LLC header (or the raw 802.3 check) is not there
    const std::uint8_t dsap = f[14];
    const std::uint8_t ssap = f[15];
    // Raw 802.3 carries IPX without an LLC header: its checksum field of FF FF comes first, then
    // the high byte of its length, so at most 2 there means a packet under 768 bytes. This test
    // has to precede the SAP comparison, which would take the equal FF bytes for LLC.
    if (dsap == 0xFF && ssap == 0xFF && f[16] <= 2)
        return 14;
    // The lowest bit of a SAP is a flag (group or response), not part of its number, so F0 and F1
    // count as the same SAP.
    if ((dsap & 0xFE) != (ssap & 0xFE))
        return 17;
    switch (dsap & 0xFE) {
    case 0xAA:
        return 22;
    // NetBIOS frames have a one-byte control field when unnumbered (low bits 11) and a two-byte
    // one otherwise, hence 17 or 18.
    case 0xF0:
        return (f[16] & 3) == 3 ? 17 : 18;
    default:
        return 17;
    }
}

// Decodes the header once and keeps the results in members. A header length of 0 is the mark of
// failure: the address getters and the local tests check it before using the address arrays, and
// CreateDataLinkPacket checks it to fall back to an Unknown decoder. Each early return must
// therefore leave it at 0.
DataLinkPacket_Ethernet::DataLinkPacket_Ethernet(Packet& packet, std::uint16_t protocol, int frameCheckLength,
                                                 int lineOverhead)
    : DataLinkPacket(packet, protocol, frameCheckLength, lineOverhead)
{
    const std::uint8_t* f = packet.GetData();
    const int n = packet.GetLength();
    m_MaxLength = 1514;
    // One pass over the type/length field and the LLC header gives the frame
    // kind and the header length together (the header length is what
    // GetRequiredHeaderLength gives for the frame).
    if (f == nullptr || n < 14) {
        SetHeader(f, 0); // not decodable: made only by mistake; keep everything empty
        return;
    }
    int headerLength = 14;
    if (ReadNet16(f + 12) > kMax8023Length) {
        m_FrameKind = FrameEthernetII;
    } else {
        if (n < 17) {
            SetHeader(f, 0);
            return;
        }
        const std::uint8_t dsap = f[14];
        const std::uint8_t ssap = f[15];
        if (dsap == 0xFF && ssap == 0xFF && f[16] <= 2) {
            m_FrameKind = FrameRaw8023;
        } else {
            headerLength = 17;
            m_FrameKind = FrameLlc;
            if ((dsap & 0xFE) != (ssap & 0xFE)) {
                m_FrameKind = FrameUnassigned;
            } else if ((dsap & 0xFE) == 0xAA) {
                headerLength = 22;
                m_FrameKind = FrameVendorSnap; // plain SNAP by its OUI, read below once known captured
            } else if ((dsap & 0xFE) == 0xF0) {
                // The low two bits of the LLC control byte tell the format: 1 is supervisory, 3 is
                // unnumbered, and a clear lowest bit (0 or 2) is information. The first and last
                // of these have sequence numbers in a second control byte, which makes the header
                // 18 bytes long.
                const std::uint8_t control = f[16];
                switch (control & 3) {
                case 1: // supervisory
                    m_FrameKind = FrameLlcS;
                    headerLength = 18;
                    break;
                case 0:
                case 2: // information
                    headerLength = 18;
                    break;
                default: // unnumbered: any but UI is LLC control
                    // The mask drops the two format bits and the poll/final bit 0x10, so UI passes
                    // as 0x03 or 0x13. A 0x7F leaves 0x6C and becomes FrameLlcU. The difference
                    // decides the next layer: a UI frame stays FrameLlc and is mapped by its SAP,
                    // while FrameLlcU goes to the NetBEUI control protocol.
                    if ((control & 0xEC) != 0)
                        m_FrameKind = FrameLlcU;
                    break;
                }
            }
            // Only 17 bytes are known to be there so far. A SNAP frame cut at 20 bytes needs 22
            // and is given up here, before its OUI and protocol fields are read.
            if (headerLength > n) {
                m_FrameKind = FrameUnassigned;
                SetHeader(f, 0);
                return;
            }
            // This pointer and m_SnapHeader point into the packet's data, so they hold only as
            // long as that data does; the two addresses are copied instead.
            m_LlcHeader = f + 14;
            if (headerLength == 22) {
                m_SnapHeader = f + 17;
                if (f[17] == 0 && f[18] == 0 && f[19] == 0)
                    m_FrameKind = FrameSnap;
            }
        }
    }
    m_Length = n;
    SetHeader(f, headerLength);
    std::memcpy(m_Source, f + 6, kMacLength);
    std::memcpy(m_Destination, f, kMacLength);
    // Most frames run between two individual (group bit clear) addresses,
    // which no broadcast or multicast range holds: both are ordinary.
    static const bool individualIsOrdinary = !MacRangesHoldIndividualAddresses();
    // Or-ing the first bytes tests both group bits at once: 0x00 and 0x01 give 0x01, and both
    // addresses are then classified in full. The static is worked out once, by the first frame to
    // get here, and kept from then on.
    if (individualIsOrdinary && ((m_Source[0] | m_Destination[0]) & 0x01) == 0) {
        m_SourceAddressKind = m_DestinationAddressKind = MacAddress::KindOrdinary;
    } else {
        m_SourceAddressKind = ClassifyMac(m_Source);
        m_DestinationAddressKind = ClassifyMac(m_Destination);
    }
    // Must follow the settling of the frame kind and both header pointers, as the kind selects
    // which pointer is read. A null LLC or SNAP pointer is fine for the kinds that don't use it.
    m_NextProtocol = NextProtocolOf(m_FrameKind, f, m_LlcHeader, m_SnapHeader);
}

// Translates an LLC SAP to the protocol number of the layer above; 0 means no known protocol,
// which lets NextProtocolOf try the other SAP.
std::uint16_t DataLinkPacket_Ethernet::MapSap(std::uint8_t sap)
{
    switch (sap) {
    case 0x06:
        return ProtocolNumber::NetworkIp;
    case 0x98:
        return ProtocolNumber::NetworkArp;
    case 0xE0:
        return ProtocolNumber::NetworkIpx;
    case 0xF0:
        return ProtocolNumber::NetworkNetBeui;
    default:
        return 0;
    }
}

std::uint16_t DataLinkPacket_Ethernet::NextProtocolOf(int frameKind, const std::uint8_t* frame,
                                                     const std::uint8_t* llc, const std::uint8_t* snap)
{
    switch (frameKind) {
    case FrameRaw8023:
        return ProtocolNumber::NetworkIpx;
    case FrameEthernetII:
        return ReadNet16(frame + 12);
    case FrameLlc: {
        const std::uint8_t dsap = llc[0];
        const std::uint8_t ssap = llc[1];
        std::uint16_t next = MapSap(dsap);
        // The constructor gives FrameLlc only to SAPs that agree apart from the lowest bit, so
        // this helps when that bit is set in the destination: F1 has no mapping, but a source of
        // F0 still gives NetBEUI.
        if (next == 0 && ssap != dsap)
            next = MapSap(ssap);
        return next;
    }
    case FrameLlcI:
    case FrameLlcS:
    case FrameLlcU:
        return ProtocolNumber::NetworkNetBeuiControl;
    case FrameSnap:
    case FrameVendorSnap:
        // The two-byte protocol follows the three-byte OUI. It is read as the next protocol for a
        // vendor's OUI as well as for the zero one.
        return ReadNet16(snap + 3);
    default:
        return 0;
    }
}

int DataLinkPacket_Ethernet::ClassifyMac(const std::uint8_t* bytes)
{
    return ClassifyMacBytes(bytes);
}

// False for a null adapter and for an undecoded frame, whose m_Source was never filled from the
// packet.
bool DataLinkPacket_Ethernet::IsSourceLocal(const OwnAddresses* adapter) const
{
    return m_HeaderLength != 0 && adapter != nullptr && adapter->IsOwnMac(m_Source);
}

bool DataLinkPacket_Ethernet::IsDestinationLocal(const OwnAddresses* adapter) const
{
    return m_HeaderLength != 0 && adapter != nullptr && adapter->IsOwnMac(m_Destination);
}

std::span<const std::uint8_t> DataLinkPacket_Ethernet::GetSourceAddressBytes() const
{
    if (m_HeaderLength == 0)
        return {};
    return {m_Source, kMacLength};
}

std::span<const std::uint8_t> DataLinkPacket_Ethernet::GetDestinationAddressBytes() const
{
    if (m_HeaderLength == 0)
        return {};
    return {m_Destination, kMacLength};
}

// An undecoded frame has no address to format, so the base class supplies the text.
std::string DataLinkPacket_Ethernet::GetSourceText() const
{
    return m_HeaderLength != 0 ? FormatMac(m_Source) : DataLinkPacket::GetSourceText();
}

std::string DataLinkPacket_Ethernet::GetDestinationText() const
{
    return m_HeaderLength != 0 ? FormatMac(m_Destination) : DataLinkPacket::GetDestinationText();
}

MacAddress DataLinkPacket_Ethernet::GetSourceMacAddress() const
{
    return m_HeaderLength != 0 ? MacAddress(m_Source, true) : MacAddress();
}

MacAddress DataLinkPacket_Ethernet::GetDestinationMacAddress() const
{
    return m_HeaderLength != 0 ? MacAddress(m_Destination, true) : MacAddress();
}

// Joins the three OUI bytes with the first one highest: 00 00 0C gives 0x00000C. A result of 0
// doesn't tell a plain SNAP frame from one without a SNAP header; the frame kind does.
std::uint32_t DataLinkPacket_Ethernet::GetOui() const
{
    if (m_SnapHeader == nullptr)
        return 0;
    return (std::uint32_t{m_SnapHeader[0]} << 16) | (std::uint32_t{m_SnapHeader[1]} << 8) | m_SnapHeader[2];
}

std::string DataLinkPacket_Ethernet::GetFrameKindName(bool longForm) const
{
    return GetFrameKindNameOf(m_FrameKind, longForm, GetOui());
}

// The kind is the index into the table, so the rows must follow the order of the frame kinds.
// Values outside it, negative ones included, are named as unassigned.
std::string DataLinkPacket_Ethernet::GetFrameKindNameOf(int kind, bool longForm, std::uint32_t oui)
{
    struct Name {
        const char* m_Long;
        const char* m_Short;
    };
    static constexpr Name kNames[] = {
        {"unassigned", "unassigned"},
        {"Ethernet (raw 802.3)", "raw"},
        {"Ethernet-II", "ether2"},
        {"Ethernet 802.2 LLC", "llc"},
        {"Ethernet 802.2 LLC I-Frame", "llc-i"},
        {"Ethernet 802.2 LLC S-Frame", "llc-s"},
        {"Ethernet 802.2 LLC U-Frame", "llc-u"},
        {"Ethernet 802.2 LLC SNAP", "snap"},
        {"Ethernet SNAP (0x%06x)", "vsnap"},
    };
    if (kind < 0 || kind >= static_cast<int>(std::size(kNames)))
        kind = FrameUnassigned;
    // The long vendor SNAP name is a format, not finished text, and must go through FormatNumber.
    // The mask holds the number to six digits, whatever the caller passes.
    if (kind == FrameVendorSnap && longForm)
        return FormatNumber(kNames[kind].m_Long, oui & 0xFFFFFF);
    return longForm ? kNames[kind].m_Long : kNames[kind].m_Short;
}

// --- serial links -------------------------------------------------------------

void DataLinkPacket_Wan::SetTexts(std::string first, std::string second)
{
    m_Text1 = std::make_unique<std::string>(std::move(first));
    m_Text2 = std::make_unique<std::string>(std::move(second));
}

DataLinkPacket_HDLC::DataLinkPacket_HDLC(Packet& packet, std::uint16_t protocol) : DataLinkPacket_Wan(packet, protocol)
{
    m_MaxLength = 1514;
}

DataLinkPacket_PPP::DataLinkPacket_PPP(Packet& packet) : DataLinkPacket_HDLC(packet, ProtocolNumber::DataLinkPpp)
{
    const std::uint8_t* f = packet.GetData();
    const int n = packet.GetLength();
    // Replaces the 1514 that the HDLC base constructor has just set.
    m_MaxLength = 1508;
    // The two-byte protocol field starts at offset 3, so 5 bytes are the least that can be
    // decoded.
    if (f == nullptr || n < 5) {
        m_HasNextLayer = false; // no protocol field captured
        return;
    }
    m_Length = n;
    SetHeader(f, 5);
    m_NextProtocol = MapPppProtocol(ReadNet16(f + 3));
}

// Turns PPP protocol numbers into the EtherType numbers that the Ethernet decoder also puts in
// m_NextProtocol: 0x0021 (IP) becomes 0x0800. The listed numbers without such a translation, such
// as 0xC021, pass unchanged, and an unlisted one gives 0.
std::uint16_t DataLinkPacket_PPP::MapPppProtocol(std::uint16_t p)
{
    switch (p) {
    case 0x0021:
        return 0x0800;
    case 0x0027:
        return 0x6004;
    case 0x0029:
        return 0x809B;
    case 0x002B:
        return 0x8137;
    case 0x0035:
        return 0x0BAD;
    case 0x003F:
        return 0xFF18;
    case 0x004F:
        return 0x86DD;
    case 0x0001:
    case 0x0023:
    case 0x0025:
    case 0x002D:
    case 0x002F:
    case 0x0031:
    case 0x0033:
    case 0x0039:
    case 0x003B:
    case 0x003D:
    case 0x0041:
    case 0x0043:
    case 0x0045:
    case 0x0047:
    case 0x0049:
    case 0x004B:
    case 0x004D:
    case 0x006F:
    case 0x00FB:
    case 0x00FD:
    case 0xC021:
    case 0xC023:
    case 0xC025:
    case 0xC027:
    case 0xC029:
    case 0xC081:
    case 0xC223:
    case 0xC26F:
    case 0xC281:
    case 0xC481:
        return p;
    default:
        return 0;
    }
}

// --- factory --------------------------------------------------------------------

DataLinkPacket* CreateDataLinkPacket(Packet& packet, DecoderSlot& slot)
{
    const std::int32_t medium = packet.GetMedium();
    switch (medium) {
    case Adapter::Medium802_3:
    case Adapter::MediumDix:
    case Adapter::MediumIrda:
    case Adapter::MediumPpp: {
        // The decoder reads the header once; a frame too short for it
        // leaves the header empty and is replaced by Unknown. On Ethernet
        // the Unknown keeps the frame check and line overhead: the frame
        // had them on the wire, however little of it was captured.
        DataLinkPacket_Ethernet* ethernet = nullptr;
        if (medium == Adapter::MediumIrda)
            ethernet = slot.Emplace<DataLinkPacket_NdisIrda>(packet);
        else if (medium == Adapter::MediumPpp)
            ethernet = slot.Emplace<DataLinkPacket_NdisPPP>(packet);
        else
            ethernet = slot.Emplace<DataLinkPacket_Ethernet>(packet);
        if (ethernet->GetHeaderLength() != 0)
            return ethernet;
        if (medium == Adapter::MediumIrda || medium == Adapter::MediumPpp)
            return slot.Emplace<DataLinkPacket_Unknown>(packet, ProtocolNumber::DataLinkUnknown);
        // Both values are read out before the next Emplace, because that puts the Unknown decoder
        // in the place of the one ethernet points to.
        const int frameCheckLength = ethernet->GetFrameCheckLength();
        const int lineOverhead = ethernet->GetLineOverhead();
        return slot.Emplace<DataLinkPacket_Unknown>(packet, ProtocolNumber::DataLinkUnknown, frameCheckLength,
                                                    lineOverhead);
    }
    case Adapter::MediumWan:
        return slot.Emplace<DataLinkPacket_Wan>(packet);
    case Adapter::Medium802_5:
        // No decoder reads token ring frames; the frame keeps its link's
        // name rather than the medium code, which is Ethernet's number.
        return slot.Emplace<DataLinkPacket_Unknown>(packet, ProtocolNumber::DataLinkTokenRing);
    default:
        // The medium code itself serves as the protocol number, cut to 16 bits: -1 would become
        // 65535.
        return slot.Emplace<DataLinkPacket_Unknown>(packet, static_cast<std::uint16_t>(medium));
    }
}
