// Running the tools of the capture tests (korvane-pcapgen, korvane-replay,
// tshark) without a shell, a cache that makes each generated capture and
// each tool's answer about it once for all the tests of a run, and the
// tshark display filters that count, frame by frame, what the decoders
// report for each layer and protocol number, evaluated on the fields of one
// tshark pass over the capture.
#pragma once

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "tests/capture/CaptureTestSupport.h"
#include "tests/support/TextFiles.h"

extern char** environ;

namespace capture_test {

inline std::string GenerateFile(const TempFolder& folder, const std::string& name, const std::vector<std::string>& options)
{
    const std::string path = folder.Path(name);
    std::vector<std::string> args = {KORVANE_PCAPGEN_PATH};
    args.insert(args.end(), options.begin(), options.end());
    args.push_back(path);
    const RunResult run = RunProgram(args, folder);
    EXPECT_EQ(run.m_Status, 0) << run.m_Err;
    return path;
}

// --- the cache of one run ---------------------------------------------------
//
// CTest runs every test in a process of its own, several at a time: what
// several tests ask about the same generated capture is kept in a folder of
// the build tree (emptied by the first test of a CTest run). An entry is
// named after what it depends on, made under a lock on its name by the first
// process that needs it, and appears by a rename, whole or not at all.

inline const std::string& CacheFolder()
{
    static const std::string folder = [] {
        std::filesystem::create_directories(KORVANE_TEST_CACHE_PATH);
        return std::string(KORVANE_TEST_CACHE_PATH);
    }();
    return folder;
}

// A name for a run: a hash of its arguments and, for each argument that
// names a file (a tool, a capture), the file's size and modification time,
// so that a rebuilt tool or a remade capture gets entries of its own.
inline std::string CacheName(const std::vector<std::string>& args)
{
    std::uint64_t hash = 14695981039346656037ull; // FNV-1a
    const auto add = [&hash](const std::string& text) {
        for (const unsigned char c : text)
            hash = (hash ^ c) * 1099511628211ull;
        hash = (hash ^ 0x100) * 1099511628211ull; // ends the field
    };
    for (const std::string& arg : args) {
        add(arg);
        struct stat status {};
        if (::stat(arg.c_str(), &status) == 0 && S_ISREG(status.st_mode))
            add(std::to_string(status.st_size) + "@" + std::to_string(status.st_mtim.tv_sec) + "." +
                std::to_string(status.st_mtim.tv_nsec));
    }
    char name[17];
    std::snprintf(name, sizeof name, "%016llx", static_cast<unsigned long long>(hash));
    return name;
}

// Holds an exclusive lock on PATH (made when missing) for its lifetime; it
// excludes other processes and the other threads of this one alike.
class CacheLock {
public:
    explicit CacheLock(const std::string& path)
        : m_Fd(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600))
    {
        EXPECT_GE(m_Fd, 0) << "cannot open " << path;
        if (m_Fd >= 0)
            while (::flock(m_Fd, LOCK_EX) != 0 && errno == EINTR) {
            }
    }
    ~CacheLock()
    {
        if (m_Fd >= 0)
            ::close(m_Fd);
    }
    CacheLock(const CacheLock&) = delete;
    CacheLock& operator=(const CacheLock&) = delete;

private:
    int m_Fd;
};

// A name beside PATH that no other process or thread writes.
inline std::string PrivateName(const std::string& path)
{
    static std::atomic<unsigned> made{0};
    return path + ".part-" + std::to_string(::getpid()) + "-" + std::to_string(made++);
}

// RunProgram once per run for the same arguments: a later call gives the
// standard output the first successful run wrote (its standard error is not
// kept). A failed run is not kept, and gives its own result.
inline RunResult CachedRun(const std::vector<std::string>& args, const TempFolder& folder)
{
    const std::string path = CacheFolder() + "/" + CacheName(args) + ".out";
    CacheLock lock(path + ".lock");
    if (std::ifstream kept{path, std::ios::binary}) {
        RunResult result;
        result.m_Status = 0;
        result.m_Out = ReadStream(kept);
        return result;
    }
    RunResult run = RunProgram(args, folder);
    if (run.m_Status == 0) {
        const std::string part = PrivateName(path);
        std::ofstream(part, std::ios::binary) << run.m_Out;
        EXPECT_EQ(std::rename(part.c_str(), path.c_str()), 0) << "cannot keep " << path;
    }
    return run;
}

