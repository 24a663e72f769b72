// FrameGenerator: builds each frame from its headers up (Ethernet II, raw
// 802.3, 802.2 LLC, SNAP; IPv4 with TCP, UDP, DNS, ICMP and fragments; ARP;
// IPX with SPX; NetBIOS over LLC) with a small deterministic generator, so a
// seed names one exact file; also the fixed host-learning capture and the
// new-flow captures (fresh flows, a fan-out scan, a flood of new stations).
#include "tools/pcapgen/FrameGenerator.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

namespace pcapgen {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Mac = std::array<std::uint8_t, 6>;

constexpr Mac kBroadcastMac = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
// NetBIOS functional address and the bridge group address.
constexpr Mac kNetbiosMac = {0x03, 0x00, 0x00, 0x00, 0x00, 0x01};
constexpr Mac kBridgeMac = {0x01, 0x80, 0xC2, 0x00, 0x00, 0x00};
constexpr Mac kVendorMac = {0x01, 0x00, 0x0C, 0xCC, 0xCC, 0xCC};
// Ethernet's 64-byte minimum less the 4-byte frame check sequence, which the frames built here do
// not carry.
constexpr std::size_t kMinimumFrame = 60;

// splitmix64: small, fast and the same on every platform (the standard
// distributions are not).
class Random {
public:
    // Any seed works, zero included: the first step moves the state before it is used.
    explicit Random(std::uint64_t seed) : m_State(seed) {}
    // Advances the state by one step and returns a scrambled copy. Every random choice made here
    // goes through this, so adding, removing or reordering a call changes everything drawn after
    // it.
    std::uint64_t Next()
    {
        // The increment is odd, so the state walks through all 2^64 values before it repeats. The
        // shifts and multiplications below only mix the returned value and leave the state alone.
        std::uint64_t z = (m_State += 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }
    // Uniform in [low, high].
    std::uint32_t Range(std::uint32_t low, std::uint32_t high)
    {
        // The span is computed in 64 bits because 0 to 0xFFFFFFFF has 2^32 values, which would
        // wrap to zero in 32 bits and divide by zero. Needs low <= high. Range(1025, 65000) is
        // 1025 plus a remainder modulo 63976.
        return low + static_cast<std::uint32_t>(Next() % (std::uint64_t(high) - low + 1));
    }
    // With 0 this is false for every draw and with 100 or more it is true, yet a draw is used up
    // in each case.
    bool Percent(std::uint32_t percent) { return Range(0, 99) < percent; }

private:
    std::uint64_t m_State;
};

// Keeps only the low eight bits, and the wider writers depend on that: Put16 of 0x1234 passes
// 0x12, then the whole 0x1234, of which 0x34 is stored.
void Put8(Bytes& b, std::uint32_t v) { b.push_back(static_cast<std::uint8_t>(v)); }
void Put16(Bytes& b, std::uint32_t v)
{
    Put8(b, v >> 8);
    Put8(b, v);
}
// Low byte first, for the NetBIOS headers; the other protocols here use the big-endian writers.
void Put16Le(Bytes& b, std::uint32_t v)
{
    Put8(b, v);
    Put8(b, v >> 8);
}
void Put32(Bytes& b, std::uint32_t v)
{
    Put16(b, v >> 16);
    Put16(b, v);
}
void PutBytes(Bytes& b, const std::uint8_t* p, std::size_t n) { b.insert(b.end(), p, p + n); }
void PutBytes(Bytes& b, const Bytes& p) { b.insert(b.end(), p.begin(), p.end()); }
void PutMac(Bytes& b, const Mac& m) { PutBytes(b, m.data(), m.size()); }
// Overwrites two bytes already in the buffer, big-endian, so at + 1 must lie inside it. It fills
// in checksums once the bytes they cover have been written.
void Set16(Bytes& b, std::size_t at, std::uint32_t v)
{
    b[at] = static_cast<std::uint8_t>(v >> 8);
    b[at + 1] = static_cast<std::uint8_t>(v);
}

// One's complement sum of big-endian 16-bit words, inverted. The checksum field itself must hold
// zero when this runs, or its old value would be counted in. The two bytes 45 00 alone give
// 0xBAFF.
std::uint16_t InternetChecksum(const std::uint8_t* p, std::size_t n)
{
    std::uint32_t sum = 0;
    for (std::size_t i = 0; i + 1 < n; i += 2)
        sum += (std::uint32_t(p[i]) << 8) | p[i + 1];
    // A last odd byte counts as the high half of a word whose low half is zero.
    if (n & 1)
        sum += std::uint32_t(p[n - 1]) << 8;
    // Carries are added back in until none is left, since one pass can produce another: 0x2FFFF
    // becomes 0x10001 and then 2.
    while (sum >> 16)
        sum = (sum & 0xFFFF) + (sum >> 16);
    return static_cast<std::uint16_t>(~sum);
}

// A frame before padding; the generator remembers where its headers and
// payload end so that a cut never falls into the padding only.
struct Built {
    Bytes m_Bytes;
    // Length before zero padding. Emit in Generator uses it as the upper limit for a cut.
    std::size_t m_Unpadded = 0;
};

// Final step of both Ethernet builders. An ARP frame has 14 + 28 = 42 bytes: it leaves here with
// 60 bytes and m_Unpadded still 42.
Built Pad(Bytes frame)
{
    Built built;
    // Must be read before the resize below, which would hide where the content ends.
    built.m_Unpadded = frame.size();
    if (frame.size() < kMinimumFrame)
        frame.resize(kMinimumFrame, 0);
    built.m_Bytes = std::move(frame);
    return built;
}

Built EthernetII(const Mac& dst, const Mac& src, std::uint32_t type, const Bytes& payload)
{
    Bytes f;
    PutMac(f, dst);
    PutMac(f, src);
    Put16(f, type);
    PutBytes(f, payload);
    return Pad(std::move(f));
}

// 802.3: the type/length field holds the payload length.
Built Ieee8023(const Mac& dst, const Mac& src, const Bytes& payload)
{
    Bytes f;
    PutMac(f, dst);
    PutMac(f, src);
    // Taken before padding, so a reader can tell content from filler. The payload must stay within
    // 1500 bytes for the field to be read as a length.
    Put16(f, static_cast<std::uint32_t>(payload.size()));
    PutBytes(f, payload);
    return Pad(std::move(f));
}

// Prepends the two service access points and the control field. Unnumbered frames pass one control
// byte and information or supervisory frames pass two, so the header is 3 or 4 bytes long.
Bytes Llc(std::uint8_t dsap, std::uint8_t ssap, std::initializer_list<std::uint8_t> control, const Bytes& payload)
{
    Bytes b{dsap, ssap};
    b.insert(b.end(), control);
    PutBytes(b, payload);
    return b;
}

// An LLC header with both access points 0xAA and control 0x03, then a 3-byte organisation code and
// a 2-byte protocol. With organisation code 0 the protocol is an EtherType, as in the IP and IPX
// callers.
Bytes Snap(std::uint32_t oui, std::uint32_t protocol, const Bytes& payload)
{
    Bytes b{0xAA, 0xAA, 0x03};
    Put8(b, oui >> 16);
    Put8(b, oui >> 8);
    Put8(b, oui);
    Put16(b, protocol);
    PutBytes(b, payload);
    return b;
}

// Builds a header with a valid checksum and appends the payload. The caller chooses the
// identification and the combined flags and fragment offset field, so the same function serves
// whole datagrams and fragments.
Bytes Ipv4(std::uint32_t src, std::uint32_t dst, std::uint8_t protocol, const Bytes& payload, std::uint16_t id,
           std::uint16_t flagsAndOffset, std::uint8_t ttl, bool withOption)
{
    Bytes b;
    // The option takes exactly four bytes, because the header length is stored in 32-bit words.
    const std::size_t headerLength = withOption ? 24 : 20;
    // Version 4 in the high half, header words in the low half: 0x45 without the option, 0x46 with
    // it.
    Put8(b, 0x40 | (headerLength / 4));
    Put8(b, 0);
    // Counts header and payload together, so for a fragment it is the length of that piece and not
    // of the full datagram.
    Put16(b, static_cast<std::uint32_t>(headerLength + payload.size()));
    Put16(b, id);
    Put16(b, flagsAndOffset);
    Put8(b, ttl);
    Put8(b, protocol);
    // Placeholder for the checksum at offset 10, zero while the sum is taken.
    Put16(b, 0);
    Put32(b, src);
    Put32(b, dst);
    if (withOption) {
        // Router alert (RFC 2113).
        Put8(b, 0x94);
        Put8(b, 4);
        Put16(b, 0);
    }
    // The IPv4 checksum covers the header only, so it has to be computed after the option and
    // before the payload is appended.
    Set16(b, 10, InternetChecksum(b.data(), b.size()));
    PutBytes(b, payload);
    return b;
}

// Builds one segment. The caller keeps track of sequence and acknowledgement numbers; nothing is
// remembered between calls.
Bytes Tcp(std::uint16_t sport, std::uint16_t dport, std::uint32_t seq, std::uint32_t ack, std::uint8_t flags,
          const Bytes& payload)
{
    Bytes b;
    // Bit 0x02 is SYN, so both SYN (0x02) and SYN+ACK (0x12) carry the segment size option, which
    // belongs only in a handshake.
    const bool mss = (flags & 0x02) != 0;
    Put16(b, sport);
    Put16(b, dport);
    Put32(b, seq);
    Put32(b, ack);
    // Header length in 32-bit words, held in the high four bits: 0x50 for 20 bytes, 0x60 when the
    // 4-byte option follows.
    Put8(b, (mss ? 6 : 5) << 4);
    Put8(b, flags);
    Put16(b, 64240);
    Put16(b, 0); // checksum left 0: nothing here checks it
    Put16(b, 0);
    if (mss) {
        // Option kind 2, length 4, then the value 1460, which is a 1500-byte Ethernet payload less
        // 20 bytes of IPv4 and 20 of TCP header.
        Put8(b, 2);
        Put8(b, 4);
        Put16(b, 1460);
    }
    PutBytes(b, payload);
    return b;
}

Bytes Udp(std::uint16_t sport, std::uint16_t dport, const Bytes& payload, std::uint32_t claimedLength = 0)
{
    Bytes b;
    Put16(b, sport);
    Put16(b, dport);
    // The length includes the 8-byte UDP header. For a datagram that is fragmented later it still
    // describes the whole, as UDP requires.
    Put16(b, claimedLength ? claimedLength : static_cast<std::uint32_t>(8 + payload.size()));
    Put16(b, 0); // no checksum (allowed over IPv4)
    PutBytes(b, payload);
    return b;
}

// The rest argument fills the four bytes after the checksum: identifier and sequence number for an
// echo, zero for port unreachable.
Bytes Icmp(std::uint8_t type, std::uint8_t code, std::uint32_t rest, const Bytes& payload)
{
    Bytes b;
    Put8(b, type);
    Put8(b, code);
    Put16(b, 0);
    Put32(b, rest);
    PutBytes(b, payload);
    // Unlike the IPv4 sum this one covers the payload, so it comes after the payload is appended.
    // Offset 2 is the checksum field written as zero above.
    Set16(b, 2, InternetChecksum(b.data(), b.size()));
    return b;
}

// Writes each label with its length in front and a zero byte at the end: "host5.example.net"
// becomes 5 host5 7 example 3 net 0. Labels must be 63 bytes or shorter, because larger length
// bytes mean something else in DNS. An empty name gives just the zero byte.
void PutDnsName(Bytes& b, const std::string& name)
{
    std::size_t start = 0;
    while (start < name.size()) {
        std::size_t dot = name.find('.', start);
        // The last label has no dot after it, so it runs to the end of the string; start then
        // passes the end and the loop stops.
        if (dot == std::string::npos)
            dot = name.size();
        Put8(b, static_cast<std::uint32_t>(dot - start));
        b.insert(b.end(), name.begin() + static_cast<std::ptrdiff_t>(start), name.begin() + static_cast<std::ptrdiff_t>(dot));
        start = dot + 1;
    }
    Put8(b, 0);
}

// Builds a message with one question and, for a response, one address record. The answer argument
// is ignored for a query. Exchanges pass the same id and name both times, which is how a reader
// pairs them.
Bytes Dns(std::uint16_t id, std::uint8_t opcode, bool response, const std::string& name, std::uint32_t answer)
{
    Bytes b;
    Put16(b, id);
    // Top bit marks a response, the next four hold the opcode and the lowest asks for recursion. A
    // query with opcode 2 gives 0x11, its response 0x91.
    Put8(b, (response ? 0x80 : 0) | ((opcode & 0x0F) << 3) | 0x01);
    // Recursion available, set only in responses; the response code in the low bits stays 0, no
    // error.
    Put8(b, response ? 0x80 : 0);
    // Four counts follow: questions, answers, authority and additional records. The answer count
    // must agree with the record appended below.
    Put16(b, 1);
    Put16(b, response ? 1 : 0);
    Put16(b, 0);
    Put16(b, 0);
    PutDnsName(b, name);
    Put16(b, 1); // A
    Put16(b, 1); // IN
    if (response) {
        // A compression pointer, 0xC000 plus offset 12, in place of repeating the name. It is
        // right only while the question name directly follows the 12-byte header.
        Put16(b, 0xC00C);
        Put16(b, 1);
        Put16(b, 1);
        // Time to live in seconds, then the data length of 4 for one IPv4 address.
        Put32(b, 3600);
        Put16(b, 4);
        Put32(b, answer);
    }
    return b;
}

// Produces the 28-byte body for Ethernet and IPv4. Rarp uses it too, since reverse ARP has the
// same layout and differs in operation and EtherType.
Bytes Arp(std::uint16_t operation, const Mac& senderMac, std::uint32_t senderIp, const Mac& targetMac,
          std::uint32_t targetIp)
{
    Bytes b;
    // Hardware type 1 is Ethernet and protocol 0x0800 is IPv4; the next two bytes are their
    // address lengths, 6 and 4.
    Put16(b, 1);
    Put16(b, 0x0800);
    Put8(b, 6);
    Put8(b, 4);
    Put16(b, operation);
    PutMac(b, senderMac);
    Put32(b, senderIp);
    PutMac(b, targetMac);
    Put32(b, targetIp);
    return b;
}

// One side of an IPX conversation. Ipx writes the fields in this order, 12 bytes per end.
struct IpxEnd {
    std::uint32_t m_Network;
    Mac m_Node;
    std::uint16_t m_Socket;
};

// Destination comes before source, the reverse of the IPv4 header.
Bytes Ipx(std::uint8_t type, const IpxEnd& dst, const IpxEnd& src, const Bytes& payload)
{
    Bytes b;
    // 0xFFFF means no checksum. It also lets a reader recognise IPX placed directly in 802.3,
    // where these bytes sit in the position of the LLC access points.
    Put16(b, 0xFFFF);
    // Counts the 30-byte header as well, so a reader can drop Ethernet padding.
    Put16(b, static_cast<std::uint32_t>(30 + payload.size()));
    Put8(b, 0);
    Put8(b, type);
    Put32(b, dst.m_Network);
    PutMac(b, dst.m_Node);
    Put16(b, dst.m_Socket);
    Put32(b, src.m_Network);
    PutMac(b, src.m_Node);
    Put16(b, src.m_Socket);
    PutBytes(b, payload);
    return b;
}

// NetBIOS frame header with names (44 bytes, little-endian words).
Bytes NetbiosNamed(std::uint8_t command, std::uint8_t data1, std::uint16_t data2, const std::string& destination,
                   const std::string& source, const Bytes& payload)
{
    Bytes b;
    // The header gives its own length: 12 bytes of fields and two 16-byte names make 44. The
    // payload is not included.
    Put16Le(b, 44);
    Put16Le(b, 0xEFFF);
    Put8(b, command);
    Put8(b, data1);
    Put16Le(b, data2);
    Put16Le(b, 0);
    Put16Le(b, 0);
    // Destination name first, then source, as the header requires.
    for (const std::string* name : {&destination, &source}) {
        // Longer names are cut and shorter ones filled with spaces to 15 characters; the zero byte
        // added below is the sixteenth, the name's suffix. Without the fixed width the 44 above
        // would be wrong.
        std::string padded = name->substr(0, 15);
        padded.resize(15, ' ');
        b.insert(b.end(), padded.begin(), padded.end());
        Put8(b, 0x00);
    }
    PutBytes(b, payload);
    return b;
}

// NetBIOS session frame header without names (14 bytes).
Bytes NetbiosSession(std::uint8_t command, std::uint8_t destinationNumber, std::uint8_t sourceNumber,
                     const Bytes& payload)
{
    Bytes b;
    // The 12 bytes of common fields plus one session number for each side.
    Put16Le(b, 14);
    Put16Le(b, 0xEFFF);
    Put8(b, command);
    Put8(b, 0);
    Put16Le(b, 0);
    Put16Le(b, 0);
    Put16Le(b, 0);
    Put8(b, destinationNumber);
    Put8(b, sourceNumber);
    PutBytes(b, payload);
    return b;
}

std::string NetbiosName(std::uint32_t host)
{
    char name[16];
    // Six letters and five digits make 11 characters, well within the 15 of a NetBIOS name. The
    // remainder keeps the width fixed: host 7 is KVHOST00007, and hosts 100000 apart share a name.
    std::snprintf(name, sizeof name, "KVHOST%05u", host % 100000);
    return name;
}

std::string DnsName(std::uint32_t host)
{
    return "host" + std::to_string(host) + ".example.net";
}

// Produces the mixed traffic. Event picks a kind of exchange by weight, that method builds its
// frames from the helpers above, and Emit stamps, perhaps cuts, and stores them. All of them draw
// from one random sequence. At least two hosts are forced, because exchanges need two different
// ends.
class Generator {
public:
    explicit Generator(const Options& options)
        : m_Options(options), m_Random(options.m_Seed), m_Hosts(std::max<std::uint32_t>(options.m_Hosts, 2))
    {
    }

