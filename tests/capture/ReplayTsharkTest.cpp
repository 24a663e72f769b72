// korvane-pcapgen and korvane-replay end to end: capture files made by the
// generator are decoded through the offline adapter, and the per-protocol
// frame counts are compared with tshark's counts for the same files, using
// display filters written to match this decoder's rules (all of a file's
// filters and its frame lengths in one tshark pass, made once per run).
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "tests/capture/CaptureTestSupport.h"
#include "tests/capture/TsharkTestSupport.h"
#include "tests/support/TextFiles.h"

namespace {

using namespace capture_test;

struct GeneratedCapture {
    const char* m_Name;
    std::vector<std::string> m_Options;
    // Every frame cut to this many bytes afterwards (editcap -s); 0: as made.
    int m_SnapLength = 0;
};

void PrintTo(const GeneratedCapture& c, std::ostream* out)
{
    *out << c.m_Name;
}

const GeneratedCapture kCaptures[] = {
    {"mixed", {"--seed", "1", "--frames", "4000", "--hosts", "40"}},
    {"many_hosts_many_cuts", {"--seed", "77", "--frames", "3000", "--hosts", "400", "--truncate", "15"}},
    // Most frames cut, most of them after their transport header.
    {"mixed_with_a_snap_length_of_96", {"--seed", "1", "--frames", "4000", "--hosts", "40"}, 96},
};

class ReplayTsharkTest : public ::testing::TestWithParam<GeneratedCapture> {
protected:
    void SetUp() override
    {
        if (!HaveProgram("tshark"))
            GTEST_SKIP() << "tshark is not installed: no comparison";
        m_File = CachedCapture(GetParam().m_Options, m_Folder);
        if (GetParam().m_SnapLength != 0) {
            if (!HaveProgram("editcap"))
                GTEST_SKIP() << "editcap is not installed: no capture to cut";
            m_File = CachedCut(m_File, GetParam().m_SnapLength, m_Folder);
        }
    }

    // What korvane-replay prints in this mode for the capture.
    std::string Replay(const char* mode)
    {
        const RunResult run = CachedRun({KORVANE_REPLAY_PATH, mode, m_File}, m_Folder);
        EXPECT_EQ(run.m_Status, 0) << run.m_Err;
        return run.m_Out;
    }

    TempFolder m_Folder;
    std::string m_File;
};

TEST_P(ReplayTsharkTest, ProtocolCountsMatchTshark)
{
    std::map<std::pair<int, int>, std::uint64_t> ours;
    const std::vector<std::string> rows = SplitLines(Replay("--protocols"));
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows[0], "layer,number,name,frames,octets");
    for (std::size_t i = 1; i < rows.size(); ++i) {
        const std::vector<std::string> f = SplitCsv(rows[i]);
        ASSERT_EQ(f.size(), 5u) << rows[i];
        ours[{std::stoi(f[0]), std::stoi(f[1])}] = std::stoull(f[3]);
    }
    const std::vector<std::string> frames = SplitLines(Replay("--decode"));
    ASSERT_FALSE(frames.empty());
    EXPECT_EQ(frames[0], "frame,datalink,network,transport,session,presentation,application,kind,frame_length,wire_length");
    for (std::size_t i = 1; i < frames.size(); ++i) {
        const std::vector<std::string> f = SplitCsv(frames[i]);
        ASSERT_EQ(f.size(), 10u) << frames[i];
        ++ours[{kKindColumn, std::stoi(f[7])}];
    }

    const std::vector<std::uint64_t> theirs = TsharkCounts(m_File, m_Folder).m_Counts;
    ASSERT_EQ(theirs.size(), std::size(kChecks));
    for (std::size_t i = 0; i < std::size(kChecks); ++i) {
        const ProtocolCheck& check = kChecks[i];
        const auto found = ours.find({check.m_Layer, check.m_Number});
        const std::uint64_t count = found == ours.end() ? 0 : found->second;
        if (!check.m_Rare && std::string(GetParam().m_Name) == kCaptures[0].m_Name) {
            EXPECT_GT(theirs[i], 0u) << check.m_What << ": the filter matches nothing";
        }
        EXPECT_EQ(count, theirs[i]) << check.m_What << " (layer " << check.m_Layer << ", number " << check.m_Number
                                    << "); tshark filter: " << check.m_Filter;
    }
}