// The capture korvane-pcapgen writes with these options, made once per run.
inline std::string CachedCapture(const std::vector<std::string>& options, const TempFolder& folder)
{
    std::vector<std::string> args = {KORVANE_PCAPGEN_PATH};
    args.insert(args.end(), options.begin(), options.end());
    const std::string path = CacheFolder() + "/" + CacheName(args) + ".pcap";
    CacheLock lock(path + ".lock");
    if (!std::filesystem::exists(path)) {
        const std::string part = PrivateName(path);
        args.push_back(part);
        const RunResult run = RunProgram(args, folder);
        EXPECT_EQ(run.m_Status, 0) << run.m_Err;
        EXPECT_EQ(std::rename(part.c_str(), path.c_str()), 0) << "cannot keep " << path;
    }
    return path;
}

// The capture at `path` with every frame cut to `snapLength` bytes (as a
// capture with that snap length records it: editcap -s), made once per run.
inline std::string CachedCut(const std::string& path, int snapLength, const TempFolder& folder)
{
    std::vector<std::string> args = {"editcap", "-F", "pcap", "-s", std::to_string(snapLength), path};
    const std::string cut = CacheFolder() + "/" + CacheName(args) + ".pcap";
    CacheLock lock(cut + ".lock");
    if (!std::filesystem::exists(cut)) {
        const std::string part = PrivateName(cut);
        args.push_back(part);
        const RunResult run = RunProgram(args, folder);
        EXPECT_EQ(run.m_Status, 0) << run.m_Err;
        EXPECT_EQ(std::rename(part.c_str(), cut.c_str()), 0) << "cannot keep " << cut;
    }
    return cut;
}

// --- what each count means ----------------------------------------------------

// The output row a check counts: a (layer, number) row of --protocols, or,
// for layer kKindColumn, the frames of --decode with that frame kind.
constexpr int kKindColumn = -1;

// Frames too short for their Ethernet header: under 17 bytes an 802.3 frame
// cannot show its LLC header (nor a raw IPX one), SNAP needs 22 and the
// two-byte control field of an LLC I- or S-frame 18. These have the Unknown
// data link (number 0, no frame kind); tshark still shows what it could read.
#define DL_SHORT                                                                                                     \
    "((eth.len && frame.cap_len < 17) || (llc.dsap == 0xaa && frame.cap_len < 22) || "                              \
    "(llc.dsap == 0xf0 && !(llc.control.ftype == 3) && frame.cap_len < 18))"
// A header captured whole, and `n` bytes after it (a display-filter sum):
// frames cut short decode every header that was captured, whatever the
// length fields above claim. IPv4 lies after an Ethernet II (14 bytes) or
// a SNAP header (22 bytes); "#1" takes the outer IPv4 header of an ICMP
// error, which carries another.
#define IP_THEN(n)                                                                                                   \
    "((eth.type == 0x0800 && frame.cap_len >= 14 + ip.hdr_len#1 + " n ") || "                                       \
    "(llc.type == 0x0800 && frame.cap_len >= 22 + ip.hdr_len#1 + " n "))"
#define IP_WHOLE IP_THEN("0")
#define TCP_WHOLE IP_THEN("tcp.hdr_len")
#define UDP_WHOLE IP_THEN("8")
#define ICMP_WHOLE IP_THEN("8")
// The 12-byte DNS header after a UDP header.
#define DNS_WHOLE IP_THEN("20")
// NetBIOS over LLC, the frames that carry a NetBIOS header (UI and I-frames)
// and the LLC link frames (S-frames, U-frames other than UI).
#define NB_DATA "(llc.dsap == 0xf0 && (llc.control.ftype == 0 || llc.control == 0x0003))"
#define NB_CTRL "(llc.dsap == 0xf0 && (llc.control.ftype == 1 || (llc.control.ftype == 3 && !(llc.control == 0x0003))))"
// A NetBIOS header that was captured whole: 44 bytes with names after the
// 17-byte LLC UI header, 14 without names after an 18-byte I-frame header.
#define NB_HEADER "((llc.control == 0x0003 && frame.cap_len >= 61) || (llc.control.ftype == 0 && frame.cap_len >= 32))"
// IPX in its four encapsulations.
#define IPX_FRAME                                                                                                   \
    "((eth.type == 0x8137 || llc.type == 0x8137 || llc.dsap == 0xe0 || (eth.len && frame[14:2] == ff:ff)) && " \
    "!" DL_SHORT ")"
