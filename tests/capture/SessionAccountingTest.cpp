// Many short exchanges from fresh client ports to two services of one
// server (korvane-pcapgen --scenario sessions: TCP connections to 10.9.0.1
// port 8077, UDP requests to port 53 and their answers): every frame of an
// exchange, both ways and whatever the client port, carries its service as
// the reference session of its conversation (korvane-replay
// --conversations), while the session number stays what the decoder read.
// The tshark case compares the services with tshark's own streams: the
// service of a stream is the port its first frame went to.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/capture/CaptureTestSupport.h"
#include "tests/capture/TsharkTestSupport.h"
#include "tools/pcapgen/FrameGenerator.h"
#include "tools/replay/HostReplay.h"
#include "tools/replay/ReplayMode.h"

namespace {

using namespace capture_test;

constexpr int kExchangeCount = 200;
// Frames of one TCP connection and of one UDP exchange in the capture.
constexpr std::int64_t kFramesPerConnection = 8;
constexpr std::int64_t kFramesPerQuery = 2;

struct ExchangeCounts {
    std::int64_t m_Frames = 0;
    std::int64_t m_Octets = 0;
    friend bool operator==(const ExchangeCounts&, const ExchangeCounts&) = default;
};

std::ostream& operator<<(std::ostream& out, const ExchangeCounts& c)
{
    return out << c.m_Frames << " frames / " << c.m_Octets << " octets";
}

class SessionAccountingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_File = CachedCapture({"--scenario", "sessions", "--frames", std::to_string(kExchangeCount)}, m_Folder);
    }

    // The --conversations rows of the capture, run in process.
    std::vector<std::vector<std::string>> ConversationRows()
    {
        const replay::ReplayModeEntry* mode = nullptr;
        for (const replay::ReplayModeEntry& entry : replay::GetReplayModes())
            if (std::string(entry.m_Option) == "--conversations")
                mode = &entry;
        std::vector<std::vector<std::string>> rows;
        if (mode == nullptr) {
            ADD_FAILURE() << "no --conversations mode";
            return rows;
        }
        std::ostringstream out, errors;
        EXPECT_EQ(replay::RunReplayMode(*mode, m_File, out, errors), 0) << errors.str();
        const std::vector<std::string> lines = SplitLines(out.str());
        if (lines.empty() || lines[0] != replay::kConversationsHeader) {
            ADD_FAILURE() << "unexpected output:\n" << out.str();
            return rows;
        }
        for (std::size_t i = 1; i < lines.size(); ++i)
            rows.push_back(SplitCsv(lines[i]));
        return rows;
    }

    // Frames and octets per value of one column of --conversations.
    std::map<int, ExchangeCounts> CountsBy(std::size_t column)
    {
        std::map<int, ExchangeCounts> counts;
        for (const std::vector<std::string>& row : ConversationRows()) {
            if (row.size() != 11) {
                ADD_FAILURE() << row.size() << " columns";
                continue;
            }
            ExchangeCounts& c = counts[std::stoi(row[column])];
            c.m_Frames += std::stoll(row[9]);
            c.m_Octets += std::stoll(row[10]);
        }
        return counts;
    }

    TempFolder m_Folder;
    std::string m_File;
};

constexpr std::size_t kDecodedSessionColumn = 6;
constexpr std::size_t kReferenceSessionColumn = 8;

TEST_F(SessionAccountingTest, EveryFrameOfAnExchangeCarriesItsServiceAsReferenceSession)
{
    const std::map<int, ExchangeCounts> byService = CountsBy(kReferenceSessionColumn);
    ASSERT_EQ(byService.size(), 2u) << "services: " << ::testing::PrintToString(byService);
    ASSERT_EQ(byService.count(pcapgen::kSessionTcpService), 1u);
    ASSERT_EQ(byService.count(pcapgen::kSessionUdpService), 1u);
    EXPECT_EQ(byService.at(pcapgen::kSessionTcpService).m_Frames, kExchangeCount * kFramesPerConnection);
    EXPECT_EQ(byService.at(pcapgen::kSessionUdpService).m_Frames, kExchangeCount * kFramesPerQuery);
}

