// Running the tools of the capture tests (korvane-pcapgen, korvane-replay,
// tshark) without a shell, a cache that makes each generated capture and
// each tool's answer about it once for all the tests of a run, and the
// tshark display filters that count, frame by frame, what the decoders
// report for each layer and protocol number.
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
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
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

// Frame counts of every check: one tshark run per filter, a few at a time
// (io,stat columns would take them in one run, but io,stat leaves out now
// and then a frame that the display filter matches).
inline std::vector<std::uint64_t> TsharkCounts(const std::string& file, const TempFolder& folder)
{
    std::vector<std::uint64_t> counts(std::size(kChecks));
    std::vector<std::string> failures(std::size(kChecks));
    std::atomic<std::size_t> next{0};
    auto worker = [&] {
        for (std::size_t i = next++; i < std::size(kChecks); i = next++) {
            const RunResult run = CachedRun({"tshark", "-n", "-r", file, "-o", "ip.defragment:FALSE", "-Y",
                                             kChecks[i].m_Filter, "-T", "fields", "-e", "frame.number"},
                                            folder);
            if (run.m_Status != 0)
                failures[i] = run.m_Err;
            counts[i] = SplitLines(run.m_Out).size();
        }
    };
    const unsigned threads = std::clamp(std::thread::hardware_concurrency(), 1u, 8u);
    std::vector<std::thread> pool;
    for (unsigned t = 0; t < threads; ++t)
        pool.emplace_back(worker);
    for (std::thread& thread : pool)
        thread.join();
    for (std::size_t i = 0; i < std::size(kChecks); ++i)
        EXPECT_EQ(failures[i], "") << "tshark failed on: " << kChecks[i].m_Filter;
    return counts;
}

} // namespace capture_test