    // Call once per object: the result is moved out of m_Frames and the random state is not
    // rewound.
    std::vector<Frame> Run()
    {
        // 2024-01-01 00:00:00 UTC.
        m_Time = 1704067200ULL * 1000000ULL;
        // One event can add several frames, so the count may overshoot and the surplus is dropped
        // below. The last exchange can therefore end halfway. A request for zero frames runs no
        // event.
        while (m_Frames.size() < m_Options.m_Frames)
            Event();
        m_Frames.resize(m_Options.m_Frames);
        return std::move(m_Frames);
    }

private:
    // Uses one draw for the length and one for each byte, so changing the limits shifts everything
    // that follows in the sequence.
    Bytes Payload(std::uint32_t low, std::uint32_t high)
    {
        Bytes b(m_Random.Range(low, high));
        for (auto& byte : b)
            byte = static_cast<std::uint8_t>(m_Random.Next());
        return b;
    }
    std::uint32_t Host() { return m_Random.Range(0, m_Hosts - 1); }
    // Picks evenly among the other hosts without retrying: draw from one fewer and step over the
    // excluded one. With 5 hosts and host 2, draws 0 and 1 stay while 2 and 3 become 3 and 4. With
    // 2 hosts the only draw is 0.
    std::uint32_t OtherHost(std::uint32_t host)
    {
        std::uint32_t other = m_Random.Range(0, m_Hosts - 2);
        return other >= host ? other + 1 : other;
    }
    std::uint16_t ClientPort() { return static_cast<std::uint16_t>(m_Random.Range(1025, 65000)); }
    // Starts at 1 and wraps from 65535 to 0. The draw sequence is not touched.
    std::uint16_t NextId() { return static_cast<std::uint16_t>(++m_IpId); }

