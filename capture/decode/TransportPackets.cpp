// TransportPackets: the layer-4 decoders, their names, the service-port sets
// and CreateTransportPacket.
#include "capture/decode/TransportPackets.h"

#include <algorithm>

#include <bitset>
#include <cstdio>

#include "capture/decode/NetworkPackets.h"

namespace {

// A network decoder whose data the transport decodes: only these bytes are
// read (the network's data length cut to what was captured).
int Available(const NetworkPacket& network)
{
    return network.GetAvailableDataLength();
}

// Exceptions to IsDefaultServicePort, one bit per port. With 65536 bits each, every 16-bit port is
// a valid index. The sets are keyed by port alone, so a change applies to TCP and UDP alike.
struct ServicePortSets {
    std::bitset<65536> included;
    std::bitset<65536> excluded;
};

// The sets are built on the first call with all bits clear, which means the default rule applies
// unchanged. Every caller shares this one instance for the life of the program.
ServicePortSets& ServicePorts()
{
    static ServicePortSets sets;
    return sets;
}

// One row of kTransportNames. Unlike the session numbers, these need no protocol below them to be
// looked up.
struct NumberName {
    std::uint16_t number;
    const char* longName;
    const char* shortName;
};

// One flat space: values up to 255 are IP protocol numbers, and the larger ones keep the kinds of
// other network protocols apart from them. Short names are not unique ("UDP" is both 17 and 338,
// "unk" both 272 and 336), so a name cannot be turned back into a number.
constexpr NumberName kTransportNames[] = {
    {1, "Internet Control Message Protocol", "ICMP"},
    {2, "Internet Group Management Protocol", "IGMP"},
    {3, "Gateway-to-Gateway Protocol", "GGP"},
    {6, "Transmission Control Protocol", "TCP"},
    {8, "Exterior Gateway Protocol", "EGP"},
    {17, "User Datagram Protocol", "UDP"},
    {41, "IP version 6", "IPv6"},
    {43, "IP version 6 ROUTE", "IPv6ROUTE"},
    {44, "IP version 6 FRAG", "IPv6FRAG"},
    {51, "IP version 6 AUTH", "IPv6AUTH"},
    {83, "VINES", "VINES"},
    {255, "unknown", "???"},
    {257, "request", "req"},
    {258, "reply", "rep"},
    {259, "reverse request", "revreq"},
    {260, "reverse reply", "revrep"},
    {261, "Dynamic Reverse request", "drreq"},
    {262, "Dynamic Reverse reply", "drrep"},
    {263, "Dynamic Reverse error", "drerr"},
    {264, "Inverse request", "invreq"},
    {265, "Inverse reply", "invrep"},
    {266, "negative acknowledgement", "nak"},
    {272, "unknown", "unk"},
    {273, "routing information", "rtinfo"},
    {274, "echo", "echo"},
    {275, "error", "err"},
    {276, "Packet Exchange Protocol", "PEP"},
    {277, "Sequenced Packet eXchange", "SPX"},
    {288, "experimental", "exp"},
    {289, "Netware Core Protocol", "NCP"},
    {292, "NetBIOS", "NB"},
    {336, "unknown", "unk"},
    {337, "Name Management Protocol", "NMP"},
    {338, "User Datagram Protocol", "UDP"},
    {339, "Diagnostic and Monitoring Protocol", "DMP"},
    {340, "Session Management Protocol", "SMP"},
};

} // namespace

// Takes the first matching row. A number without one is printed instead: 7 gives "TRANSPORT(7)" in
// the long form and "7" in the short.
std::string GetTransportProtocolName(std::uint16_t number, bool longForm)
{
    for (const auto& entry : kTransportNames) {
        if (entry.number == number)
            return longForm ? entry.longName : entry.shortName;
    }
    char text[32];
    std::snprintf(text, sizeof text, longForm ? "TRANSPORT(%u)" : "%u", static_cast<unsigned>(number));
    return text;
}

std::string TransportPacket::GetProtocolName(bool longForm) const
{
    return GetTransportProtocolName(m_Protocol, longForm);
}

// --- ICMP -------------------------------------------------------------------------

TransportPacket_ICMP::TransportPacket_ICMP(const NetworkPacket& network)
    : TransportPacket(network, ProtocolNumber::TransportIcmp), m_Header(network.GetPayloadStart())
{
    // The constructor does not check lengths itself; CreateTransportPacket makes this decoder only
    // when HeaderLength bytes are available, which also covers the type byte read below.
    SetHeader(m_Header, HeaderLength);
    m_Length = network.GetDataLength();
    // The first header byte is the ICMP type. Type 8 becomes 0xE008, the number that
    // GetSessionProtocolName calls "Echo" below ICMP.
    m_NextProtocol = static_cast<std::uint16_t>(ProtocolNumber::SessionIcmpBase + m_Header[0]);
}

