// Frames lost for lack of memory on the replay's road: in process, the count
// the replay reports is the engine's own and the totals leave those frames
// out; end to end, korvane-replay under a small address-space limit says on
// standard error how many frames it could not account and exits non-zero.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "capture/hosts/NameTable.h"
#include "foundation/ZeroedMemory.h"
#include "tests/capture/AccountingTestSupport.h"
#include "tests/capture/CaptureFakes.h"
#include "tests/capture/CaptureTestSupport.h"
#include "tests/capture/TsharkTestSupport.h"
#include "tools/replay/HostReplay.h"

namespace {

using namespace accounting_test;
using namespace capture_test;

// Learning alone and the whole accounting lose the same frames when the
// host table's address entries run out: the replay's count is the one the
// engine keeps (the host table's for learning, the conversations' for
// accounting), and what was counted plus what was lost is every frame.
TEST(ReplayMemory, LostFramesAreTheEnginesCount)
{
    struct Case {
        const char* m_Name;
        bool m_Account;
    };
    const Case cases[] = {{"host learning", false}, {"accounting", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.m_Name);
        // The tables outlive the replay whose hosts hold their entries.
        capture_fakes::FailingMacTable mac;
        IpAddressTable ip(false);
        IpxAddressTable ipx;
        replay::HostReplay replay;
        replay.GetTable().SetNameTables(HostNameTables{&mac, &ip, &ipx});
        // Stations 1 and 2 get their hardware address entries; 3 and 4 do
        // not, and every frame of theirs is lost.
        mac.m_BuildsLeft = 2;
        const std::vector<Bytes> frames = {IpFrame(1, 1, 2, 2), IpFrame(3, 3, 4, 4), IpFrame(2, 2, 1, 1),
                                           IpFrame(1, 1, 4, 4), IpFrame(1, 1, 2, 2)};
        const std::vector<bool> expected = {true, false, true, false, true};
        std::vector<bool> results;
        for (const Bytes& bytes : frames) {
            TestPacket packet(bytes);
            results.push_back(c.m_Account ? replay.Account(packet) : replay.Learn(packet));
        }
        EXPECT_EQ(results, expected);
        EXPECT_EQ(replay.GetFramesLostForMemory(), 2u);
        const std::uint64_t engine = c.m_Account ? replay.GetTraffic().GetFramesLostForMemory()
                                                 : replay.GetTable().GetFramesLostForMemory();
        EXPECT_EQ(engine, 2u);
        EXPECT_EQ(replay.GetTable().GetCount(), 2);
        EXPECT_TRUE(replay.GetTable().CheckIntegrity(true)) << replay.GetTable().GetIntegrityText();
        if (c.m_Account) {
            std::ostringstream totals;
            replay.WriteTotalsCsv(totals);
            EXPECT_EQ(SplitCsv(SplitLines(totals.str()).at(1)).at(0), "3");
            EXPECT_TRUE(replay.GetEnvironment().CheckIntegrity(0, true));
        }
    }
}

// The frames of a mode's output: the totals row, or the sum of the
// conversation rows' frames, or the protocol rows' frames at the data link.
[[maybe_unused]] std::int64_t OutputFrames(const std::string& mode, const std::string& out)
{
    const std::vector<std::string> lines = SplitLines(out);
    std::int64_t frames = 0;
    // The conversation rows' frame count, found by its name in the header.
    std::size_t conversationFrames = 0;
    if (mode == "--conversations" && !lines.empty()) {
        const std::vector<std::string> header = SplitCsv(lines[0]);
        conversationFrames = static_cast<std::size_t>(std::find(header.begin(), header.end(), "frames") - header.begin());
    }
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const std::vector<std::string> fields = SplitCsv(lines[i]);
        if (mode == "--totals")
            frames += std::stoll(fields.at(0));
        else if (mode == "--conversations")
            frames += std::stoll(fields.at(conversationFrames));
        else if (mode == "--protocols" && fields.at(0) == "0")
            frames += std::stoll(fields.at(3));
    }
    return frames;
}

// korvane-replay on a capture of new stations only, in an address space too
// small for them all: the modes that account say how many frames they lost
// and fail; what they wrote plus what they lost is every frame. A mode that
// needs no memory per station is not affected, and with room the run
// accounts every frame and succeeds.
TEST(ReplayToolMemory, FramesLostForMemoryAreReportedAndFailTheRun)
{
#ifdef KORVANE_PLAIN_HEAP
    GTEST_SKIP() << "a sanitizer runtime reserves more address space than the limit leaves";
#else
    constexpr std::int64_t kFrames = 50000;
    // Some tens of MiB above what the tool needs to start; the capture's
    // stations, tuples and conversations need about twice as much.
    constexpr std::uint64_t kLimit = std::uint64_t{48} << 20;
    TempFolder folder;
    const std::string capture =
        GenerateFile(folder, "stations.pcap", {"--scenario", "newstations", "--frames", std::to_string(kFrames)});
    const std::string prefix = "korvane-replay: " + capture + ": ";
    const std::string suffix = " frames not accounted for lack of memory\n";

    struct Case {
        const char* m_Mode;
        bool m_Accounts;
        // The output gives a frame count (OutputFrames).
        bool m_Counts;
        // Also run without the limit.
        bool m_Roomy;
    };
    const Case cases[] = {
        {"--totals", true, true, true},
        {"--conversations", true, true, false},
        {"--hosts", true, false, false},
        {"--protocols", false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.m_Mode);
        const RunResult limited = RunProgram({KORVANE_REPLAY_PATH, c.m_Mode, capture}, folder, {.m_AddressSpaceLimit = kLimit});
        if (!c.m_Accounts) {
            EXPECT_EQ(limited.m_Status, 0) << limited.m_Err;
            EXPECT_EQ(limited.m_Err, "");
            EXPECT_EQ(OutputFrames(c.m_Mode, limited.m_Out), kFrames);
            continue;
        }
        EXPECT_EQ(limited.m_Status, 1) << limited.m_Err;
        // The first line of standard error names the file and the count.
        const std::string first = limited.m_Err.substr(0, limited.m_Err.find('\n') + 1);
        ASSERT_EQ(first.rfind(prefix, 0), 0u) << limited.m_Err;
        ASSERT_GT(first.size(), prefix.size() + suffix.size()) << limited.m_Err;
        ASSERT_EQ(first.substr(first.size() - suffix.size()), suffix) << limited.m_Err;
        const std::int64_t lost =
            std::stoll(first.substr(prefix.size(), first.size() - prefix.size() - suffix.size()));
        EXPECT_GT(lost, 0);
        EXPECT_LT(lost, kFrames);
        if (c.m_Counts) {
            EXPECT_EQ(OutputFrames(c.m_Mode, limited.m_Out) + lost, kFrames);
        }
        if (!c.m_Roomy)
            continue;
        const RunResult roomy = RunProgram({KORVANE_REPLAY_PATH, c.m_Mode, capture}, folder);
        EXPECT_EQ(roomy.m_Status, 0) << roomy.m_Err;
        EXPECT_EQ(roomy.m_Err, "");
        EXPECT_EQ(OutputFrames(c.m_Mode, roomy.m_Out), kFrames);
    }
#endif
}

} // namespace