    // Every frame of this generator is stored here, in time order.
    void Emit(Built built)
    {
        Frame frame;
        // Read before any cut, so a shortened frame still reports its full length on the wire,
        // padding included.
        frame.m_WireLength = static_cast<std::uint32_t>(built.m_Bytes.size());
        // The gap is at least one microsecond, so no two frames share a time.
        m_Time += m_Random.Range(1, 2000);
        frame.m_TimeMicroseconds = m_Time;
        // The percentage is drawn first, so it costs a draw even for a frame too short to cut.
        // Above 15 bytes the range below has at least two lengths: a 42-byte ARP frame is cut to
        // between 14 and 41 bytes.
        if (m_Random.Percent(m_Options.m_TruncatePercent) && built.m_Unpadded > 15) {
            // Cut somewhere after the Ethernet header and before the end of
            // the real content (a cut inside the padding alone would leave
            // every header whole).
            built.m_Bytes.resize(m_Random.Range(14, static_cast<std::uint32_t>(built.m_Unpadded) - 1));
        }
        frame.m_Data = std::move(built.m_Bytes);
        m_Frames.push_back(std::move(frame));
    }

    // Wraps a transport payload for IPv4 with don't-fragment set (0x4000) and a time to live of
    // 64. The payload must fit one frame, as nothing is split here; Fragmented builds its own
    // headers instead.
    void EmitIp(const Mac& dst, const Mac& src, std::uint32_t srcIp, std::uint32_t dstIp, std::uint8_t protocol,
                const Bytes& payload, bool snap = false)
    {
        // About three datagrams in a hundred get the longer header, so readers must use the header
        // length field to find the transport layer.
        const bool option = m_Random.Percent(3);
        Bytes ip = Ipv4(srcIp, dstIp, protocol, payload, NextId(), 0x4000, 64, option);
        if (snap)
            Emit(Ieee8023(dst, src, Snap(0, 0x0800, ip)));
        else
            Emit(EthernetII(dst, src, 0x0800, ip));
    }

    // Chooses one kind by weight and runs it. The weights count events, not frames: a TCP event
    // can yield up to eight frames and a RARP event yields one.
    void Event()
    {
        struct Kind {
            std::uint32_t m_Weight;
            void (Generator::*m_Make)();
        };
        static constexpr Kind kinds[] = {
            {300, &Generator::TcpExchange},  {70, &Generator::UdpDatagram},   {100, &Generator::DnsExchange},
            {55, &Generator::IcmpEcho},      {15, &Generator::IcmpUnreachable}, {40, &Generator::Fragmented},
            {35, &Generator::IpBroadcast},   {60, &Generator::ArpExchange},   {6, &Generator::Rarp},
            {20, &Generator::IpOverSnap},    {110, &Generator::IpxFrame},     {110, &Generator::NetbeuiFrame},
            {20, &Generator::SpanningTree},  {10, &Generator::VendorSnap},    {15, &Generator::Ipv6Frame},
        };
        // Summed on each call, so an entry can be added or reweighted without adjusting a total.
        // The present sum is 966.
        std::uint32_t total = 0;
        for (const Kind& kind : kinds)
            total += kind.m_Weight;
        std::uint32_t pick = m_Random.Range(0, total - 1);
        // Walks the table, taking off each weight passed. A pick of 400 leaves 100 after TCP and
        // 30 after UDP, which is below 100 and selects DNS. The pick is below the total, so some
        // entry always matches.
        for (const Kind& kind : kinds) {
            if (pick < kind.m_Weight) {
                (this->*kind.m_Make)();
                return;
            }
            pick -= kind.m_Weight;
        }
    }

