// A network's data logs on live data: the application runs its real monitor
// on a capture of the interface "lan", where a server ("srv", 10.0.0.2)
// sends a client (10.0.0.1) 50 UDP frames a second of 200 octets to port
// 69 and gets 25 of 100 back to port 53, a visitor (10.0.0.3) sends srv 10 frames a second of 100
// octets to port 161, and srv sends a sink (10.0.0.4), which never sends,
// 5 frames a second of 100 octets to port 123, for four 10-second periods.
// A first frame between two other stations (10.0.0.5 to 10.0.0.6) is
// accounted before logging starts. Logging runs at a 10-second interval
// from the capture's first period on, so every period of the capture is one
// period of the logs.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "config/CCfgWardline.h"
#include "config/ExplorerInfo.h"
#include "displays/DisplayTemplates.h"
#include "displays/NetworkDoc.h"
#include "platform/ui/DocTemplate.h"
#include "tests/displays/DataLogLines.h"
#include "tests/displays/PacedDisplayFixture.h"
#include "tests/support/CommandRunner.h"
#include "tests/support/TextFiles.h"

namespace {

using namespace paced_display;
using displays_test::LogBody;
using displays_test::LogLines;
using displays_test::SplitFields;
using monitor_harness::CountedFrameOctets;
using monitor_harness::UdpDataLengthFor;

constexpr std::uint64_t kPeriodUs = 10 * kSecondUs;
constexpr int kIntervalSeconds = 10;
constexpr int kTrafficPeriods = 4;
// The scene's streams start this long after the capture's first frame.
constexpr std::uint64_t kSceneDelayUs = 2'000;

// Octets and packets one way.
struct Traffic {
    std::int64_t m_Octets = 0;
    std::int64_t m_Packets = 0;
    friend bool operator==(const Traffic&, const Traffic&) = default;
};

// A station's traffic both ways.
struct StationTraffic {
    Traffic m_Sent;
    Traffic m_Received;
    friend bool operator==(const StationTraffic&, const StationTraffic&) = default;
};

void PrintTo(const StationTraffic& traffic, std::ostream* out)
{
    *out << "TX " << traffic.m_Sent.m_Octets << "/" << traffic.m_Sent.m_Packets << " RX "
         << traffic.m_Received.m_Octets << "/" << traffic.m_Received.m_Packets;
}

class NetworkDataLogTest : public PacedDisplayTest {
protected:
    void SetUp() override
    {
        // The capture starts on a 10-second boundary; logging starts there,
        // on the monitor's clock, which its actions run on.
        const std::uint64_t startUs = kEpochUs;
        const std::uint64_t sceneUs = startUs + kSceneDelayUs;
        const std::uint64_t endUs = sceneUs + kTrafficPeriods * kPeriodUs;
        const std::vector<StationStream> streams = {
            {5, 6, {{startUs, sceneUs, 1}}, 1032, 53, UdpDataLengthFor(100)},
            {2, 1, {{sceneUs, endUs, 50}}, 1029, 69, UdpDataLengthFor(200)},
            {1, 2, {{sceneUs, endUs, 25}}, 1029, 53, UdpDataLengthFor(100)},
            {3, 2, {{sceneUs, endUs, 10}}, 1030, 161, UdpDataLengthFor(100)},
            {2, 4, {{sceneUs, endUs, 5}}, 1031, 123, UdpDataLengthFor(100)},
        };
        ASSERT_EQ(CountedFrameOctets(streams[1]), 200u);
        ASSERT_EQ(CountedFrameOctets(streams[2]), 100u);
        StartOnCapture(streams, startUs, {}, "lan");
        if (HasFatalFailure())
            return;
        ASSERT_EQ(RunningMonitor().GetFramesAccounted(), 1u) << "only the first frame comes before the logging";

        m_App->m_CsvInterval = kIntervalSeconds;
        m_App->GetSystemSettings()->SetCsvLoggingEnabled(true);
        InstallDisplayTemplates(*m_App, *m_App);
        ExplorerInfo* lan = m_App->GetNetworkMap().at("lan");
        ASSERT_NE(lan, nullptr);
        ASSERT_TRUE(m_App->GetViewAdministration().StartNetworkLogging(*lan));
        m_StartDay = platform::OleDateTime::GetCurrentTime().Format("%Y_%m_%d");
        m_LastRunUs = startUs;
        // The initial replies make the first lines: what the monitor held
        // when logging started.
        ASSERT_TRUE(PumpUntil([&] { return Body("NetSum_").size() == 1; })) << "no initial summary line";
    }

    std::filesystem::path LogFile(const std::string& prefix) const
    {
        for (const std::string& name : FolderEntries(std::filesystem::path(Home()) / "Control_log"))
            if (name.rfind(prefix + "lan_", 0) == 0)
                return std::filesystem::path(Home()) / "Control_log" / name;
        return {};
    }
    // The lines of a log after its header.
    std::vector<std::string> Body(const std::string& prefix) const
    {
        return LogBody(std::filesystem::path(Home()) / "Control_log", prefix + "lan_");
    }