// --- TCP and UDP --------------------------------------------------------------------

TransportPacket_TCPUDP::TransportPacket_TCPUDP(const NetworkPacket& network, std::uint16_t protocol,
                                               const std::uint8_t* header)
    : TransportPacket(network, protocol),
      m_Header(header),
      m_SourcePort(ReadNet16(header)),
      m_DestinationPort(ReadNet16(header + 2))
{
    // The destination port alone selects the session decoder; the source port plays no part in it.
    m_NextProtocol = m_DestinationPort;
}

IpPort TransportPacket_TCPUDP::GetSourceIpPort() const
{
    return IpPort(m_SourcePort, GetPortProtocol(), false);
}

IpPort TransportPacket_TCPUDP::GetDestinationIpPort() const
{
    return IpPort(m_DestinationPort, GetPortProtocol(), false);
}

// The built-in rule that the two port sets modify. Port 1022 is inside the range, 1023 is not.
bool TransportPacket_TCPUDP::IsDefaultServicePort(std::uint16_t port)
{
    return port <= 1022 || port == 1433 || port == 1755 || port == 7070 || port == 7071;
}

bool TransportPacket_TCPUDP::IsIncludedServicePort(std::uint16_t port)
{
    return ServicePorts().included.test(port);
}

// A set bit only matters for a default port. RemoveServicePort can also set it for another port,
// where IsServicePort does not look at it.
bool TransportPacket_TCPUDP::IsExcludedServicePort(std::uint16_t port)
{
    return ServicePorts().excluded.test(port);
}

// Each port consults just one set: a default port is a service port unless excluded, any other
// port only if included. Port 80 therefore counts until it is removed, and port 8080 only once it
// is added.
bool TransportPacket_TCPUDP::IsServicePort(std::uint16_t port)
{
    if (IsDefaultServicePort(port))
        return !IsExcludedServicePort(port);
    return IsIncludedServicePort(port);
}

// Adding a default port just lifts its exclusion, so the included set never holds default ports.
// RemoveServicePort relies on this.
void TransportPacket_TCPUDP::AddServicePort(std::uint16_t port)
{
    if (IsDefaultServicePort(port))
        ServicePorts().excluded.reset(port);
    else
        ServicePorts().included.set(port);
}

void TransportPacket_TCPUDP::RemoveServicePort(std::uint16_t port)
{
    ServicePortSets& sets = ServicePorts();
    // An included port is never a default one, so clearing its bit is enough. For port 80 the
    // included bit is clear, and the exclusion is set instead, which is what makes IsServicePort
    // return false.
    if (sets.included.test(port))
        sets.included.reset(port);
    else
        sets.excluded.set(port);
}

// Both sets have to be cleared to return to the default rule: one drops the added ports, the other
// brings back the removed ones.
void TransportPacket_TCPUDP::ResetServicePorts()
{
    ServicePorts().included.reset();
    ServicePorts().excluded.reset();
}

bool TransportPacket_TCP::CanDecode(const NetworkPacket& network)
{
    const int available = Available(network);
    // Must come before the read of byte 12 below, which lies inside the minimum header.
    if (available < MinHeaderLength)
        return false;
    // The upper four bits of byte 12 count the header in 32-bit words: 0x50 gives 20 bytes, 0x80
    // gives 32 with options.
    const int headerLength = 4 * (network.GetPayloadStart()[12] >> 4);
    // Refuses a word count too small for the fixed fields as well as options that run past the
    // captured bytes, so the constructor can use the same formula unchecked.
    return headerLength >= MinHeaderLength && headerLength <= available;
}

TransportPacket_TCP::TransportPacket_TCP(const NetworkPacket& network)
    : TransportPacket_TCPUDP(network, ProtocolNumber::TransportTcp, network.GetPayloadStart())
{
    SetHeader(m_Header, 4 * (m_Header[12] >> 4));
    // This is the network's data length, not the available one, so it can be larger than what was
    // captured.
    m_Length = network.GetDataLength();
    // A segment that opens, closes or resets a connection carries no data
    // for a layer above.
    m_HasNextLayer = (GetFlags() & (FlagFin | FlagSyn | FlagRst)) == 0;
}

bool TransportPacket_UDP::CanDecode(const NetworkPacket& network)
{
    const int available = Available(network);
    if (available < HeaderLength)
        return false;
    // The first fragment of a datagram carries the whole datagram's length;
    // the header is decoded and the layer is cut to what the fragment holds.
    const int length = ReadNet16(network.GetPayloadStart() + 4);
    // Only a length field too small for the header itself is refused. One that is larger than the
    // available data passes, and the constructor cuts it.
    return length >= HeaderLength;
}