    // A few segments of one TCP connection: handshake, data, close or reset.
    void TcpExchange()
    {
        static constexpr std::uint16_t servicePorts[] = {80, 443, 25, 23, 110, 139, 8080, 1433, 21, 3389};
        const std::uint32_t client = Host(), server = OtherHost(client);
        const std::uint16_t cport = ClientPort();
        const std::uint16_t sport = servicePorts[m_Random.Range(0, std::size(servicePorts) - 1)];
        const Mac cm = HostMac(client), sm = HostMac(server);
        const std::uint32_t ci = HostIp(client), si = HostIp(server);
        // Random starting numbers, so the data and closing branches look like a connection joined
        // midway.
        std::uint32_t cseq = static_cast<std::uint32_t>(m_Random.Next()), sseq = static_cast<std::uint32_t>(m_Random.Next());
        // Step 0 is a handshake, 1 and 2 are data and 3 is an ending, so half of these events
        // carry data.
        const std::uint32_t step = m_Random.Range(0, 3);
        if (step == 0) {
            EmitIp(sm, cm, ci, si, 6, Tcp(cport, sport, cseq, 0, 0x02, {}));
            // SYN uses up one sequence number, hence the + 1 in each acknowledgement. EmitIp takes
            // the destination MAC first, while the IP addresses go source first.
            EmitIp(cm, sm, si, ci, 6, Tcp(sport, cport, sseq, cseq + 1, 0x12, {}));
            EmitIp(sm, cm, ci, si, 6, Tcp(cport, sport, cseq + 1, sseq + 1, 0x10, {}));
        } else if (step == 1 || step == 2) {
            const unsigned segments = m_Random.Range(1, 4);
            for (unsigned i = 0; i < segments; ++i) {
                Bytes data = Payload(1, 1400);
                EmitIp(cm, sm, si, ci, 6, Tcp(sport, cport, sseq, cseq, 0x18, data));
                // Advanced before the client's acknowledgement is built, so that it covers these
                // bytes: from 1000, 500 bytes are acknowledged with 1500. Unsigned wraparound at
                // 2^32 is what TCP expects.
                sseq += static_cast<std::uint32_t>(data.size());
                EmitIp(sm, cm, ci, si, 6, Tcp(cport, sport, cseq, sseq, 0x10, {}));
            }
        } else if (m_Random.Percent(80)) {
            EmitIp(sm, cm, ci, si, 6, Tcp(cport, sport, cseq, sseq, 0x11, {}));
            // The client's FIN takes one sequence number, just as a SYN does.
            EmitIp(cm, sm, si, ci, 6, Tcp(sport, cport, sseq, cseq + 1, 0x11, {}));
        } else {
            // A reset without the ACK flag, so its acknowledgement number is zero.
            EmitIp(cm, sm, si, ci, 6, Tcp(sport, cport, sseq, 0, 0x04, {}));
        }
    }

    void UdpDatagram()
    {
        static constexpr std::uint16_t ports[] = {123, 161, 137, 514, 512, 69, 5004, 40000};
        // The addresses and MACs below are all derived from these two numbers, so a host keeps the
        // same MAC and IP in every protocol.
        const std::uint32_t a = Host(), b = OtherHost(a);
        const std::uint16_t dport = ports[m_Random.Range(0, std::size(ports) - 1)];
        EmitIp(HostMac(b), HostMac(a), HostIp(a), HostIp(b), 17, Udp(ClientPort(), dport, Payload(8, 300)));
    }

    void DnsExchange()
    {
        const std::uint32_t client = Host(), server = OtherHost(client);
        // The host being asked about is drawn independently and may be the client or the server
        // itself.
        const std::uint32_t named = Host();
        const std::uint16_t cport = ClientPort();
        const std::uint16_t id = static_cast<std::uint16_t>(m_Random.Next());
        // Mostly standard queries; now and then a server status request.
        const std::uint8_t opcode = m_Random.Percent(5) ? 2 : 0;
        const Mac cm = HostMac(client), sm = HostMac(server);
        EmitIp(sm, cm, HostIp(client), HostIp(server), 17, Udp(cport, 53, Dns(id, opcode, false, DnsName(named), 0)));
        // About one query in ten gets no answer, so readers meet unfinished exchanges too.
        if (m_Random.Percent(90))
            EmitIp(cm, sm, HostIp(server), HostIp(client), 17,
                   Udp(53, cport, Dns(id, opcode, true, DnsName(named), HostIp(named))));
    }

    void IcmpEcho()
    {
        const std::uint32_t a = Host(), b = OtherHost(a);
        // Identifier and sequence number in one word. The reply repeats it with the same data,
        // which is what links it to the request.
        const std::uint32_t rest = static_cast<std::uint32_t>(m_Random.Next());
        const Bytes data = Payload(32, 56);
        EmitIp(HostMac(b), HostMac(a), HostIp(a), HostIp(b), 1, Icmp(8, 0, rest, data));
        if (m_Random.Percent(85))
            EmitIp(HostMac(a), HostMac(b), HostIp(b), HostIp(a), 1, Icmp(0, 0, rest, data));
    }

    // Port unreachable: carries the offending IP header and 8 bytes of UDP.
    void IcmpUnreachable()
    {
        const std::uint32_t a = Host(), b = OtherHost(a);
        // The datagram being complained about went from a to b, so the message around it travels
        // from b to a. It is 20 bytes of IP and 8 of UDP, with no data behind them.
        Bytes inner = Ipv4(HostIp(a), HostIp(b), 17, Udp(ClientPort(), 7777, {}), NextId(), 0, 64, false);
        EmitIp(HostMac(a), HostMac(b), HostIp(b), HostIp(a), 1, Icmp(3, 3, 0, inner));
    }

    // A datagram too large for one frame: first fragment (more-fragments
    // set, offset 0) and later fragments (offset > 0).
    void Fragmented()
    {
        const std::uint32_t a = Host(), b = OtherHost(a);
        const bool icmp = m_Random.Percent(40);
        Bytes body = Payload(1600, 4000);
        // The transport message is built whole before being split, so its length or checksum
        // covers all pieces. Only the first fragment then contains the transport header; later
        // ones start in the middle of the data.
        Bytes transport = icmp ? Icmp(8, 0, static_cast<std::uint32_t>(m_Random.Next()), body)
                               : Udp(ClientPort(), 7001, body);
        // Drawn once for the whole datagram: receivers join fragments by a shared identification.
        const std::uint16_t id = NextId();
        // A 1500-byte Ethernet payload less the 20-byte header. It is also a multiple of 8, which
        // each fragment but the last must be, since offsets count 8-byte units.
        const std::size_t chunk = 1480;
        // A UDP body of 3000 makes 3008 bytes, cut into 1480, 1480 and 48. The fields are 0x2000,
        // 0x20B9 (offset 185) and 0x0172 (offset 370, last). The smallest body is 1600, so there
        // are at least two pieces.
        for (std::size_t offset = 0; offset < transport.size(); offset += chunk) {
            const std::size_t n = std::min(chunk, transport.size() - offset);
            const bool more = offset + n < transport.size();
            Bytes piece(transport.begin() + static_cast<std::ptrdiff_t>(offset),
                        transport.begin() + static_cast<std::ptrdiff_t>(offset + n));
            const std::uint16_t field = static_cast<std::uint16_t>((more ? 0x2000 : 0) | (offset / 8));
            // Goes round EmitIp because that would set don't-fragment, take a new identification
            // and sometimes add an option that pushes the packet past 1500 bytes.
            Emit(EthernetII(HostMac(b), HostMac(a), 0x0800,
                            Ipv4(HostIp(a), HostIp(b), icmp ? 1 : 17, piece, id, field, 64, false)));
        }
    }

    // Broadcast (limited broadcast, BOOTP) and multicast (SSDP) datagrams.
    void IpBroadcast()
    {
        const std::uint32_t a = Host();
        if (m_Random.Percent(50)) {
            EmitIp(kBroadcastMac, HostMac(a), 0, 0xFFFFFFFF, 17, Udp(68, 67, Payload(240, 300)));
        } else {
            const Mac group = {0x01, 0x00, 0x5E, 0x7F, 0xFF, 0xFA};
            EmitIp(group, HostMac(a), HostIp(a), 0xEFFFFFFA, 17, Udp(ClientPort(), 1900, Payload(100, 200)));
        }
    }

    void ArpExchange()
    {
        const std::uint32_t a = Host(), b = OtherHost(a);
        const Mac zero{};
        // The target hardware address is zero because it is what the request asks for.
        Emit(EthernetII(kBroadcastMac, HostMac(a), 0x0806, Arp(1, HostMac(a), HostIp(a), zero, HostIp(b))));
        // The reply goes straight to the asker with the two ends swapped; one request in five
        // stays unanswered.
        if (m_Random.Percent(80))
            Emit(EthernetII(HostMac(a), HostMac(b), 0x0806, Arp(2, HostMac(b), HostIp(b), HostMac(a), HostIp(a))));
    }