// The frame length is the length on the wire (tshark's frame.len, whether
// or not the frame was captured whole, even inside its Ethernet header)
// plus the 4-byte frame check sequence, the wire length that length plus 20
// bytes of preamble and gap; the octets of the data link's rows add up the
// frame lengths.
TEST_P(ReplayTsharkTest, LengthsFollowTheLengthOnTheWire)
{
    const std::vector<std::uint64_t> wire = TsharkCounts(m_File, m_Folder).m_FrameLengths;
    const std::vector<std::string> rows = SplitLines(Replay("--decode"));
    ASSERT_EQ(rows.size(), wire.size() + 1);
    std::uint64_t frameLengths = 0;
    for (std::size_t i = 0; i < wire.size(); ++i) {
        const std::vector<std::string> f = SplitCsv(rows[i + 1]);
        ASSERT_EQ(f.size(), 10u);
        const int length = static_cast<int>(wire[i]);
        EXPECT_EQ(std::stoi(f[8]), length + 4) << "frame " << f[0];
        EXPECT_EQ(std::stoi(f[9]), length + 20) << "frame " << f[0];
        frameLengths += std::stoull(f[8]);
    }

    std::uint64_t octets = 0;
    for (const std::string& row : SplitLines(Replay("--protocols"))) {
        const std::vector<std::string> f = SplitCsv(row);
        if (f.size() == 5 && f[0] == "0")
            octets += std::stoull(f[4]);
    }
    EXPECT_EQ(octets, frameLengths);
}

INSTANTIATE_TEST_SUITE_P(GeneratedCaptures, ReplayTsharkTest, ::testing::ValuesIn(kCaptures),
                         [](const auto& info) { return std::string(info.param.m_Name); });

// Every frame cut to 20 bytes (editcap -s 20): the file decodes without a
// fault, nothing above the network layer is decoded, since no network
// header of the mix fits in the 6 bytes left after an Ethernet II header,
// and every frame keeps the lengths it has in the file it was cut from.
TEST(ReplayTruncatedTest, SnapLength20DecodesCleanly)
{
    if (!HaveProgram("editcap"))
        GTEST_SKIP() << "editcap is not installed";
    TempFolder folder;
    const std::string full = GenerateFile(folder, "full.pcap", {"--seed", "5", "--frames", "3000", "--hosts", "50"});
    const std::string cut = folder.Path("cut.pcap");
    const RunResult editcap = RunProgram({"editcap", "-s", "20", full, cut}, folder);
    ASSERT_EQ(editcap.m_Status, 0) << editcap.m_Err;

    const RunResult decode = RunProgram({KORVANE_REPLAY_PATH, "--decode", cut}, folder);
    EXPECT_EQ(decode.m_Status, 0);
    EXPECT_EQ(decode.m_Err, "");
    const std::vector<std::string> rows = SplitLines(decode.m_Out);
    ASSERT_EQ(rows.size(), 3001u);
    const RunResult whole = RunProgram({KORVANE_REPLAY_PATH, "--decode", full}, folder);
    EXPECT_EQ(whole.m_Status, 0);
    const std::vector<std::string> wholeRows = SplitLines(whole.m_Out);
    ASSERT_EQ(wholeRows.size(), rows.size());
    for (std::size_t i = 1; i < rows.size(); ++i) {
        const std::vector<std::string> f = SplitCsv(rows[i]);
        ASSERT_EQ(f.size(), 10u);
        EXPECT_TRUE(f[3] == "255" || f[3] == "0") << rows[i];
        EXPECT_EQ(f[4], "0") << rows[i];
        EXPECT_EQ(f[5], "0") << rows[i];
        EXPECT_EQ(f[6], "0") << rows[i];
        const std::vector<std::string> w = SplitCsv(wholeRows[i]);
        ASSERT_EQ(w.size(), 10u);
        EXPECT_EQ(f[8], w[8]) << rows[i];
        EXPECT_EQ(f[9], w[9]) << rows[i];
    }

    const RunResult protocols = RunProgram({KORVANE_REPLAY_PATH, "--protocols", cut}, folder);
    EXPECT_EQ(protocols.m_Status, 0);
    EXPECT_EQ(protocols.m_Err, "");
}

