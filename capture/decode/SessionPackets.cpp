// SessionPackets: the DNS session decoder, the names of the three upper
// layers, and CreateSessionPacket (CreatePresentationPacket and
// CreateApplicationPacket, which only ever make Unknown decoders, are inline
// in GenericPacket.h).
#include "capture/decode/SessionPackets.h"

#include <cstddef>
#include <cstdio>

namespace {

// One row of a name table. The number has no meaning by itself: each table belongs to one number
// space, and GetSessionProtocolName picks the table from the transport below before it looks the
// number up.
struct NumberName {
    std::uint16_t number;
    const char* longName;
    const char* shortName;
};

// Ports (below TCP or UDP, or below an unknown transport).
constexpr NumberName kPortNames[] = {
    {5, "Remote Job Entry", "RJE"},
    {7, "Echo", "ECHO"},
    {9, "Discard", "DISCARD"},
    {11, "System Status", "SYSTAT"},
    {13, "Time Of Day", "DAYTIME"},
    {17, "Quote-of-the-Day", "QOTD"},
    {19, "Character Generator", "CHARGEN"},
    {20, "File Transfer Protocol (data)", "FTPdata"},
    {21, "File Transfer Protocol (control)", "FTP"},
    {23, "Telnet", "TELNET"},
    {25, "Simple Mail Transfer Protocol", "SMTP"},
    {37, "Time", "TIME"},
    {43, "Whois", "WHOIS"},
    {53, "Domain Name Service", "DNS"},
    {67, "Bootstrap Server", "BOOTPS"},
    {68, "Bootstrap Client", "BOOTPC"},
    {69, "Trivial File Transfer Protocol", "TFTP"},
    {70, "Gopher", "GOPHER"},
    {79, "Finger", "FINGER"},
    {80, "Hypertext Transfer Protocol", "HTTP"},
    {109, "Post Office Protocol v2", "POP2"},
    {110, "Post Office Protocol v3", "POP3"},
    {111, "Sun Remote Procedure Call", "SunRPC"},
    {119, "Network News Transfer Protocol", "NNTP"},
    {123, "Network Time Protocol", "NTP"},
    {137, "NetBIOS Name Service", "NBns"},
    {138, "NetBIOS Datagram Service", "NBdgm"},
    {139, "NetBIOS Session Service", "NBssn"},
    {143, "Internet Mail Access Protocol version 2", "IMAPv2"},
    {161, "Simple Network Management Protocol", "SNMP"},
    {162, "Simple Network Management Protocol (trap)", "SNMPtrap"},
    {179, "Border Gateway Protocol", "BGP"},
    {194, "Internet Relay Chat", "IRC"},
    {201, "AppleTalk Routing Maintenance", "AT-RTMP"},
    {202, "AppleTalk Name Binding", "AT-NBP"},
    {204, "AppleTalk Echo", "AT-ECHO"},
    {206, "AppleTalk Zone Information", "AT-ZIS"},
    {213, "Novell IPX", "IPX"},
    {220, "Interactive Mail Access Protocol v3", "IMAPv3"},
    {515, "Printer (Unix)", "PRINTER"},
    {517, "Talk", "TALK"},
    {518, "New Talk", "NTALK"},
    {525, "Time Daemon", "TIMED"},
    {533, "Emergency Broadcast", "WALL"},
};

// Ports 512 to 514 mean different services over TCP and over UDP.
constexpr NumberName kTcpPortNames[] = {
    {512, "Remote Execution (Unix)", "REXEC"},
    {513, "Remote Login (Unix)", "RLOGIN"},
    {514, "Remote Command (Unix)", "RCMD"},
};
// GetSessionProtocolName dereferences the result of Find for 512 to 514 without a null test, so
// this table and the TCP one must each keep a row for all three ports.
constexpr NumberName kUdpPortNames[] = {
    {512, "Mail Notification (Unix)", "BIFF"},
    {513, "Who Is On (Unix)", "WHO"},
    {514, "System Log (Unix)", "SYSLOG"},
};

// 0xE000 + ICMP type (below ICMP).
constexpr NumberName kIcmpNames[] = {
    {0xE000, "Echo Reply", "reply"},
    {0xE003, "Destination Unreachable", "unreach"},
    {0xE004, "Source Quench", "quench"},
    {0xE005, "Redirect", "redir"},
    {0xE006, "Alternate Host Address", "alt"},
    {0xE008, "Echo", "echo"},
    {0xE009, "Router Advertisement", "rtradv"},
    {0xE00A, "Router Selection", "rtrsel"},
    {0xE00B, "Time Exceeded", "timeout"},
    {0xE00C, "Parameter Problem", "pprob"},
    {0xE00D, "Timestamp", "time"},
    {0xE00E, "Timestamp Reply", "timerep"},
    {0xE00F, "Information Request", "infreq"},
    {0xE010, "Information Reply", "infrep"},
    {0xE011, "Address Mask Request", "maskreq"},
    {0xE012, "Address Mask Reply", "maskrep"},
    {0xE01E, "Traceroute", "tracert"},
    {0xE01F, "Datagram Conversion Error", "dgconverr"},
    {0xE020, "Mobile Host Redirect", "mobred"},
    {0xE021, "IPv6 Where-Are-You", "where-are-you"},
    {0xE022, "IPv6 I-Am-Here", "i-am-here"},
    {0xE023, "Mobile Registration Request", "mobreq"},
    {0xE024, "Mobile Registration Reply", "mobrep"},
};

// Scans the rows in order and returns the first match, or nullptr when the number has no row. The
// tables are constants with static lifetime, so the returned pointer stays valid. N is deduced
// from the array, so rows can be added without touching a count.
template <std::size_t N>
const NumberName* Find(const NumberName (&table)[N], std::uint16_t number)
{
    for (const auto& entry : table) {
        if (entry.number == number)
            return &entry;
    }
    return nullptr;
}

// The fallback for numbers without a name. The long format must hold exactly one %u, since one
// unsigned value is passed; the short form ignores it and prints the bare number. The longest
// result in use, "PRESENTATION(65535)", takes 20 bytes with its terminator and fits the buffer.
std::string Numbered(const char* longFormat, std::uint16_t number, bool longForm)
{
    char text[40];
    std::snprintf(text, sizeof text, longForm ? longFormat : "%u", static_cast<unsigned>(number));
    return text;
}

std::string NameOf(const NumberName& entry, bool longForm)
{
    return longForm ? entry.longName : entry.shortName;
}

bool IsNetBiosKind(std::uint16_t transport)
{
    return transport >= ProtocolNumber::TransportNetBiosFirst && transport <= ProtocolNumber::TransportNetBiosLast;
}

} // namespace