TransportPacket_UDP::TransportPacket_UDP(const NetworkPacket& network)
    : TransportPacket_TCPUDP(network, ProtocolNumber::TransportUdp, network.GetPayloadStart())
{
    SetHeader(m_Header, HeaderLength);
    // With a length field of 4008 and 1480 bytes available the layer is 1480 bytes long. CanDecode
    // has checked that both values cover the header, so the result does too.
    m_Length = std::min<int>(ReadNet16(m_Header + 4), Available(network));
}

// --- SPX ----------------------------------------------------------------------------

TransportPacket_SPX::TransportPacket_SPX(const NetworkPacket& network)
    : TransportPacket(network, ProtocolNumber::TransportSpx), m_Header(network.GetPayloadStart())
{
    // As with ICMP, the factory has checked that HeaderLength bytes are available.
    SetHeader(m_Header, HeaderLength);
    m_Length = network.GetDataLength();
}

// --- NetBIOS --------------------------------------------------------------------------

TransportPacket_NetBIOS::TransportPacket_NetBIOS(const NetworkPacket& network, std::uint16_t number,
                                                 std::uint8_t command)
    : TransportPacket(network, number), m_Command(command)
{
    // No header: the unit is the network's data, starting where it starts.
    m_Length = network.GetDataLength();
    // The plain kind gets one fixed session number whatever its command is. The other kinds add
    // the command to the base, so each command has its own session number.
    if (m_Protocol == ProtocolNumber::TransportNetBios)
        m_NextProtocol = ProtocolNumber::SessionNetBiosOther;
    else
        m_NextProtocol = static_cast<std::uint16_t>(ProtocolNumber::SessionNetBiosBase + m_Command);
}

// --- factory --------------------------------------------------------------------------

TransportPacket* CreateTransportPacket(const NetworkPacket& network, DecoderSlot& slot)
{
    using namespace ProtocolNumber;
    const bool hasNextLayer = network.HasNextLayer();
    // Without a next layer the number is not asked for; all the branches below then fail and an
    // Unknown decoder is made with TransportNone.
    const std::uint16_t n = hasNextLayer ? network.GetNextProtocol() : TransportNone;
    const std::uint16_t below = network.GetProtocol();

    // The network protocol decides how n is read, so a number is only compared with the transports
    // of its own network.
    if (below == NetworkIp && hasNextLayer) {
        // A case whose header does not fit breaks out to the Unknown decoder at the end and keeps
        // n, so a cut TCP header is still named TCP.
        switch (n) {
        case TransportIcmp:
            if (Available(network) >= TransportPacket_ICMP::HeaderLength)
                return slot.Emplace<TransportPacket_ICMP>(network);
            break;
        case TransportTcp:
            if (TransportPacket_TCP::CanDecode(network))
                return slot.Emplace<TransportPacket_TCP>(network);
            break;
        case TransportUdp:
            if (TransportPacket_UDP::CanDecode(network))
                return slot.Emplace<TransportPacket_UDP>(network);
            break;
        default:
            break;
        }
    } else if ((below == NetworkIpx || below == NetworkIpx2) && hasNextLayer) {
        if (n == TransportSpx && Available(network) >= TransportPacket_SPX::HeaderLength)
            return slot.Emplace<TransportPacket_SPX>(network);
    } else if (below == NetworkNetBeui && hasNextLayer && n >= TransportNetBiosFirst &&
               n <= TransportNetBiosLast) {
        // Only a decoded NetBIOS frame carries a command to read.
        if (const auto* netbeui = dynamic_cast<const NetworkPacket_NetBEUI*>(&network)) {
            const std::uint8_t command = netbeui->GetCommand();
            // n is already limited to the NetBIOS range, and the default takes what the four cases
            // leave, the SMP kind.
            switch (n) {
            case TransportNetBios:
                return slot.Emplace<TransportPacket_NetBIOS>(network, TransportNetBios, command);
            case TransportNetBiosNmp:
                return slot.Emplace<TransportPacket_NetBIOS_NMP>(network, command);
            case TransportNetBiosUdp:
                return slot.Emplace<TransportPacket_NetBIOS_UDP>(network, command);
            case TransportNetBiosDmp:
                return slot.Emplace<TransportPacket_NetBIOS_DMP>(network, command);
            default:
                return slot.Emplace<TransportPacket_NetBIOS_SMP>(network, command);
            }
        }
    }
    // The common end for every combination not decoded above, including a NetBEUI number whose
    // network object is not a NetworkPacket_NetBEUI.
    return slot.Emplace<TransportPacket_Unknown>(network, n);
}