TEST(ReplayToolTest, RejectsWhatItCannotRead)
{
    TempFolder folder;
    const std::string text = folder.Path("notes.txt");
    std::ofstream(text) << "not a capture file\n";
    struct Case {
        const char* m_What;
        std::vector<std::string> m_Args;
        int m_Status;
    };
    const Case cases[] = {
        {"missing file", {"--protocols", folder.Path("missing.pcap")}, 1},
        {"not a capture file", {"--decode", text}, 1},
        {"unknown mode", {"--everything", text}, 2},
        {"no file", {"--decode"}, 2},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {KORVANE_REPLAY_PATH};
        args.insert(args.end(), c.m_Args.begin(), c.m_Args.end());
        const RunResult run = RunProgram(args, folder);
        EXPECT_EQ(run.m_Status, c.m_Status) << c.m_What;
        EXPECT_NE(run.m_Err, "") << c.m_What;
    }
}

// Source hardware addresses of a classic little-endian pcap file's frames.
std::set<std::string> SourceMacs(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    const std::string text = ReadStream(in);
    const std::vector<unsigned char> bytes(text.begin(), text.end());
    std::set<std::string> macs;
    std::size_t at = 24;
    while (at + 16 <= bytes.size()) {
        const std::uint32_t capLen = bytes[at + 8] | (bytes[at + 9] << 8) | (bytes[at + 10] << 16) |
                                     (std::uint32_t{bytes[at + 11]} << 24);
        at += 16;
        if (at + capLen > bytes.size())
            break;
        if (capLen >= 12)
            macs.insert(std::string(bytes.begin() + static_cast<std::ptrdiff_t>(at + 6),
                                    bytes.begin() + static_cast<std::ptrdiff_t>(at + 12)));
        at += capLen;
    }
    return macs;
}

// The same options give the same file; the host count is the number of
// stations that send.
TEST(PcapGenTest, DeterministicWithTheHostsAsked)
{
    TempFolder folder;
    const std::vector<std::string> options = {"--seed", "9", "--frames", "4000", "--hosts", "300"};
    const std::string first = GenerateFile(folder, "first.pcap", options);
    const std::string second = GenerateFile(folder, "second.pcap", options);
    const std::string other = GenerateFile(folder, "other.pcap", {"--seed", "10", "--frames", "4000", "--hosts", "300"});
    auto read = [](const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return ReadStream(in);
    };
    EXPECT_EQ(read(first), read(second));
    EXPECT_NE(read(first), read(other));
    const std::set<std::string> macs = SourceMacs(first);
    EXPECT_GE(macs.size(), 280u);
    EXPECT_LE(macs.size(), 300u);
}


// One record of a classic little-endian pcap file.
struct Record {
    std::uint64_t m_TimeMicroseconds = 0;
    std::vector<unsigned char> m_Data;
};

std::vector<Record> ReadRecords(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    const std::string text = ReadStream(in);
    const std::vector<unsigned char> bytes(text.begin(), text.end());
    auto le32 = [&bytes](std::size_t at) {
        return bytes[at] | (bytes[at + 1] << 8) | (bytes[at + 2] << 16) | (std::uint32_t{bytes[at + 3]} << 24);
    };
    std::vector<Record> records;
    std::size_t at = 24;
    while (at + 16 <= bytes.size()) {
        const std::uint32_t capLen = le32(at + 8);
        Record record;
        record.m_TimeMicroseconds = std::uint64_t{le32(at)} * 1000000 + le32(at + 4);
        at += 16;
        if (at + capLen > bytes.size())
            break;
        record.m_Data.assign(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                             bytes.begin() + static_cast<std::ptrdiff_t>(at + capLen));
        records.push_back(std::move(record));
        at += capLen;
    }
    return records;
}

// The fields of an Ethernet II / IPv4 / TCP or UDP frame the new-flow
// scenarios are about; m_Valid is false when the frame is not one, its IPv4
// header checksum is wrong, or a TCP segment is not a bare SYN.
struct FlowFrame {
    bool m_Valid = false;
    std::string m_SrcMac, m_DstMac;
    std::uint32_t m_SrcIp = 0, m_DstIp = 0;
    int m_Protocol = 0;
    std::uint16_t m_SrcPort = 0, m_DstPort = 0;
};