// The 30-byte IPX header captured whole after its encapsulation: Ethernet II
// or raw 802.3 (14 bytes), LLC (17) or SNAP (22).
#define IPX_WHOLE                                                                                                   \
    "(((eth.type == 0x8137 || (eth.len && frame[14:2] == ff:ff)) && frame.cap_len >= 44) || "                      \
    "(llc.dsap == 0xe0 && frame.cap_len >= 47) || (llc.type == 0x8137 && frame.cap_len >= 52))"
// ARP and reverse ARP decode when the 28-byte Ethernet/IPv4 ARP header was
// captured (14 + 28 bytes).
#define ARP_WHOLE "frame.cap_len >= 42"
// With IP reassembly off, tshark dissects a first fragment's UDP or ICMP
// header in place, as the decoders do; later fragments (offset > 0) have
// no transport decoder here (transport 255). An ICMP error carries the IP
// header of the datagram it reports: "!icmp" keeps that inner UDP header
// from counting as UDP. A datagram whose IPv4 header was captured has the
// transport number of its protocol field, even where the transport header
// itself was cut (nothing above it is decoded then).
#define T_TCP "(ip.proto == 6 && !icmp && ip.frag_offset == 0 && " IP_WHOLE ")"
#define T_UDP "(ip.proto == 17 && !icmp && ip.frag_offset == 0 && " IP_WHOLE ")"
#define T_ICMP "(ip.proto == 1 && ip.frag_offset == 0 && " IP_WHOLE ")"
#define T_ARP "((eth.type == 0x0806 || eth.type == 0x8035) && " ARP_WHOLE ")"
#define T_IPX "(" IPX_FRAME " && " IPX_WHOLE ")"
#define T_NB "(" NB_DATA " && " NB_HEADER ")"
// TCP segments with SYN, FIN or RST set have no session number.
#define TCP_DATA "tcp.flags.syn == 0 && tcp.flags.fin == 0 && tcp.flags.reset == 0"

struct ProtocolCheck {
    const char* m_What;
    int m_Layer;
    int m_Number;
    const char* m_Filter;
    // Rare in a generated file: may count nothing. Every other check must
    // count frames in the first file, so a filter that silently matches
    // nothing (a misnamed field) cannot pass unnoticed.
    bool m_Rare = false;
};