    void Rarp()
    {
        const std::uint32_t a = Host();
        // Operation 3 asks for the IP address that belongs to a MAC. The station asks about
        // itself, so both hardware addresses are its own and both IP addresses are unknown.
        Emit(EthernetII(kBroadcastMac, HostMac(a), 0x8035, Arp(3, HostMac(a), 0, HostMac(a), 0)));
    }

    void IpOverSnap()
    {
        const std::uint32_t a = Host(), b = OtherHost(a);
        if (m_Random.Percent(50))
            EmitIp(HostMac(b), HostMac(a), HostIp(a), HostIp(b), 17, Udp(ClientPort(), 161, Payload(20, 200)), true);
        else
            EmitIp(HostMac(b), HostMac(a), HostIp(a), HostIp(b), 6,
                   Tcp(ClientPort(), 80, static_cast<std::uint32_t>(m_Random.Next()), 1, 0x18, Payload(1, 400)), true);
    }

    // IPX in each of its four Ethernet encapsulations, with the common
    // packet types (SPX among them).
    void IpxFrame()
    {
        const std::uint32_t a = Host(), b = OtherHost(a);
        struct Type {
            std::uint8_t m_Type;
            std::uint16_t m_Socket;
        };
        // Each packet type comes with a destination socket. Type 4 is listed twice with different
        // sockets, so it turns up twice as often as the others.
        static constexpr Type types[] = {{0, 0x0452}, {1, 0x0453}, {4, 0x0452}, {5, 0x8060},
                                         {17, 0x0451}, {20, 0x0455}, {4, 0x4000}};
        const Type type = types[m_Random.Range(0, std::size(types) - 1)];
        Bytes payload;
        // These fields form a 12-byte header placed in front of the data. Each connection id is
        // drawn anew, so successive SPX frames do not form one connection.
        if (type.m_Type == 5) {
            // SPX: connection control, datastream type, connection ids,
            // sequence, acknowledgement, allocation.
            Put8(payload, 0x40);
            Put8(payload, 0);
            Put16(payload, m_Random.Range(1, 0xFFFE));
            Put16(payload, m_Random.Range(1, 0xFFFE));
            Put16(payload, m_Random.Range(0, 100));
            Put16(payload, m_Random.Range(0, 100));
            Put16(payload, 4);
            PutBytes(payload, Payload(0, 500));
        } else {
            payload = Payload(2, 500);
        }
        // SPX belongs to a connection between two nodes, so it is kept from broadcasting, as is
        // type 17. The && skips the draw for those two.
        const bool broadcast = type.m_Type != 5 && type.m_Type != 17 && m_Random.Percent(30);
        // Used for both the Ethernet destination and the IPX node, so the two layers agree on who
        // is addressed.
        const Mac dstMac = broadcast ? kBroadcastMac : HostMac(b);
        IpxEnd dst{HostIpxNetwork(b), dstMac, type.m_Socket};
        IpxEnd src{HostIpxNetwork(a), HostMac(a), static_cast<std::uint16_t>(m_Random.Range(0x4000, 0x7FFF))};
        const Bytes ipx = Ipx(type.m_Type, dst, src, payload);
        // The same packet goes out directly in 802.3, under EtherType 0x8137, under LLC access
        // point 0xE0 or under SNAP, each equally likely.
        switch (m_Random.Range(0, 3)) {
        case 0:
            Emit(Ieee8023(dstMac, HostMac(a), ipx));
            break;
        case 1:
            Emit(EthernetII(dstMac, HostMac(a), 0x8137, ipx));
            break;
        case 2:
            Emit(Ieee8023(dstMac, HostMac(a), Llc(0xE0, 0xE0, {0x03}, ipx)));
            break;
        default:
            Emit(Ieee8023(dstMac, HostMac(a), Snap(0, 0x8137, ipx)));
            break;
        }
    }

    // NetBIOS over LLC (SAP 0xF0): name and datagram frames to the NetBIOS
    // functional address, session frames in I-frames, supervisory and
    // unnumbered link frames.
    void NetbeuiFrame()
    {
        const std::uint32_t a = Host(), b = OtherHost(a);
        const Mac am = HostMac(a), bm = HostMac(b);
        // The sequence number sits in the upper seven bits: 5 becomes 0x0A. In the first control
        // byte the cleared lowest bit marks an information frame. Both numbers are drawn for every
        // case, even those that do not use them.
        const std::uint8_t ns = static_cast<std::uint8_t>(m_Random.Range(0, 127) << 1);
        const std::uint8_t nr = static_cast<std::uint8_t>(m_Random.Range(0, 127) << 1);
        switch (m_Random.Range(0, 8)) {
        case 0: // NAME_QUERY
            Emit(Ieee8023(kNetbiosMac, am,
                          Llc(0xF0, 0xF0, {0x03}, NetbiosNamed(0x0A, 0, 0, NetbiosName(b), NetbiosName(a), {}))));
            break;
        case 1: // ADD_NAME_QUERY
            // The station asks whether anyone else holds its own name, so that name fills both
            // positions.
            Emit(Ieee8023(kNetbiosMac, am,
                          Llc(0xF0, 0xF0, {0x03}, NetbiosNamed(0x01, 0, 0, NetbiosName(a), NetbiosName(a), {}))));
            break;
        case 2: // DATAGRAM
            Emit(Ieee8023(kNetbiosMac, am,
                          Llc(0xF0, 0xF0, {0x03},
                              NetbiosNamed(0x08, 0, 0, NetbiosName(b), NetbiosName(a), Payload(10, 300)))));
            break;
        case 3: // STATUS_QUERY
            Emit(Ieee8023(kNetbiosMac, am,
                          Llc(0xF0, 0xF0, {0x03}, NetbiosNamed(0x03, 1, 0, NetbiosName(b), NetbiosName(a), {}))));
            break;
        case 4: // DATA_ONLY_LAST in an I-frame
            Emit(Ieee8023(bm, am, Llc(0xF0, 0xF0, {ns, nr}, NetbiosSession(0x16, 1, 2, Payload(10, 800)))));
            break;
        case 5: // SESSION_ALIVE in an I-frame
            Emit(Ieee8023(bm, am, Llc(0xF0, 0xF0, {ns, nr}, NetbiosSession(0x1F, 0, 0, {}))));
            break;
        case 6: // RR
            // Supervisory frames also have two control bytes, but carry only the receive number
            // and no data.
            Emit(Ieee8023(bm, am, Llc(0xF0, 0xF0, {0x01, nr}, {})));
            break;
        case 7: // SABME
            // Opens a link with a single control byte: unnumbered frames have no sequence numbers.
            Emit(Ieee8023(bm, am, Llc(0xF0, 0xF0, {0x6F}, {})));
            break;
        default: // UA
            // Sent from b to a, as the answer to a link request. The lowest bit of the source
            // access point, 0xF1, marks a response.
            Emit(Ieee8023(am, bm, Llc(0xF0, 0xF1, {0x73}, {})));
            break;
        }
    }

    // 802.2 LLC that carries no network protocol here (SAP 0x42) to the
    // bridge group address.
    void SpanningTree()
    {
        // With 3 bytes of LLC and 14 of Ethernet this makes 52 bytes, so the frame also shows
        // padding that the length field excludes.
        Bytes bpdu(35, 0);
        bpdu[4] = 0x80;
        const Mac m = HostMac(Host());
        std::copy(m.begin(), m.end(), bpdu.begin() + 6);
        Emit(Ieee8023(kBridgeMac, m, Llc(0x42, 0x42, {0x03}, bpdu)));
    }

    // SNAP with a vendor OUI (00-00-0C) and protocol 0x2000.
    void VendorSnap()
    {
        // The organisation code is not zero, so the protocol number is the vendor's own and must
        // not be looked up as an EtherType.
        Emit(Ieee8023(kVendorMac, HostMac(Host()), Snap(0x00000C, 0x2000, Payload(20, 200))));
    }