std::string GetSessionProtocolName(std::uint16_t number, std::uint16_t transport, bool longForm)
{
    using namespace ProtocolNumber;
    // Tested before the number spaces, so the unknown number reads the same below every transport.
    if (number == SessionUnknown)
        return longForm ? "unknown" : "???";

    // Transport 0 opens all the spaces at once: the ICMP, NetBIOS and port branches below are then
    // tried in that order. The ICMP rows start at 0xE000 and the port rows end at 533, so the
    // order cannot turn a port name into an ICMP name.
    const bool known = transport != 0;
    const bool icmp = transport == TransportIcmp;
    const bool netbios = IsNetBiosKind(transport);

    // Number 0xE008 gives "Echo" here below ICMP or an unknown transport. Below TCP this branch
    // and the NetBIOS one are skipped, no port row matches, and the result is "SESSION(57352)".
    if (icmp || !known) {
        if (const NumberName* entry = Find(kIcmpNames, number))
            return NameOf(*entry, longForm);
    }
    // Only this one NetBIOS number has a name; other commands drop through to the numbered form at
    // the end.
    if (netbios || !known) {
        if (number == SessionNetBiosOther)
            return longForm ? "NetBIOS" : "NB";
    }
    // Holds for TCP, UDP and an unknown transport, but also for any other transport that is
    // neither ICMP nor a NetBIOS kind, whose numbers are then read as ports.
    if (!icmp && !netbios) {
        // These three ports must be settled before kPortNames, which has no rows for them. With
        // neither TCP nor UDP below, the service cannot be told, and the name stays empty instead
        // of becoming "SESSION(512)".
        if (number >= 512 && number <= 514) {
            if (transport == TransportTcp)
                return NameOf(*Find(kTcpPortNames, number), longForm);
            if (transport == TransportUdp)
                return NameOf(*Find(kUdpPortNames, number), longForm);
            return std::string();
        }
        if (const NumberName* entry = Find(kPortNames, number))
            return NameOf(*entry, longForm);
    }
    return Numbered("SESSION(%u)", number, longForm);
}