inline const ProtocolCheck kChecks[] = {
    // Data link (layer 0) and the Ethernet frame kinds.
    {"Ethernet data link", 0, 1, "!" DL_SHORT},
    {"data link too short", 0, 0, DL_SHORT, true},
    {"kind: Ethernet II", kKindColumn, 2, "eth.type"},
    {"kind: raw 802.3 (IPX)", kKindColumn, 1, "eth.len && frame[14:2] == ff:ff && !" DL_SHORT},
    {"kind: 802.2 LLC", kKindColumn, 3,
     "llc && !(llc.dsap == 0xaa) && !" NB_CTRL " && !" DL_SHORT},
    {"kind: LLC S-frame", kKindColumn, 5, "llc.dsap == 0xf0 && llc.control.ftype == 1 && !" DL_SHORT},
    {"kind: LLC U-frame", kKindColumn, 6, "llc.dsap == 0xf0 && llc.control.ftype == 3 && !(llc.control == 0x0003)"},
    {"kind: SNAP", kKindColumn, 7, "llc.oui == 0 && !" DL_SHORT},
    {"kind: vendor SNAP", kKindColumn, 8, "llc.oui && !(llc.oui == 0) && !" DL_SHORT},
    {"kind: none (data link Unknown)", kKindColumn, -1, DL_SHORT, true},

    // Network (layer 1).
    {"IP", 1, 0x0800, "(eth.type == 0x0800 || llc.type == 0x0800) && !" DL_SHORT},
    // Reverse ARP takes the ARP number once decoded; one cut inside its
    // header keeps its own EtherType.
    {"ARP and reverse ARP", 1, 0x0806, "eth.type == 0x0806 || (eth.type == 0x8035 && " ARP_WHOLE ")"},
    {"reverse ARP cut short", 1, 0x8035, "eth.type == 0x8035 && !(" ARP_WHOLE ")", true},
    {"IPX", 1, 0x8137, IPX_FRAME},
    {"NetBEUI", 1, 0xFF18, NB_DATA " && !" DL_SHORT},
    {"NetBEUI control", 1, 0xFF19, NB_CTRL " && !" DL_SHORT},
    {"IPv6", 1, 0x86DD, "eth.type == 0x86dd"},
    {"vendor SNAP protocol", 1, 0x2000, "llc.cisco_pid == 0x2000 && !" DL_SHORT},
    // Spanning tree (SAP 0x42) maps to no network protocol.
    {"no network protocol", 1, 0, DL_SHORT " || llc.dsap == 0x42"},

    // Transport (layer 2).
    {"TCP", 2, 6, T_TCP},
    // A first UDP fragment keeps the number 17 (its header is there; the
    // datagram it announces is not, so nothing above it is decoded).
    {"UDP", 2, 17, T_UDP},
    {"ICMP", 2, 1, T_ICMP},
    {"ARP request", 2, 257, "arp.opcode == 1 && " ARP_WHOLE},
    {"ARP reply", 2, 258, "arp.opcode == 2 && " ARP_WHOLE},
    {"reverse ARP request", 2, 259, "arp.opcode == 3 && " ARP_WHOLE},
    {"IPX type 0", 2, 272, "ipx.packet_type == 0 && " T_IPX},
    {"IPX RIP", 2, 273, "ipx.packet_type == 1 && " T_IPX},
    {"IPX PEP", 2, 276, "ipx.packet_type == 4 && " T_IPX},
    {"SPX", 2, 277, "ipx.packet_type == 5 && " T_IPX},
    {"IPX NCP", 2, 289, "ipx.packet_type == 17 && " T_IPX},
    {"IPX NetBIOS", 2, 292, "ipx.packet_type == 20 && " T_IPX},
    {"NetBIOS name management", 2, 337, "netbios.command == 0x01 && " T_NB},
    {"NetBIOS datagram", 2, 338, "netbios.command == 0x08 && " T_NB},
    {"NetBIOS diagnostic", 2, 339, "netbios.command == 0x03 && " T_NB},
    {"NetBIOS session", 2, 340,
     "(netbios.command == 0x0a || netbios.command == 0x16 || netbios.command == 0x1f) && " T_NB},
    {"LLC control frames", 2, 0, NB_CTRL " && !" DL_SHORT},
    {"no transport decoded", 2, 255,
     "!(" T_TCP " || " T_UDP " || " T_ICMP " || " T_ARP " || " T_IPX " || " T_NB " || (" NB_CTRL " && !" DL_SHORT
     "))"},

    // Session (layer 3).
    {"DNS", 3, 53, "udp.dstport == 53 && " T_UDP " && " UDP_WHOLE},
    {"BOOTP (broadcast)", 3, 67, "udp.dstport == 67 && " T_UDP " && " UDP_WHOLE},
    {"SSDP (multicast)", 3, 1900, "udp.dstport == 1900 && " T_UDP " && " UDP_WHOLE},
    {"HTTP", 3, 80, "tcp.dstport == 80 && " TCP_DATA " && " T_TCP " && " TCP_WHOLE},
    {"ICMP echo", 3, 0xE008, "icmp.type == 8 && " T_ICMP " && " ICMP_WHOLE},
    {"ICMP echo reply", 3, 0xE000, "icmp.type == 0 && " T_ICMP " && " ICMP_WHOLE},
    {"ICMP unreachable", 3, 0xE003, "icmp.type == 3 && " T_ICMP " && " ICMP_WHOLE},
    {"NetBIOS ADD_NAME_QUERY", 3, 0xE101, "netbios.command == 0x01 && " T_NB},
    {"NetBIOS NAME_QUERY", 3, 0xE10A, "netbios.command == 0x0a && " T_NB},
    {"NetBIOS DATAGRAM", 3, 0xE108, "netbios.command == 0x08 && " T_NB},
    {"NetBIOS DATA_ONLY_LAST", 3, 0xE116, "netbios.command == 0x16 && " T_NB},
    {"NetBIOS SESSION_ALIVE", 3, 0xE11F, "netbios.command == 0x1f && " T_NB},

    // Presentation (layer 4): the DNS operation of what is sent to port 53.
    {"DNS standard query", 4, 256, "udp.dstport == 53 && dns.flags.opcode == 0 && " T_UDP " && " DNS_WHOLE},
    {"DNS server status", 4, 258, "udp.dstport == 53 && dns.flags.opcode == 2 && " T_UDP " && " DNS_WHOLE},
};