    // An IPv6 UDP datagram: a network protocol the decoders name but do not
    // decode.
    void Ipv6Frame()
    {
        const std::uint32_t a = Host(), b = OtherHost(a);
        const Bytes udp = Udp(ClientPort(), 5353, Payload(8, 200));
        Bytes ip;
        Put32(ip, 0x60000000);
        // Counts only what follows the 40-byte IPv6 header, while the IPv4 total length includes
        // its header.
        Put16(ip, static_cast<std::uint32_t>(udp.size()));
        Put8(ip, 17);
        Put8(ip, 64);
        // Source first, then destination. Each address is fd00:: with the host's IPv4 address in
        // the last 32 bits.
        for (std::uint32_t host : {a, b}) {
            Put32(ip, 0xFD000000);
            Put32(ip, 0);
            Put32(ip, 0);
            Put32(ip, HostIp(host));
        }
        PutBytes(ip, udp);
        Emit(EthernetII(HostMac(b), HostMac(a), 0x86DD, ip));
    }

    Options m_Options;
    Random m_Random;
    // The corrected count of at least 2. Use this one and not the value in m_Options, or OtherHost
    // could underflow.
    std::uint32_t m_Hosts;
    std::uint64_t m_Time = 0;
    std::uint16_t m_IpId = 0;
    std::vector<Frame> m_Frames;
};

// The host-learning capture: each frame shows one way stations are learnt
// from the two sides of a frame. Station n has MAC 02:48:00:00:00:nn and
// IPv4 10.1.0.n; the comments say what each frame is there to show.
class HostLearningScenario {
public:
    // Draws nothing at random, so the output is the same on each call. The order matters: many
    // frames show something only because of which stations appeared before them, so a new frame
    // belongs where it does not disturb later ones.
    std::vector<Frame> Run()
    {
        const Mac a = Station(1), b = Station(2), c = Station(3), d = Station(4), e = Station(5), f = Station(6),
                  misdirected = Station(7), g = Station(8), h = Station(9), k = Station(11), n = Station(12),
                  router = Station(254);
        const Mac multicast = {0x01, 0x00, 0x5E, 0x00, 0x00, 0xFB};
        const Mac noMac = {};

        // A first frame between two new stations: a as source, b as
        // destination; then b answers (b seen first as destination).
        Udp4(b, a, Ip(1), Ip(2), 40000, 7);
        Udp4(a, b, Ip(2), Ip(1), 7, 40000);
        // A second IP address behind a's MAC.
        Udp4(b, a, Ip(101), Ip(2), 40001, 7);
        // A router: its own address, two remote sources behind its MAC, and a
        // remote destination behind it.
        Udp4(a, router, Ip(254), Ip(1), 520, 520);
        Udp4(a, router, 0xC0A80507, Ip(1), 443, 40002);
        Udp4(a, router, 0xC0A80508, Ip(1), 443, 40003);
        Udp4(router, a, Ip(1), 0xC0A80509, 40004, 443);
        // A subnet broadcast (MAC ff:ff:ff:ff:ff:ff, IP 10.1.0.255).
        Udp4(kBroadcastMac, a, Ip(1), Ip(255), 138, 138);
        // A frame without network layer from k to the broadcast MAC.
        Emit(Ieee8023(kBroadcastMac, k, Llc(0x42, 0x42, {0x03}, Bytes(35, 0))));
        // An ARP request from c for 10.1.0.4, then d's reply.
        Emit(EthernetII(kBroadcastMac, c, 0x0806, Arp(1, c, Ip(3), noMac, Ip(4))));
        Emit(EthernetII(c, d, 0x0806, Arp(2, d, Ip(4), c, Ip(3))));
        // Two MACs claim 10.1.0.5 as source, then a sends to 10.1.0.5 through
        // a third MAC.
        Udp4(a, e, Ip(5), Ip(1), 40005, 53);
        // The same IP address as in the frame before, now from another MAC.
        Udp4(a, f, Ip(5), Ip(1), 40006, 53);
        Udp4(misdirected, a, Ip(1), Ip(5), 53, 40007);
        // IPX: g to h (Ethernet II), g to the IPX broadcast node (raw 802.3),
        // then a, so far known with IP only, to g (802.2 LLC).
        const IpxEnd ipxG{0x10, g, 0x4003}, ipxH{0x10, h, 0x0451}, ipxAll{0x10, kBroadcastMac, 0x0452},
            ipxA{0x10, a, 0x4004};
        Emit(EthernetII(h, g, 0x8137, Ipx(17, ipxH, ipxG, Bytes(20, 0x11))));
        // The Ethernet destination and the IPX node are both broadcast, so g is the only station
        // this frame can teach.
        Emit(Ieee8023(kBroadcastMac, g, Ipx(4, ipxAll, ipxG, Bytes(20, 0x22))));
        Emit(Ieee8023(g, a, Llc(0xE0, 0xE0, {0x03}, Ipx(4, ipxG, ipxA, Bytes(20, 0x33)))));
        // A DHCP discover from n (source 0.0.0.0 to 255.255.255.255), then n
        // with its address.
        Udp4(kBroadcastMac, n, 0, 0xFFFFFFFF, 68, 67);
        Udp4(a, n, Ip(12), Ip(1), 40008, 53);
        // k, known by MAC only as a source, now as an IP destination.
        Udp4(k, a, Ip(1), Ip(11), 40009, 7);
        // An IP multicast destination.
        Udp4(multicast, a, Ip(1), 0xE00000FB, 5353, 5353);
        // Known pairs again in both directions: nothing new.
        Udp4(b, a, Ip(1), Ip(2), 40000, 7);
        Emit(EthernetII(d, c, 0x0806, Arp(1, c, Ip(3), d, Ip(4))));
        return std::move(m_Frames);
    }

private:
    static Mac Station(std::uint8_t n) { return {0x02, 0x48, 0x00, 0x00, 0x00, n}; }
    static std::uint32_t Ip(std::uint8_t n) { return 0x0A010000u + n; }

    // Ports serve only to tell the frames apart. The fixed 16-byte body gives 58 bytes in all, so
    // two bytes of padding are added.
    void Udp4(const Mac& dst, const Mac& src, std::uint32_t srcIp, std::uint32_t dstIp, std::uint16_t sport,
              std::uint16_t dport)
    {
        Emit(EthernetII(dst, src, 0x0800,
                        Ipv4(srcIp, dstIp, 17, Udp(sport, dport, Bytes(16, 0x5A)), ++m_IpId, 0x4000, 64, false)));
    }

    // Times come from the number of frames already stored, so the first has offset zero. No frame
    // is cut in this capture.
    void Emit(Built built)
    {
        Frame frame;
        frame.m_WireLength = static_cast<std::uint32_t>(built.m_Bytes.size());
        // 2024-01-01 00:00:00 UTC, one millisecond apart.
        frame.m_TimeMicroseconds = 1704067200ULL * 1000000ULL + 1000ULL * m_Frames.size();
        frame.m_Data = std::move(built.m_Bytes);
        m_Frames.push_back(std::move(frame));
    }

    std::uint16_t m_IpId = 0;
    std::vector<Frame> m_Frames;
};

// The new-flow captures: one frame per flow, dense in time, each built from
// the seed's sequence alone.
class FlowScenario {
public:
    explicit FlowScenario(const Options& options) : m_Options(options), m_Random(options.m_Seed) {}

