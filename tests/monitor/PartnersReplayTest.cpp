// korvane-replay --partners: the partners of one station in a capture of
// stations at known rates, through the monitor thread, in process and as the
// program; addresses that name no single station.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "capture/accounting/Tuple.h"
#include "tests/monitor/MonitorHarness.h"
#include "tests/monitor/StationRates.h"
#include "tests/support/CommandRunner.h"
#include "tools/replay/PartnersReplay.h"

using namespace monitor_harness;

namespace {

// The Ethernet frame check sequence, which the capture leaves out and the
// engine counts in every frame's length.
constexpr std::uint64_t kFrameCheckOctets = 4;

// All of a stream's frames, and their octets as counted.
std::uint64_t FramesOf(const StationStream& stream)
{
    return StreamFramesBetween(stream, 0, UINT64_MAX);
}
std::uint64_t OctetsOf(const StationStream& stream)
{
    return FramesOf(stream) * (StreamFrameOctets(stream) + kFrameCheckOctets);
}

// One CSV row: partner, then out (frames, octets) and in (frames, octets).
std::string Row(const std::string& partner, const StationStream* out, const StationStream* in)
{
    std::ostringstream row;
    row << partner << ',' << (out ? FramesOf(*out) : 0) << ',' << (out ? OctetsOf(*out) : 0) << ','
        << (in ? FramesOf(*in) : 0) << ',' << (in ? OctetsOf(*in) : 0) << '\n';
    return row.str();
}

struct PartnersCase {
    const char* m_Name;
    const char* m_Address;
    // The expected rows after the header, from the scene's streams.
    std::string (*m_Rows)(const RateScene& scene);
};

void PrintTo(const PartnersCase& c, std::ostream* out)
{
    *out << c.m_Name;
}

class PartnersReplayTest : public ::testing::TestWithParam<PartnersCase> {
protected:
    PartnersReplayTest() : m_Scene(kBoundaryUs, 6, 2) { m_Path = m_Folder.Write("scene.pcap", m_Scene.Frames()); }