// --- the filters in one tshark pass --------------------------------------------
//
// tshark takes one display filter per run, and the checks have some fifty.
// So tshark reads a capture once and prints, frame by frame, every field
// that the filters name, each occurrence of it (-T fields -E occurrence=a),
// and the filters are evaluated here by tshark's rules for the part of the
// display-filter language that they use:
//   field               the field is there (once or more);
//   a == b, a >= b, a < b   some value of a and some value of b compare so
//                       (a field has a value per occurrence, none when it is
//                       not there);
//   a + b               every sum of a value of a and a value of b;
//   field#1             the values of the field's first layer;
//   frame[o:n]          the n bytes at offset o of the captured frame (read
//                       from the file), none when they were not captured;
//   aa:bb               bytes, compared with a slice as the number they spell;
//   !, &&, || and parentheses.
// A filter that uses anything else fails the test that evaluates it.

// One frame: the values of each field that the filters name (indexed as
// DisplayFilter numbered the fields), whether it is there at all (a
// protocol is there without a value), and the captured bytes.
struct FilterFrame {
    std::vector<std::vector<std::int64_t>> m_Values;
    std::vector<bool> m_Present;
    const std::vector<std::uint8_t>* m_Bytes = nullptr;
};

class DisplayFilter {
public:
    using Values = std::vector<std::int64_t>;
    using ValueOf = std::function<Values(const FilterFrame&)>;
    using Test = std::function<bool(const FilterFrame&)>;

    // Parses the filter; the fields it names are added to `fields` (field
    // name -> index into FilterFrame::m_Values). Failed() says when the
    // filter is not in the part of the language understood here.
    DisplayFilter(const std::string& text, std::map<std::string, std::size_t>& fields)
        : m_Text(text)
        , m_Fields(fields)
    {
        Tokenize();
        m_Test = Or();
        if (m_Next != m_Tokens.size())
            Fail("unexpected '" + m_Tokens[m_Next] + "'");
    }

    const std::string& Failed() const { return m_Error; }
    bool Matches(const FilterFrame& frame) const { return m_Error.empty() && m_Test(frame); }

private:
    void Fail(const std::string& why)
    {
        if (m_Error.empty())
            m_Error = why + " in: " + m_Text;
    }

    // Words (field names, numbers, bytes) and operators. Inside brackets a
    // colon stands alone; outside, two hex digits followed by a colon begin
    // a byte string.
    void Tokenize()
    {
        int brackets = 0;
        for (std::size_t at = 0; at < m_Text.size();) {
            const char c = m_Text[at];
            if (c == ' ') {
                ++at;
                continue;
            }
            const std::string two = m_Text.substr(at, 2);
            if (two == "&&" || two == "||" || two == "==" || two == ">=") {
                m_Tokens.push_back(two);
                at += 2;
                continue;
            }
            if (std::string("()!<+#[]:").find(c) != std::string::npos) {
                brackets += c == '[' ? 1 : c == ']' ? -1 : 0;
                m_Tokens.emplace_back(1, c);
                ++at;
                continue;
            }
            std::size_t end = at;
            const auto word = [](char w) {
                return std::isalnum(static_cast<unsigned char>(w)) || w == '_' || w == '.';
            };
            while (end < m_Text.size() && word(m_Text[end]))
                ++end;
            if (end == at) {
                Fail(std::string("unknown character '") + c + "'");
                return;
            }
            if (brackets == 0 && end - at == 2 && end < m_Text.size() && m_Text[end] == ':') {
                const auto hex = [this](std::size_t i) {
                    return std::isxdigit(static_cast<unsigned char>(m_Text[i])) != 0;
                };
                while (end + 2 < m_Text.size() && m_Text[end] == ':' && hex(end + 1) && hex(end + 2))
                    end += 3;
            }
            m_Tokens.push_back(m_Text.substr(at, end - at));
            at = end;
        }
    }

    const std::string& Peek() const
    {
        static const std::string none;
        return m_Next < m_Tokens.size() ? m_Tokens[m_Next] : none;
    }
    bool Take(const std::string& token)
    {
        if (Peek() != token)
            return false;
        ++m_Next;
        return true;
    }
    std::string TakeWord()
    {
        const std::string word = Peek();
        if (word.empty() || !(std::isalnum(static_cast<unsigned char>(word[0])) || word[0] == '_')) {
            Fail("a field or a number expected at '" + word + "'");
            return "0";
        }
        ++m_Next;
        return word;
    }