    // One frame per flow: even positions are a TCP SYN, odd ones a UDP datagram, each between two
    // different hosts with a newly drawn source port.
    std::vector<Frame> Fresh()
    {
        static constexpr std::uint16_t tcpServices[] = {80, 443, 22, 25, 445, 3389};
        static constexpr std::uint16_t udpServices[] = {53, 123, 161, 514, 5353};
        const std::uint32_t hosts = std::max<std::uint32_t>(m_Options.m_Hosts, 2);
        for (std::uint32_t i = 0; i < m_Options.m_Frames; ++i) {
            const std::uint32_t a = m_Random.Range(0, hosts - 1);
            // The same step-over trick as OtherHost in Generator; it needs the minimum of two
            // hosts set above.
            std::uint32_t b = m_Random.Range(0, hosts - 2);
            if (b >= a)
                ++b;
            const bool tcp = i % 2 == 0;
            const std::uint16_t sport = EphemeralPort();
            std::uint16_t dport = 0;
            // One flow in five goes to an arbitrary port, so the capture is not limited to the
            // listed services.
            if (m_Random.Percent(20))
                dport = static_cast<std::uint16_t>(m_Random.Range(1, 65535));
            else if (tcp)
                dport = tcpServices[m_Random.Range(0, std::size(tcpServices) - 1)];
            else
                dport = udpServices[m_Random.Range(0, std::size(udpServices) - 1)];
            if (tcp)
                Syn(HostMac(b), HostMac(a), HostIp(a), HostIp(b), sport, dport);
            else
                Datagram(HostMac(b), HostMac(a), HostIp(a), HostIp(b), sport, dport);
        }
        return std::move(m_Frames);
    }

    // One scanner sends a SYN per frame to many targets. After the last target it begins again in
    // the same shuffled order.
    std::vector<Frame> Fanout()
    {
        // The lower limit of 1 keeps targets - 1 and the remainder below from underflowing or
        // dividing by zero when no hosts are asked for.
        const std::uint32_t targets = std::clamp<std::uint32_t>(m_Options.m_Hosts, 1, kMostFanoutTargets);
        // Stations 1..targets in a shuffled order (Fisher-Yates), so that the
        // addresses do not arrive in counting order.
        std::vector<std::uint32_t> order(targets);
        for (std::uint32_t i = 0; i < targets; ++i)
            order[i] = i + 1;
        // Each position, from the top down, swaps with itself or a lower one, which makes every
        // order possible. With one target the loop does not run.
        for (std::uint32_t i = targets - 1; i > 0; --i)
            std::swap(order[i], order[m_Random.Range(0, i)]);
        // Host 0 scans; targets start at 1, so it does not probe itself.
        const Mac scannerMac = HostMac(0);
        const std::uint32_t scannerIp = HostIp(0);
        for (std::uint32_t i = 0; i < m_Options.m_Frames; ++i) {
            const std::uint32_t target = order[i % targets];
            // A nonzero option fixes the source port for all frames. No port is drawn then, so the
            // later draws differ from a run without it.
            const std::uint16_t sport = m_Options.m_SourcePort ? m_Options.m_SourcePort : EphemeralPort();
            static constexpr std::uint16_t probed[] = {22, 80, 443, 445, 3389, 8080};
            Syn(HostMac(target), scannerMac, scannerIp, HostIp(target), sport,
                probed[m_Random.Range(0, std::size(probed) - 1)]);
        }
        return std::move(m_Frames);
    }

    // Each frame is a SYN between two stations that occur in no other frame, so every frame brings
    // two new MACs and two new IP addresses.
    std::vector<Frame> NewStations()
    {
        // Station k becomes ((k ^ mask) * odd) mod 2^28: a bijection, so the
        // 2 * frames stations (at most 2^28) are all different, and the seed
        // decides which addresses they get.
        const std::uint32_t mask = static_cast<std::uint32_t>(m_Random.Next()) & kStationMask;
        // Setting the lowest bit makes the factor odd, and only odd factors can be inverted modulo
        // a power of two. An even one would send different stations to the same address.
        const std::uint32_t odd = (static_cast<std::uint32_t>(m_Random.Next()) | 1) & kStationMask;
        // The product may wrap at 2^32 without harm, because only the low 28 bits are kept. With
        // mask 3 and factor 7, station 5 becomes (5 ^ 3) * 7 = 42.
        auto station = [&](std::uint32_t k) { return ((k ^ mask) * odd) & kStationMask; };
        for (std::uint32_t i = 0; i < m_Options.m_Frames; ++i) {
            // Frame i takes numbers 2i and 2i + 1, so no number is used twice.
            const std::uint32_t src = station(2 * i), dst = station(2 * i + 1);
            Syn(FloodMac(dst), FloodMac(src), FloodIp(src), FloodIp(dst), EphemeralPort(),
                static_cast<std::uint16_t>(m_Random.Range(1, 1024)));
        }
        return std::move(m_Frames);
    }

    // Writes complete conversations: for each session eight TCP segments from handshake to close,
    // then a DNS query and its answer. Here m_Frames in the options counts sessions, so the result
    // has ten frames for each one. Only the time gaps are random.
    std::vector<Frame> Sessions()
    {
        const Mac serverMac{0x02, 0x4B, 0x56, 0x09, 0x00, 0x01};
        const Mac clientMac{0x02, 0x4B, 0x56, 0x09, 0x00, 0x02};
        constexpr std::uint32_t serverIp = 0x0A090001u; // 10.9.0.1
        constexpr std::uint32_t clientIp = 0x0A090002u; // 10.9.0.2
        // Leaves out the terminating zero, which must not be sent or counted in the sequence
        // numbers.
        const auto text = [](const char* t) { return Bytes(t, t + std::strlen(t)); };
        const Bytes request = text("GET / HTTP/1.0\r\n\r\n");
        const Bytes reply = text("HTTP/1.0 200 OK\r\nContent-Length: 2\r\n\r\nok");
        // Capped because each session needs client ports of its own, derived from k.
        const std::uint32_t sessions = std::min(m_Options.m_Frames, kMostSessions);
        for (std::uint32_t k = 0; k < sessions; ++k) {
            const std::uint16_t client = SessionTcpClientPort(k);
            const std::uint16_t server = kSessionTcpService;
            const auto toServer = [&](std::uint32_t seq, std::uint32_t ack, std::uint8_t flags, const Bytes& data) {
                Segment(serverMac, clientMac, clientIp, serverIp, Tcp(client, server, seq, ack, flags, data));
            };
            const auto toClient = [&](std::uint32_t seq, std::uint32_t ack, std::uint8_t flags, const Bytes& data) {
                Segment(clientMac, serverMac, serverIp, clientIp, Tcp(server, client, seq, ack, flags, data));
            };
            // Starting numbers depend on k alone. The request has 18 bytes and the reply 40, so in
            // session 0 the client's FIN has sequence 1019 and acknowledges 5000041.
            const std::uint32_t c = 1000u * (k + 1), s = 5000000u + 1000u * k;
            const auto up = static_cast<std::uint32_t>(request.size());
            const auto down = static_cast<std::uint32_t>(reply.size());
            toServer(c, 0, 0x02, {});                             // SYN
            toClient(s, c + 1, 0x12, {});                         // SYN+ACK
            toServer(c + 1, s + 1, 0x10, {});                     // ACK
            toServer(c + 1, s + 1, 0x18, request);                // PSH+ACK
            toClient(s + 1, c + 1 + up, 0x18, reply);             // PSH+ACK
            toServer(c + 1 + up, s + 1 + down, 0x11, {});         // FIN+ACK
            // Acknowledges the SYN, the request and the FIN: 1000 + 2 + 18 = 1020 in session 0.
            // The server's own FIN adds one to the last acknowledgement in the same way.
            toClient(s + 1 + down, c + 2 + up, 0x11, {});         // FIN+ACK
            toServer(c + 2 + up, s + 2 + down, 0x10, {});         // ACK

            const std::uint16_t port = SessionUdpClientPort(k);
            // Starts at 1 and is shared by query and answer. It wraps at 16 bits.
            const auto id = static_cast<std::uint16_t>(k + 1);
            const std::string name = "host" + std::to_string(k) + ".example";
            Emit(EthernetII(serverMac, clientMac, 0x0800,
                            Ipv4(clientIp, serverIp, 17, Udp(port, kSessionUdpService, Dns(id, 0, false, name, 0)),
                                 ++m_IpId, 0x4000, 64, false)));
            Emit(EthernetII(clientMac, serverMac, 0x0800,
                            Ipv4(serverIp, clientIp, 17,
                                 Udp(kSessionUdpService, port, Dns(id, 0, true, name, 0x0A090100u + k % 200)),
                                 ++m_IpId, 0x4000, 64, false)));
        }
        return std::move(m_Frames);
    }

private:
    // The low 28 bits: limits station numbers so that both FloodMac and FloodIp can hold them.
    static constexpr std::uint32_t kStationMask = (1u << 28) - 1;

