// korvane-pcapgen and korvane-replay end to end: capture files made by the
// generator are decoded through the offline adapter, and the per-protocol
// frame counts are compared with tshark's counts for the same files, using
// display filters written to match this decoder's rules.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "tests/capture/CaptureTestSupport.h"
#include "tests/capture/TsharkTestSupport.h"

namespace {

using namespace capture_test;

struct GeneratedCapture {
    const char* m_Name;
    std::vector<std::string> m_Options;
};

const GeneratedCapture kCaptures[] = {
    {"mixed", {"--seed", "1", "--frames", "4000", "--hosts", "40"}},
    {"many_hosts_many_cuts", {"--seed", "77", "--frames", "3000", "--hosts", "400", "--truncate", "15"}},
};

class ReplayTsharkTest : public ::testing::TestWithParam<GeneratedCapture> {
protected:
    void SetUp() override
    {
        if (!HaveProgram("tshark"))
            GTEST_SKIP() << "tshark is not installed: no comparison";
        m_File = CachedCapture(GetParam().m_Options, m_Folder);
    }

    // What korvane-replay prints in this mode for the capture.
    std::string Replay(const char* mode)
    {
        const RunResult run = CachedRun({KORVANE_REPLAY_PATH, mode, m_File}, m_Folder);
        EXPECT_EQ(run.m_Status, 0) << run.m_Err;
        return run.m_Out;
    }

    TemporaryFolder m_Folder;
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

    const std::vector<std::uint64_t> theirs = TsharkCounts(m_File, m_Folder);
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

// The frame length is the captured length plus the 4-byte frame check
// sequence, the wire length the captured length plus 20 bytes of preamble
// and gap; the octets of the data link's row add up the frame lengths.
TEST_P(ReplayTsharkTest, LengthsFollowTheCapturedLength)
{
    const RunResult fields = CachedRun({"tshark", "-n", "-r", m_File, "-T", "fields", "-e", "frame.cap_len"}, m_Folder);
    ASSERT_EQ(fields.m_Status, 0) << fields.m_Err;
    const std::vector<std::string> captured = SplitLines(fields.m_Out);
    const std::vector<std::string> rows = SplitLines(Replay("--decode"));
    ASSERT_EQ(rows.size(), captured.size() + 1);
    std::uint64_t frameLengths = 0;
    for (std::size_t i = 0; i < captured.size(); ++i) {
        const std::vector<std::string> f = SplitCsv(rows[i + 1]);
        ASSERT_EQ(f.size(), 10u);
        const int capLen = std::stoi(captured[i]);
        const bool ethernet = f[1] == "1";
        EXPECT_EQ(std::stoi(f[8]), capLen + (ethernet ? 4 : 0)) << "frame " << f[0];
        EXPECT_EQ(std::stoi(f[9]), capLen + (ethernet ? 20 : 0)) << "frame " << f[0];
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
// fault, and nothing above the network layer is decoded, since no network
// header of the mix fits in the 6 bytes left after an Ethernet II header.
TEST(ReplayTruncatedTest, SnapLength20DecodesCleanly)
{
    if (!HaveProgram("editcap"))
        GTEST_SKIP() << "editcap is not installed";
    TemporaryFolder folder;
    const std::string full = GenerateFile(folder, "full.pcap", {"--seed", "5", "--frames", "3000", "--hosts", "50"});
    const std::string cut = folder.Path("cut.pcap");
    const RunResult editcap = RunProgram({"editcap", "-s", "20", full, cut}, folder);
    ASSERT_EQ(editcap.m_Status, 0) << editcap.m_Err;

    const RunResult decode = RunProgram({KORVANE_REPLAY_PATH, "--decode", cut}, folder);
    EXPECT_EQ(decode.m_Status, 0);
    EXPECT_EQ(decode.m_Err, "");
    const std::vector<std::string> rows = SplitLines(decode.m_Out);
    ASSERT_EQ(rows.size(), 3001u);
    for (std::size_t i = 1; i < rows.size(); ++i) {
        const std::vector<std::string> f = SplitCsv(rows[i]);
        ASSERT_EQ(f.size(), 10u);
        EXPECT_TRUE(f[3] == "255" || f[3] == "0") << rows[i];
        EXPECT_EQ(f[4], "0") << rows[i];
        EXPECT_EQ(f[5], "0") << rows[i];
        EXPECT_EQ(f[6], "0") << rows[i];
        EXPECT_LE(std::stoi(f[8]), 24) << rows[i];
    }

    const RunResult protocols = RunProgram({KORVANE_REPLAY_PATH, "--protocols", cut}, folder);
    EXPECT_EQ(protocols.m_Status, 0);
    EXPECT_EQ(protocols.m_Err, "");
}

TEST(ReplayToolTest, RejectsWhatItCannotRead)
{
    TemporaryFolder folder;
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
    const std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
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
    TemporaryFolder folder;
    const std::vector<std::string> options = {"--seed", "9", "--frames", "4000", "--hosts", "300"};
    const std::string first = GenerateFile(folder, "first.pcap", options);
    const std::string second = GenerateFile(folder, "second.pcap", options);
    const std::string other = GenerateFile(folder, "other.pcap", {"--seed", "10", "--frames", "4000", "--hosts", "300"});
    auto read = [](const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    };
    EXPECT_EQ(read(first), read(second));
    EXPECT_NE(read(first), read(other));
    const std::set<std::string> macs = SourceMacs(first);
    EXPECT_GE(macs.size(), 280u);
    EXPECT_LE(macs.size(), 300u);
}

} // namespace