    ScratchFolder m_Folder;
    RateScene m_Scene;
    std::string m_Path;
};

TEST_P(PartnersReplayTest, EachPartnerWithTheFramesAndOctetsOfBothDirections)
{
    const PartnersCase& c = GetParam();
    ASSERT_FALSE(m_Path.empty());
    std::unique_ptr<Tuple> station = replay::MakeStationSelection(c.m_Address);
    ASSERT_NE(station, nullptr);
    replay::PartnersReplayResult result;
    ASSERT_TRUE(replay::RunPartnersReplay(m_Path, std::move(station), result)) << result.m_Replay.m_Error;
    EXPECT_EQ(result.m_Replay.m_Frames, m_Scene.Frames().size());
    ASSERT_NE(result.m_LastReply, nullptr);
    std::ostringstream out;
    replay::WritePartners(result.m_LastReply.get(), out);
    EXPECT_EQ(out.str(), std::string(replay::kPartnersHeader) + "\n" + c.m_Rows(m_Scene));
}

INSTANTIATE_TEST_SUITE_P(
    Stations, PartnersReplayTest,
    ::testing::Values(
        PartnersCase{"AByIp", "10.0.0.1",
                     [](const RateScene& s) { return Row("10.0.0.2", &s.m_AToB, &s.m_BToA); }},
        PartnersCase{"AByMac", "02:4b:56:00:00:01",
                     [](const RateScene& s) { return Row("10.0.0.2", &s.m_AToB, &s.m_BToA); }},
        // B hears from A first, then from C, which it never answers.
        PartnersCase{"B", "10.0.0.2",
                     [](const RateScene& s) {
                         return Row("10.0.0.1", &s.m_BToA, &s.m_AToB) + Row("10.0.0.3", nullptr, &s.m_CToB);
                     }},
        PartnersCase{"C", "10.0.0.3", [](const RateScene& s) { return Row("10.0.0.2", &s.m_CToB, nullptr); }},
        PartnersCase{"Silent", "10.0.0.9", [](const RateScene&) { return std::string(); }}),
    [](const auto& info) { return std::string(info.param.m_Name); });

// A station's ARP request goes to the broadcast MAC and names the station
// it asks for: that partner has the asked station's IPv4 address with
// another MAC. The rows of partners that share an address carry their MAC;
// a partner alone with its address stays plain.
TEST(PartnersSharedAddressTest, PartnersSharingAnIpAddressAreToldApartByTheirMac)
{
    ScratchFolder folder;
    const frames::Bytes images[] = {
        frames::UdpFrame(1, 2, 1029, 53, 10),
        frames::UdpFrame(2, 1, 53, 1029, 10),
        frames::Padded(frames::Ethernet2(frames::kBroadcast, frames::Mac(1), 0x0806,
                                         frames::Arp(1, frames::Mac(1), frames::Ip(1), frames::Bytes(6, 0),
                                                     frames::Ip(2)))),
        frames::UdpFrame(3, 1, 1030, 161, 10),
    };
    std::vector<pcapgen::Frame> capture;
    for (const frames::Bytes& image : images) {
        pcapgen::Frame frame;
        frame.m_Data = image;
        frame.m_WireLength = static_cast<std::uint32_t>(image.size());
        frame.m_TimeMicroseconds = kBoundaryUs + kRatePhaseUs + capture.size() * 100'000;
        capture.push_back(std::move(frame));
    }
    const std::string path = folder.Write("arp.pcap", capture);
    ASSERT_FALSE(path.empty());
    replay::PartnersReplayResult result;
    ASSERT_TRUE(replay::RunPartnersReplay(path, replay::MakeStationSelection("10.0.0.1"), result))
        << result.m_Replay.m_Error;
    std::ostringstream out;
    replay::WritePartners(result.m_LastReply.get(), out);
    // Every frame is 60 bytes captured, 64 counted.
    EXPECT_EQ(out.str(), std::string(replay::kPartnersHeader) + "\n" +
                             "10.0.0.2 (02:4b:56:00:00:02),1,64,1,64\n"
                             "10.0.0.2 (ff:ff:ff:ff:ff:ff),1,64,0,0\n"
                             "10.0.0.3,0,0,1,64\n");
}

TEST(PartnersEmptyCaptureTest, ACaptureWithoutFramesHasNoPartners)
{
    ScratchFolder folder;
    const std::string path = folder.Write("empty.pcap", {});
    ASSERT_FALSE(path.empty());
    replay::PartnersReplayResult result;
    ASSERT_TRUE(replay::RunPartnersReplay(path, replay::MakeStationSelection("10.0.0.1"), result))
        << result.m_Replay.m_Error;
    EXPECT_EQ(result.m_Replay.m_Frames, 0u);
    std::ostringstream out;
    replay::WritePartners(result.m_LastReply.get(), out);
    EXPECT_EQ(out.str(), std::string(replay::kPartnersHeader) + "\n");
}

TEST(PartnersAddressTest, OnlyTheAddressOfOneStationSelects)
{
    const struct {
        const char* m_Text;
        bool m_Selects;
    } cases[] = {
        {"10.0.0.1", true},
        {"02:4b:56:00:00:01", true},
        {"02-4b-56-00-00-01", true},
        {"10.0.0", false},
        {"10.0.0.256", false},
        {"0.0.0.0", false},
        {"10.0.0.0", false}, // a network
        {"station", false},
        {"", false},
        {"02:4b:56:00:00", false},
    };
    for (const auto& c : cases) {
        const std::unique_ptr<Tuple> selection = replay::MakeStationSelection(c.m_Text);
        EXPECT_EQ(selection != nullptr, c.m_Selects) << c.m_Text;
        if (selection) {
            EXPECT_EQ(selection->GetKey(), static_cast<std::uint32_t>(KEY_Source));
            EXPECT_NE(selection->GetSource()->GetValidVector(), 0) << c.m_Text;
        }
    }
}

TEST(PartnersProgramTest, PrintsThePartnersAndRefusesABadAddress)
{
    ScratchFolder folder;
    const RateScene scene(kBoundaryUs, 3, 1);
    const std::string path = folder.Write("scene.pcap", scene.Frames());
    const RunResult good = RunProgram({KORVANE_REPLAY_PATH, "--partners", "10.0.0.1", path}, folder);
    EXPECT_EQ(good.m_Status, 0) << good.m_Err;
    EXPECT_EQ(good.m_Out, std::string(replay::kPartnersHeader) + "\n" + Row("10.0.0.2", &scene.m_AToB, &scene.m_BToA));

    const struct {
        std::vector<std::string> m_Args;
        int m_Status;
        const char* m_Says;
    } refusals[] = {
        {{"--partners", "10.0.0", path}, 2, "'10.0.0' is not the address of one station"},
        {{"--partners", "10.0.0.0", path}, 2, "is not the address of one station"},
        {{"--partners", "10.0.0.1"}, 2, "usage"},
        {{"--partners", "10.0.0.1", folder.Path() + "/none.pcap"}, 1, "none.pcap"},
    };
    for (const auto& r : refusals) {
        std::vector<std::string> args = {KORVANE_REPLAY_PATH};
        args.insert(args.end(), r.m_Args.begin(), r.m_Args.end());
        const RunResult run = RunProgram(args, folder);
        EXPECT_EQ(run.m_Status, r.m_Status) << r.m_Args[1];
        EXPECT_NE(run.m_Err.find(r.m_Says), std::string::npos) << run.m_Err;
        EXPECT_TRUE(run.m_Out.empty()) << run.m_Out;
    }
}

} // namespace