std::string GetPresentationProtocolName(std::uint16_t number, bool longForm)
{
    if (number == 0)
        return longForm ? "unknown" : "???";
    if (number == 1)
        return longForm ? "Network File System" : "NFS";
    return Numbered("PRESENTATION(%u)", number, longForm);
}

std::string GetApplicationProtocolName(std::uint16_t number, bool longForm)
{
    if (number == 0)
        return longForm ? "unknown" : "???";
    return Numbered("APPLICATION(%u)", number, longForm);
}

std::string SessionPacket::GetProtocolName(bool longForm) const
{
    // m_ProtocolBelow selects the number space, so the same m_Protocol can give two names: 514 is
    // "RCMD" below TCP and "SYSLOG" below UDP.
    return GetSessionProtocolName(m_Protocol, m_ProtocolBelow, longForm);
}

std::string PresentationPacket::GetProtocolName(bool longForm) const
{
    return GetPresentationProtocolName(m_Protocol, longForm);
}

std::string ApplicationPacket::GetProtocolName(bool longForm) const
{
    return GetApplicationProtocolName(m_Protocol, longForm);
}

// --- DNS ------------------------------------------------------------------------------

namespace {

// Used by both CanDecode and the constructor, so the length that is checked and the offset that is
// read stay in step. Any transport other than TCP gets 0; CanDecode has already turned away those
// that are not UDP.
int DnsPrefixOf(const TransportPacket& transport)
{
    return transport.GetProtocol() == ProtocolNumber::TransportTcp ? SessionPacket_DNS::TcpLengthPrefix : 0;
}

} // namespace

bool SessionPacket_DNS::CanDecode(const TransportPacket& transport)
{
    const std::uint16_t protocol = transport.GetProtocol();
    // The number alone does not prove a decoded header: CreateTransportPacket also hands 6 or 17
    // to its Unknown decoder when the TCP or UDP header does not fit. Such generic transports are
    // refused here.
    if (transport.IsGeneric() ||
        (protocol != ProtocolNumber::TransportTcp && protocol != ProtocolNumber::TransportUdp))
        return false;
    // Compares with the available length, so 14 bytes are needed over TCP and 12 over UDP.
    return transport.GetAvailableDataLength() >= DnsPrefixOf(transport) + DnsHeaderLength;
}

SessionPacket_DNS::SessionPacket_DNS(const TransportPacket& transport)
    : SessionPacket(transport, ProtocolNumber::SessionDns)
{
    const int prefix = DnsPrefixOf(transport);
    // m_Header skips the TCP length prefix so that the field getters use the same offsets over
    // both transports, while the layer's own header below starts at the prefix.
    m_Header = transport.GetPayloadStart() + prefix;
    SetHeader(transport.GetPayloadStart(), prefix + DnsHeaderLength);
    m_Length = transport.GetDataLength();
    // GetOpcode reads through m_Header, so this must follow its assignment. A third header byte of
    // 0x28 gives operation code 5 and next protocol 261.
    m_NextProtocol = static_cast<std::uint16_t>(ProtocolNumber::PresentationDnsBase + GetOpcode());
}

// --- factories -------------------------------------------------------------------------

SessionPacket* CreateSessionPacket(const TransportPacket& transport, DecoderSlot& slot)
{
    // A TCP segment with FIN, SYN or RST has no next layer and yields 0 here. Otherwise the number
    // is the destination port: a message to port 53 can become DNS, while one from port 53 to port
    // 1040 goes to the Unknown decoder as 1040.
    const std::uint16_t n = transport.HasNextLayer() ? transport.GetNextProtocol() : 0;
    if (n == ProtocolNumber::SessionDns && SessionPacket_DNS::CanDecode(transport))
        return slot.Emplace<SessionPacket_DNS>(transport);
    // Also reached by port 53 when the DNS header does not fit; the number 53 is still passed on.
    return slot.Emplace<SessionPacket_Unknown>(transport, n);
}