    Test Or()
    {
        Test left = And();
        while (Take("||")) {
            Test right = And();
            left = [left, right](const FilterFrame& f) { return left(f) || right(f); };
        }
        return left;
    }
    Test And()
    {
        Test left = Unary();
        while (Take("&&")) {
            Test right = Unary();
            left = [left, right](const FilterFrame& f) { return left(f) && right(f); };
        }
        return left;
    }
    Test Unary()
    {
        if (Take("!")) {
            Test inner = Unary();
            return [inner](const FilterFrame& f) { return !inner(f); };
        }
        if (Take("(")) {
            Test inner = Or();
            if (!Take(")"))
                Fail("')' expected");
            return inner;
        }
        return Comparison();
    }
    Test Comparison()
    {
        const std::size_t first = m_Next;
        ValueOf left = Sum();
        const std::string op = Peek();
        if (op != "==" && op != ">=" && op != "<") {
            // A field alone: whether it is there.
            if (m_Next != first + 1 || !m_LastField) {
                Fail("a comparison expected after '" + m_Tokens[first] + "'");
                return [](const FilterFrame&) { return false; };
            }
            const std::size_t field = *m_LastField;
            return [field](const FilterFrame& f) { return f.m_Present[field]; };
        }
        ++m_Next;
        ValueOf right = Sum();
        const char kind = op[0]; // '=', '>' or '<'
        return [left, right, kind](const FilterFrame& f) {
            const Values a = left(f);
            const Values b = right(f);
            for (const std::int64_t x : a)
                for (const std::int64_t y : b)
                    if (kind == '=' ? x == y : kind == '>' ? x >= y : x < y)
                        return true;
            return false;
        };
    }
    ValueOf Sum()
    {
        ValueOf left = Term();
        while (Take("+")) {
            m_LastField.reset();
            ValueOf right = Term();
            left = [left, right](const FilterFrame& f) {
                Values sums;
                for (const std::int64_t x : left(f))
                    for (const std::int64_t y : right(f))
                        sums.push_back(x + y);
                return sums;
            };
        }
        return left;
    }
    ValueOf Term()
    {
        m_LastField.reset();
        const std::string word = TakeWord();
        if (std::isdigit(static_cast<unsigned char>(word[0])) && word.find(':') == std::string::npos) {
            const std::int64_t number = std::stoll(word, nullptr, 0);
            return [number](const FilterFrame&) { return Values{number}; };
        }
        if (word.find(':') != std::string::npos) {
            std::int64_t bytes = 0;
            for (std::size_t at = 0; at < word.size(); at += 3)
                bytes = bytes << 8 | std::stoll(word.substr(at, 2), nullptr, 16);
            return [bytes](const FilterFrame&) { return Values{bytes}; };
        }
        if (word == "frame" && Take("[")) {
            const std::size_t offset = std::stoul(TakeWord());
            std::size_t length = 0;
            if (!Take(":") || (length = std::stoul(TakeWord())) == 0 || length > 4 || !Take("]"))
                Fail("a slice [offset:length] expected");
            return [offset, length](const FilterFrame& f) {
                if (f.m_Bytes == nullptr || f.m_Bytes->size() < offset + length)
                    return Values{};
                std::int64_t value = 0;
                for (std::size_t i = 0; i < length; ++i)
                    value = value << 8 | (*f.m_Bytes)[offset + i];
                return Values{value};
            };
        }
        const std::size_t field = m_Fields.emplace(word, m_Fields.size()).first->second;
        if (Take("#")) {
            if (TakeWord() != "1")
                Fail("only the first layer (#1) is understood");
            return [field](const FilterFrame& f) {
                const Values& all = f.m_Values[field];
                return all.empty() ? Values{} : Values{all.front()};
            };
        }
        m_LastField = field;
        return [field](const FilterFrame& f) { return f.m_Values[field]; };
    }

    std::string m_Text;
    std::map<std::string, std::size_t>& m_Fields;
    std::vector<std::string> m_Tokens;
    std::size_t m_Next = 0;
    std::optional<std::size_t> m_LastField;
    std::string m_Error;
    Test m_Test;
};