// The decoders' session numbers stay as they are: the destination port, 0
// below a SYN or FIN, so the answers go under their clients' ports.
TEST_F(SessionAccountingTest, TheSessionNumberStaysTheDecodedDestinationPort)
{
    const std::map<int, ExchangeCounts> bySession = CountsBy(kDecodedSessionColumn);
    EXPECT_EQ(bySession.size(), 3u + 2u * kExchangeCount);
    ASSERT_EQ(bySession.count(0), 1u);
    EXPECT_EQ(bySession.at(0).m_Frames, 4 * kExchangeCount);
    EXPECT_EQ(bySession.at(pcapgen::kSessionTcpService).m_Frames, 3 * kExchangeCount);
    EXPECT_EQ(bySession.at(pcapgen::kSessionUdpService).m_Frames, kExchangeCount);
    for (int k = 0; k < kExchangeCount; k += 37) {
        SCOPED_TRACE(k);
        ASSERT_EQ(bySession.count(pcapgen::SessionUdpClientPort(static_cast<std::uint32_t>(k))), 1u);
        ASSERT_EQ(bySession.count(pcapgen::SessionTcpClientPort(static_cast<std::uint32_t>(k))), 1u);
    }
}

class SessionTsharkTest : public SessionAccountingTest {
protected:
    void SetUp() override
    {
        if (!HaveProgram("tshark"))
            GTEST_SKIP() << "tshark is not installed: no comparison";
        SessionAccountingTest::SetUp();
    }
};

// tshark's streams (TCP and UDP conversations, both directions, one per
// client port): the service of each is the destination port of its first
// frame. The distinct services and their frames and octets (frame length
// plus the 4-byte frame check sequence the engine counts) are those of the
// reference sessions.
TEST_F(SessionTsharkTest, ReferenceSessionsAreTsharksServicesWithTheirCounts)
{
    const RunResult run = CachedRun({"tshark", "-n", "-r", m_File, "-T", "fields", "-E", "separator=,", "-e",
                                     "tcp.stream", "-e", "udp.stream", "-e", "tcp.dstport", "-e", "udp.dstport", "-e",
                                     "frame.len"},
                                    m_Folder);
    ASSERT_EQ(run.m_Status, 0) << run.m_Err;
    std::map<std::pair<char, int>, int> serviceOfStream;
    std::map<int, ExchangeCounts> theirs;
    std::int64_t frames = 0;
    for (const std::string& line : SplitLines(run.m_Out)) {
        std::vector<std::string> f = SplitCsv(line);
        f.resize(5);
        const bool tcp = !f[0].empty();
        ASSERT_TRUE(tcp || !f[1].empty()) << "a frame in no stream: " << line;
        const std::pair<char, int> stream{tcp ? 't' : 'u', std::stoi(tcp ? f[0] : f[1])};
        const int port = std::stoi(tcp ? f[2] : f[3]);
        const int service = serviceOfStream.try_emplace(stream, port).first->second;
        ExchangeCounts& c = theirs[service];
        ++c.m_Frames;
        c.m_Octets += std::stoll(f[4]) + 4;
        ++frames;
    }
    ASSERT_EQ(frames, kExchangeCount * (kFramesPerConnection + kFramesPerQuery)) << "tshark read another capture";
    EXPECT_EQ(serviceOfStream.size(), 2u * kExchangeCount);

    const std::map<int, ExchangeCounts> ours = CountsBy(kReferenceSessionColumn);
    EXPECT_EQ(ours, theirs) << "ours: " << ::testing::PrintToString(ours)
                            << "\ntshark: " << ::testing::PrintToString(theirs);
}

} // namespace