FlowFrame ParseFlowFrame(const std::vector<unsigned char>& d)
{
    FlowFrame f;
    auto be16 = [&d](std::size_t at) { return static_cast<std::uint16_t>((d[at] << 8) | d[at + 1]); };
    auto be32 = [&](std::size_t at) { return (std::uint32_t{be16(at)} << 16) | be16(at + 2); };
    if (d.size() < 14 + 20 + 8 || be16(12) != 0x0800 || d[14] != 0x45)
        return f;
    std::uint32_t sum = 0;
    for (std::size_t i = 14; i < 34; i += 2)
        sum += be16(i);
    while (sum >> 16)
        sum = (sum & 0xFFFF) + (sum >> 16);
    f.m_Protocol = d[23];
    const bool syn = f.m_Protocol == 6 && d.size() >= 34 + 20 && d[34 + 13] == 0x02;
    if (sum != 0xFFFF || !(syn || f.m_Protocol == 17))
        return f;
    f.m_DstMac.assign(d.begin(), d.begin() + 6);
    f.m_SrcMac.assign(d.begin() + 6, d.begin() + 12);
    f.m_SrcIp = be32(26);
    f.m_DstIp = be32(30);
    f.m_SrcPort = be16(34);
    f.m_DstPort = be16(36);
    f.m_Valid = true;
    return f;
}

bool Ephemeral(std::uint16_t port) { return port >= 49152; }