// The captured bytes of each frame of a classic pcap file, in file order.
inline std::vector<std::vector<std::uint8_t>> CapturedFrames(const std::string& path)
{
    const std::vector<std::uint8_t> file = ReadBytes(path);
    std::vector<std::vector<std::uint8_t>> frames;
    if (file.size() < 24)
        return frames;
    // The magic number in the file's byte order: d4 c3 b2 a1 (or 4d 3c b2 a1,
    // nanoseconds) when little-endian.
    const bool little = file[0] == 0xd4 || file[0] == 0x4d;
    const auto field = [&](std::size_t at) {
        return little ? std::uint32_t{file[at]} | std::uint32_t{file[at + 1]} << 8 |
                            std::uint32_t{file[at + 2]} << 16 | std::uint32_t{file[at + 3]} << 24
                      : std::uint32_t{file[at]} << 24 | std::uint32_t{file[at + 1]} << 16 |
                            std::uint32_t{file[at + 2]} << 8 | std::uint32_t{file[at + 3]};
    };
    for (std::size_t at = 24; at + 16 <= file.size();) {
        const std::size_t length = field(at + 8);
        at += 16;
        if (at + length > file.size())
            break;
        frames.emplace_back(file.begin() + static_cast<std::ptrdiff_t>(at),
                            file.begin() + static_cast<std::ptrdiff_t>(at + length));
        at += length;
    }
    return frames;
}

// What tshark says of a capture: each frame's length on the wire (frame.len)
// in file order, and the frames each check's display filter matches.
struct TsharkAnswers {
    std::vector<std::uint64_t> m_FrameLengths;
    std::vector<std::uint64_t> m_Counts; // one per entry of kChecks
};

// One tshark pass over a classic pcap file (its output made once per run),
// the checks' filters evaluated on the fields it printed.
inline TsharkAnswers TsharkCounts(const std::string& file, const TempFolder& folder)
{
    std::map<std::string, std::size_t> fields = {{"frame.len", 0}};
    std::vector<DisplayFilter> filters;
    for (const ProtocolCheck& check : kChecks) {
        filters.emplace_back(check.m_Filter, fields);
        EXPECT_EQ(filters.back().Failed(), "");
    }
    std::vector<std::string> args = {"tshark", "-n", "-r", file, "-o", "ip.defragment:FALSE", "-T", "fields",
                                     "-E", "occurrence=a", "-E", "aggregator=,"};
    std::vector<std::string> names(fields.size());
    for (const auto& [name, index] : fields)
        names[index] = name;
    for (const std::string& name : names) {
        args.push_back("-e");
        args.push_back(name);
    }
    const RunResult run = CachedRun(args, folder);
    EXPECT_EQ(run.m_Status, 0) << run.m_Err;

    const std::vector<std::vector<std::uint8_t>> bytes = CapturedFrames(file);
    const std::vector<std::string> lines = SplitLines(run.m_Out);
    EXPECT_EQ(lines.size(), bytes.size()) << "tshark and the file differ in their frames";
    TsharkAnswers answers;
    answers.m_Counts.assign(std::size(kChecks), 0);
    FilterFrame frame;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        frame.m_Values.assign(names.size(), {});
        frame.m_Present.assign(names.size(), false);
        frame.m_Bytes = i < bytes.size() ? &bytes[i] : nullptr;
        std::size_t column = 0;
        std::istringstream row(lines[i]);
        for (std::string text; column < names.size() && std::getline(row, text, '\t'); ++column) {
            std::istringstream values(text);
            for (std::string value; std::getline(values, value, ',');) {
                frame.m_Present[column] = true;
                if (value == names[column])
                    continue; // a protocol prints its name: it is there, without a value
                const bool hex = value.starts_with("0x");
                std::size_t used = 0;
                try {
                    frame.m_Values[column].push_back(std::stoll(value, &used, hex ? 16 : 10));
                } catch (const std::logic_error&) {
                }
                if (used != value.size())
                    ADD_FAILURE() << "tshark printed " << names[column] << " as '" << value << "', not a number";
            }
        }
        if (frame.m_Values[0].size() != 1) {
            ADD_FAILURE() << "no frame length in tshark's line: " << lines[i];
            continue;
        }
        answers.m_FrameLengths.push_back(static_cast<std::uint64_t>(frame.m_Values[0][0]));
        for (std::size_t check = 0; check < filters.size(); ++check)
            answers.m_Counts[check] += filters[check].Matches(frame) ? 1 : 0;
    }
    return answers;
}

} // namespace capture_test