    // What one period added to the three logs.
    struct Period {
        std::vector<std::string> m_Summary;
        std::vector<std::string> m_Conversations;
        std::vector<std::string> m_Protocols;
    };
    // The lines of the initial replies, then of each period up to one
    // period after the capture's end.
    std::vector<Period> RunCapture()
    {
        std::vector<Period> periods(1);
        periods[0] = {Body("NetSum_"), Body("NetConv_"), Body("NetProt_")};
        for (int i = 0; i <= kTrafficPeriods && !HasFatalFailure(); ++i) {
            const std::size_t summary = Body("NetSum_").size();
            const std::size_t conversations = Body("NetConv_").size();
            const std::size_t protocols = Body("NetProt_").size();
            m_LastRunUs += kPeriodUs;
            ReleaseUntil(m_LastRunUs);
            const auto added = [](std::vector<std::string> lines, std::size_t before) {
                lines.erase(lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(before));
                return lines;
            };
            periods.push_back({added(Body("NetSum_"), summary), added(Body("NetConv_"), conversations),
                               added(Body("NetProt_"), protocols)});
        }
        return periods;
    }

    // Each station's traffic by its IP text, from conversation lines.
    static std::map<std::string, StationTraffic> Stations(const std::vector<std::string>& lines)
    {
        std::map<std::string, StationTraffic> stations;
        for (const std::string& line : lines) {
            const std::vector<std::string> fields = SplitFields(line);
            EXPECT_EQ(fields.size(), 12u) << line;
            if (fields.size() != 12u)
                continue;
            StationTraffic& station = stations[fields[3]];
            station.m_Sent.m_Octets += std::stoll(fields[6]);
            station.m_Sent.m_Packets += std::stoll(fields[7]);
            station.m_Received.m_Octets += std::stoll(fields[9]);
            station.m_Received.m_Packets += std::stoll(fields[10]);
        }
        return stations;
    }

    std::string m_StartDay;
    std::uint64_t m_LastRunUs = 0;
};

TEST_F(NetworkDataLogTest, EveryPeriodLogsTheInterfaceItsStationsAndItsProtocols)
{
    const std::map<std::string, std::string> headers = {
        {"NetSum_", "Date,Time,Bytes,Packets,% Bandwidth"},
        {"NetConv_", "Date,Time,Host MAC,Host IP,Host IPX,Host DNS,TX Bytes,TX Packets,TX % Bandwidth,RX Bytes,RX "
                     "Packets,RX % Bandwidth"},
        {"NetProt_", "Date,Time,Protocol,Bytes,Packets,% Bandwidth"},
    };
    for (const auto& [prefix, header] : headers) {
        const std::filesystem::path file = LogFile(prefix);
        ASSERT_FALSE(file.empty()) << prefix;
        EXPECT_EQ(file.filename().string(), prefix + "lan_" + m_StartDay + ".txt");
        const std::vector<std::string> lines = LogLines(file);
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines[0], header);
    }

    const std::vector<Period> periods = RunCapture();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_EQ(periods.size(), static_cast<std::size_t>(kTrafficPeriods + 2));

    // The whole interface, one line a period: its traffic of that period.
    for (std::size_t i = 1; i < periods.size(); ++i) {
        SCOPED_TRACE("period " + std::to_string(i));
        const bool traffic = i <= static_cast<std::size_t>(kTrafficPeriods);
        ASSERT_EQ(periods[i].m_Summary.size(), 1u);
        const std::vector<std::string> fields = SplitFields(periods[i].m_Summary[0]);
        ASSERT_EQ(fields.size(), 5u) << periods[i].m_Summary[0];
        EXPECT_EQ(fields[2], traffic ? "140000" : "0");
        EXPECT_EQ(fields[3], traffic ? "900" : "0");
        EXPECT_EQ(fields[4].size() - fields[4].find('.'), 3u) << fields[4];
    }

    // Each station both ways, the sink that only receives included; the
    // stations that were silent in the period have no line.
    const std::map<std::string, StationTraffic> perPeriod = {
        {"10.0.0.1", {{25000, 250}, {100000, 500}}},
        {"10.0.0.2", {{105000, 550}, {35000, 350}}},
        {"10.0.0.3", {{10000, 100}, {0, 0}}},
        {"10.0.0.4", {{0, 0}, {5000, 50}}},
    };
    for (std::size_t i = 1; i <= static_cast<std::size_t>(kTrafficPeriods); ++i) {
        SCOPED_TRACE("period " + std::to_string(i));
        EXPECT_EQ(periods[i].m_Conversations.size(), perPeriod.size());
        EXPECT_EQ(Stations(periods[i].m_Conversations), perPeriod);
    }
    EXPECT_TRUE(periods.back().m_Conversations.empty()) << ::testing::PrintToString(periods.back().m_Conversations);