// The new-flow scenarios: each is the same file for the same options and
// another for another seed, has the frames asked (well-formed, with valid
// IPv4 header checksums, in time order) and the property that defines it.
TEST(PcapGenTest, NewFlowScenarios)
{
    struct Case {
        const char* m_What;
        std::vector<std::string> m_Options;
        std::size_t m_Frames;
        std::function<void(const std::vector<FlowFrame>&)> m_Check;
    };
    const Case cases[] = {
        {"fresh, 400 stations by default",
         {"--scenario", "fresh", "--frames", "6000"},
         6000,
         [](const std::vector<FlowFrame>& frames) {
             const std::set<std::uint16_t> services = {80, 443, 22, 25, 445, 3389, 53, 123, 161, 514, 5353};
             std::set<std::string> macs;
             std::size_t tcp = 0, wellKnown = 0;
             for (const FlowFrame& f : frames) {
                 macs.insert(f.m_SrcMac);
                 macs.insert(f.m_DstMac);
                 tcp += f.m_Protocol == 6;
                 wellKnown += services.count(f.m_DstPort);
                 EXPECT_NE(f.m_SrcIp, f.m_DstIp);
                 EXPECT_GE(f.m_SrcIp, 0x0A000001u);
                 EXPECT_LE(f.m_DstIp, 0x0A000001u + 399);
                 EXPECT_TRUE(Ephemeral(f.m_SrcPort)) << f.m_SrcPort;
             }
             EXPECT_EQ(macs.size(), 400u);
             EXPECT_EQ(tcp, frames.size() / 2);
             // A fifth random: about 80% well known (a random port rarely is one).
             EXPECT_GT(wellKnown, frames.size() * 75 / 100);
             EXPECT_LT(wellKnown, frames.size() * 85 / 100);
         }},
        {"fresh, the hosts asked",
         {"--scenario", "fresh", "--frames", "2000", "--hosts", "30", "--seed", "4"},
         2000,
         [](const std::vector<FlowFrame>& frames) {
             std::set<std::uint32_t> ips;
             for (const FlowFrame& f : frames) {
                 ips.insert(f.m_SrcIp);
                 ips.insert(f.m_DstIp);
             }
             EXPECT_EQ(ips.size(), 30u);
             EXPECT_EQ(*ips.rbegin(), 0x0A000001u + 29);
         }},
        {"fanout cycles over the targets",
         {"--scenario", "fanout", "--frames", "7000", "--hosts", "3000"},
         7000,
         [](const std::vector<FlowFrame>& frames) {
             std::set<std::string> sourceMacs;
             std::set<std::uint32_t> sources, targets, firstRound;
             std::set<std::uint16_t> ports;
             for (std::size_t i = 0; i < frames.size(); ++i) {
                 const FlowFrame& f = frames[i];
                 EXPECT_EQ(f.m_Protocol, 6);
                 EXPECT_EQ(f.m_DstIp >> 24, 10u);
                 sourceMacs.insert(f.m_SrcMac);
                 sources.insert(f.m_SrcIp);
                 targets.insert(f.m_DstIp);
                 ports.insert(f.m_SrcPort);
                 if (i < 3000)
                     firstRound.insert(f.m_DstIp);
                 else // the second and third rounds repeat the first's order
                     EXPECT_EQ(f.m_DstIp, frames[i % 3000].m_DstIp);
             }
             EXPECT_EQ(sourceMacs.size(), 1u);
             EXPECT_EQ(sources.size(), 1u);
             EXPECT_EQ(targets.size(), 3000u);
             EXPECT_EQ(firstRound.size(), 3000u);
             EXPECT_EQ(targets.count(*sources.begin()), 0u);
             EXPECT_GT(ports.size(), 1000u);
         }},
        {"fanout from a fixed port",
         {"--scenario", "fanout", "--frames", "500", "--hosts", "20000", "--source-port", "40125"},
         500,
         [](const std::vector<FlowFrame>& frames) {
             std::set<std::uint32_t> targets;
             for (const FlowFrame& f : frames) {
                 EXPECT_EQ(f.m_SrcPort, 40125);
                 targets.insert(f.m_DstIp);
             }
             EXPECT_EQ(targets.size(), 500u);
         }},
        {"newstations",
         {"--scenario", "newstations", "--frames", "5000"},
         5000,
         [](const std::vector<FlowFrame>& frames) {
             std::set<std::string> macs;
             std::set<std::uint32_t> ips;
             for (const FlowFrame& f : frames) {
                 EXPECT_TRUE(macs.insert(f.m_SrcMac).second);
                 EXPECT_TRUE(macs.insert(f.m_DstMac).second);
                 EXPECT_TRUE(ips.insert(f.m_SrcIp).second);
                 EXPECT_TRUE(ips.insert(f.m_DstIp).second);
                 // Unicast, neither a network nor a broadcast address.
                 EXPECT_EQ(f.m_SrcMac[0] & 1, 0);
                 EXPECT_EQ(f.m_DstMac[0] & 1, 0);
                 for (std::uint32_t ip : {f.m_SrcIp, f.m_DstIp}) {
                     EXPECT_GE(ip >> 24, 1u);
                     EXPECT_LT(ip >> 24, 224u);
                     EXPECT_NE(ip & 0xFF, 0u);
                     EXPECT_NE(ip & 0xFF, 0xFFu);
                 }
             }
             EXPECT_EQ(macs.size(), 2 * frames.size());
         }},
    };
    TempFolder folder;
    auto read = [](const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return ReadStream(in);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.m_What);
        const std::string first = GenerateFile(folder, "first.pcap", c.m_Options);
        const std::string second = GenerateFile(folder, "second.pcap", c.m_Options);
        std::vector<std::string> reseeded = c.m_Options;
        reseeded.insert(reseeded.end(), {"--seed", "12345"});
        const std::string other = GenerateFile(folder, "other.pcap", reseeded);
        EXPECT_EQ(read(first), read(second));
        EXPECT_NE(read(first), read(other));

        const std::vector<Record> records = ReadRecords(first);
        ASSERT_EQ(records.size(), c.m_Frames);
        std::vector<FlowFrame> frames;
        for (std::size_t i = 0; i < records.size(); ++i) {
            if (i > 0) {
                EXPECT_GT(records[i].m_TimeMicroseconds, records[i - 1].m_TimeMicroseconds) << "frame " << i;
            }
            frames.push_back(ParseFlowFrame(records[i].m_Data));
            ASSERT_TRUE(frames.back().m_Valid) << "frame " << i;
        }
        c.m_Check(frames);
    }
}

// The scenario names are checked, and a fan-out cannot have more targets than
// 10.0.0.0/8 holds.
TEST(PcapGenTest, RejectsBadScenarioOptions)
{
    TempFolder folder;
    const std::vector<std::vector<std::string>> cases = {
        {"--scenario", "everything"},
        {"--scenario", "fanout", "--hosts", "16777214"},
        {"--scenario", "fanout", "--source-port", "0"},
        {"--scenario", "fanout", "--source-port", "65536"},
    };
    for (const auto& options : cases) {
        std::vector<std::string> args = {KORVANE_PCAPGEN_PATH};
        args.insert(args.end(), options.begin(), options.end());
        args.push_back(folder.Path("bad.pcap"));
        const RunResult run = RunProgram(args, folder);
        EXPECT_EQ(run.m_Status, 2) << options[1];
        EXPECT_NE(run.m_Err, "") << options[1];
    }
}

} // namespace