    // Takes a finished TCP segment, unlike Syn, so the caller decides its flags and numbers and no
    // sequence number is drawn.
    void Segment(const Mac& dst, const Mac& src, std::uint32_t srcIp, std::uint32_t dstIp, const Bytes& tcp)
    {
        Emit(EthernetII(dst, src, 0x0800, Ipv4(srcIp, dstIp, 6, tcp, ++m_IpId, 0x4000, 64, false)));
    }

    // The whole station number fits in the last four bytes, so different stations get different
    // MACs. The 02:4E prefix keeps them apart from HostMac, which starts with 02:4B.
    static Mac FloodMac(std::uint32_t station)
    {
        return {0x02, 0x4E, static_cast<std::uint8_t>(station >> 24), static_cast<std::uint8_t>(station >> 16),
                static_cast<std::uint8_t>(station >> 8), static_cast<std::uint8_t>(station)};
    }
    // 254 hosts (.1 to .254) in each of the /24 networks from 64.0.0.0 up.
    static std::uint32_t FloodIp(std::uint32_t station)
    {
        return 0x40000000u + ((station / 254) << 8) + station % 254 + 1;
    }

    // The range set aside for dynamic ports. Values may repeat, so a new port alone does not make
    // a flow unique.
    std::uint16_t EphemeralPort() { return static_cast<std::uint16_t>(m_Random.Range(49152, 65535)); }

    void Syn(const Mac& dst, const Mac& src, std::uint32_t srcIp, std::uint32_t dstIp, std::uint16_t sport,
             std::uint16_t dport)
    {
        const Bytes tcp = Tcp(sport, dport, static_cast<std::uint32_t>(m_Random.Next()), 0, 0x02, {});
        Emit(EthernetII(dst, src, 0x0800, Ipv4(srcIp, dstIp, 6, tcp, ++m_IpId, 0x4000, 64, false)));
    }

    void Datagram(const Mac& dst, const Mac& src, std::uint32_t srcIp, std::uint32_t dstIp, std::uint16_t sport,
                  std::uint16_t dport)
    {
        Bytes payload(m_Random.Range(8, 120));
        for (auto& byte : payload)
            byte = static_cast<std::uint8_t>(m_Random.Next());
        Emit(EthernetII(dst, src, 0x0800, Ipv4(srcIp, dstIp, 17, Udp(sport, dport, payload), ++m_IpId, 0x4000, 64, false)));
    }

    // Gaps are at most 100 microseconds, against 2000 in Generator, and frames are stored whole.
    void Emit(Built built)
    {
        Frame frame;
        frame.m_WireLength = static_cast<std::uint32_t>(built.m_Bytes.size());
        m_Time += m_Random.Range(1, 100);
        frame.m_TimeMicroseconds = m_Time;
        frame.m_Data = std::move(built.m_Bytes);
        m_Frames.push_back(std::move(frame));
    }

    Options m_Options;
    Random m_Random;
    // 2024-01-01 00:00:00 UTC.
    std::uint64_t m_Time = 1704067200ULL * 1000000ULL;
    std::uint16_t m_IpId = 0;
    std::vector<Frame> m_Frames;
};

} // namespace

std::vector<Frame> GenerateHostLearningFrames() { return HostLearningScenario().Run(); }

// The first byte, 0x02, marks a locally administered unicast address. Only the low 24 bits of the
// number are used, so hosts 2^24 apart share a MAC.
std::array<std::uint8_t, 6> HostMac(std::uint32_t host)
{
    return {0x02, 0x4B, 0x56, static_cast<std::uint8_t>(host >> 16), static_cast<std::uint8_t>(host >> 8),
            static_cast<std::uint8_t>(host)};
}

// Host 0 is 10.0.0.1. Counting runs straight on through the last byte, so host 255 is 10.0.1.0.
std::uint32_t HostIp(std::uint32_t host) { return 0x0A000001u + host; }

// Spreads the hosts over networks 1 to 4; network 0 is avoided since in IPX it means the local
// network.
std::uint32_t HostIpxNetwork(std::uint32_t host) { return 1 + host % 4; }

// A new generator for each call, so no state passes from one capture to the next.
std::vector<Frame> GenerateFrames(const Options& options) { return Generator(options).Run(); }

std::vector<Frame> GenerateFreshFlowFrames(const Options& options) { return FlowScenario(options).Fresh(); }

std::vector<Frame> GenerateFanoutFrames(const Options& options) { return FlowScenario(options).Fanout(); }

std::vector<Frame> GenerateNewStationFrames(const Options& options) { return FlowScenario(options).NewStations(); }

std::vector<Frame> GenerateSessionFrames(const Options& options) { return FlowScenario(options).Sessions(); }

// Replaces only the times; bytes, lengths and order stay as they are. The same seed and limits
// give the same times again.
void RetimeFrames(std::vector<Frame>& frames, std::uint64_t startMicroseconds, std::uint64_t maxGapMicroseconds,
                  std::uint64_t seed)
{
    // A sequence of its own, so the frames' bytes stay those of the seed.
    Random random(seed ^ 0x54494D45ULL);
    std::uint64_t time = startMicroseconds;
    for (std::size_t i = 0; i < frames.size(); ++i) {
        // The first frame keeps the exact start time. Later gaps run from 1 to the maximum; a
        // maximum of 0 gives all frames the start time and avoids a remainder by zero.
        if (i > 0 && maxGapMicroseconds > 0)
            time += 1 + random.Next() % maxGapMicroseconds;
        frames[i].m_TimeMicroseconds = time;
    }
}

// Builds the whole file in memory: a 24-byte file header, then for each frame a 16-byte record
// header and its bytes.
std::vector<std::uint8_t> MakePcapImage(const std::vector<Frame>& frames)
{
    std::vector<std::uint8_t> image;
    // Writes byte by byte, low byte first, so the result does not depend on the byte order of the
    // machine.
    auto put32 = [&image](std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            image.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    };
    auto put16 = [&image](std::uint32_t v) {
        image.push_back(static_cast<std::uint8_t>(v));
        image.push_back(static_cast<std::uint8_t>(v >> 8));
    };
    // Little-endian header: magic, version 2.4, zone, accuracy, snap length,
    // link type 1 (Ethernet).
    put32(0xA1B2C3D4);
    put16(2);
    put16(4);
    put32(0);
    put32(0);
    put32(65535);
    put32(1);
    for (const Frame& frame : frames) {
        // Seconds and the remaining microseconds are stored apart: 1704067200000500 becomes
        // 1704067200 and 500.
        put32(static_cast<std::uint32_t>(frame.m_TimeMicroseconds / 1000000));
        put32(static_cast<std::uint32_t>(frame.m_TimeMicroseconds % 1000000));
        // Stored length first, then length on the wire. They differ for a cut frame, and a reader
        // finds the next record by the first one.
        put32(static_cast<std::uint32_t>(frame.m_Data.size()));
        put32(frame.m_WireLength);
        image.insert(image.end(), frame.m_Data.begin(), frame.m_Data.end());
    }
    return image;
}

// Returns true only once the file has been closed without error. The error text is written on
// failure and left alone on success. A failed write can leave a partial file behind.
bool WritePcapFile(const std::string& path, const std::vector<Frame>& frames, std::string& error)
{
    const std::vector<std::uint8_t> image = MakePcapImage(frames);
    // Opening replaces an existing file. The smart pointer closes it on the early return after a
    // short write.
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "wb"), &std::fclose);
    if (!file) {
        error = path + ": " + std::strerror(errno);
        return false;
    }
    if (std::fwrite(image.data(), 1, image.size(), file.get()) != image.size()) {
        error = path + ": " + std::strerror(errno);
        return false;
    }
    // The close is checked because buffered data may reach the disk only now. Ownership is
    // released first, or the destructor would close the file a second time.
    if (std::fclose(file.release()) != 0) {
        error = path + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

} // namespace pcapgen