    // A line a period for each protocol seen, together the interface's
    // traffic.
    const std::map<std::string, Traffic> protocols = {
        {"TFTP", {100000, 500}}, {"DNS", {25000, 250}}, {"SNMP", {10000, 100}}, {"NTP", {5000, 50}}};
    for (std::size_t i = 1; i <= static_cast<std::size_t>(kTrafficPeriods); ++i) {
        SCOPED_TRACE("period " + std::to_string(i));
        std::map<std::string, Traffic> seen;
        for (const std::string& line : periods[i].m_Protocols) {
            const std::vector<std::string> fields = SplitFields(line);
            ASSERT_EQ(fields.size(), 6u) << line;
            const std::string name = fields[2].substr(0, fields[2].find(' '));
            EXPECT_EQ(seen.count(name), 0u) << line;
            seen[name] = {std::stoll(fields[3]), std::stoll(fields[4])};
        }
        EXPECT_EQ(seen, protocols) << ::testing::PrintToString(periods[i].m_Protocols);
    }
    EXPECT_TRUE(periods.back().m_Protocols.empty()) << ::testing::PrintToString(periods.back().m_Protocols);
}

// Needs tshark: it reads the capture back.
class NetworkDataLogTsharkTest : public NetworkDataLogTest {
protected:
    // Each IPv4 endpoint's frames sent and received by tshark's endpoint
    // table, and the octets the monitor counts for them: the frames' own
    // lengths (the table shows larger byte counts in whole kB) plus the
    // frame check sequence of each.
    static std::map<std::string, StationTraffic> TsharkStations(const std::string& capture)
    {
        std::map<std::string, StationTraffic> stations;
        const CommandResult table = RunCommand("tshark -n -q -r " + Quote(capture) + " -z endpoints,ip");
        EXPECT_EQ(table.status, 0) << "tshark failed";
        std::istringstream rows(table.output);
        for (std::string row; std::getline(rows, row);) {
            // "address packets bytes [unit] tx-packets tx-bytes [unit] rx-packets rx-bytes [unit]"
            std::istringstream words(row);
            std::vector<std::string> numbers;
            std::string address;
            words >> address;
            if (address.rfind("10.0.0.", 0) != 0)
                continue;
            for (std::string word; words >> word;)
                if (!word.empty() && std::isdigit(static_cast<unsigned char>(word[0])))
                    numbers.push_back(word);
            EXPECT_GE(numbers.size(), 6u) << row;
            if (numbers.size() < 6u)
                continue;
            stations[address].m_Sent.m_Packets = std::stoll(numbers[2]);
            stations[address].m_Received.m_Packets = std::stoll(numbers[4]);
        }
        const CommandResult frames =
            RunCommand("tshark -n -r " + Quote(capture) + " -T fields -E separator=, -e ip.src -e ip.dst -e frame.len");
        EXPECT_EQ(frames.status, 0) << "tshark failed";
        std::map<std::string, StationTraffic> counted;
        std::istringstream lines(frames.output);
        for (std::string line; std::getline(lines, line);) {
            const std::vector<std::string> fields = SplitFields(line);
            if (fields.size() != 3u || fields[2].empty())
                continue;
            const auto octets = static_cast<std::int64_t>(std::stoull(fields[2]) + monitor_harness::kFrameCheckOctets);
            counted[fields[0]].m_Sent.m_Octets += octets;
            ++counted[fields[0]].m_Sent.m_Packets;
            counted[fields[1]].m_Received.m_Octets += octets;
            ++counted[fields[1]].m_Received.m_Packets;
        }
        // The frames counted one by one are the table's.
        EXPECT_EQ(counted.size(), stations.size());
        for (auto& [address, station] : stations) {
            const StationTraffic& frameCounts = counted[address];
            EXPECT_EQ(frameCounts.m_Sent.m_Packets, station.m_Sent.m_Packets) << address;
            EXPECT_EQ(frameCounts.m_Received.m_Packets, station.m_Received.m_Packets) << address;
            station.m_Sent.m_Octets = frameCounts.m_Sent.m_Octets;
            station.m_Received.m_Octets = frameCounts.m_Received.m_Octets;
        }
        return stations;
    }
};

// Summed over the whole run, each station of the scene has logged what
// tshark counts for it in the capture, with the frame check sequence.
TEST_F(NetworkDataLogTsharkTest, EachStationsLoggedTrafficIsWhatTsharkCountsForItsEndpoint)
{
    if (!HaveProgram("tshark"))
        GTEST_SKIP() << "tshark is not installed";
    const std::vector<Period> periods = RunCapture();
    ASSERT_FALSE(HasFatalFailure());
    std::vector<std::string> lines;
    for (const Period& period : periods)
        lines.insert(lines.end(), period.m_Conversations.begin(), period.m_Conversations.end());
    std::map<std::string, StationTraffic> tshark = TsharkStations((m_Root / "paced.pcap").string());
    ASSERT_EQ(tshark.size(), 6u);
    // The first frame was accounted before logging started.
    EXPECT_EQ(tshark.at("10.0.0.5").m_Sent.m_Packets, 1);
    tshark.erase("10.0.0.5");
    tshark.erase("10.0.0.6");
    std::map<std::string, StationTraffic> logged = Stations(lines);
    logged.erase("10.0.0.5");
    logged.erase("10.0.0.6");
    EXPECT_EQ(logged, tshark);
    // The sink that never sends.
    EXPECT_EQ(tshark.at("10.0.0.4").m_Sent.m_Packets, 0);
}

} // namespace
