// Capture files through the monitor thread: the start-capture message
// brings its copy of the capture settings and opens the file of the adapter
// whose MAC text a capturing network holds; the frames the monitor takes
// from then on are written; the stop-capture message closes the file, and
// so does the end of the monitor. A paced replay of a capture file lets the
// test say which frames fall between the messages.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "capture/source/CaptureSettings.h"
#include "capture/source/PacketDump.h"
#include "tests/capture/SnoopFileReader.h"
#include "tests/monitor/MonitorHarness.h"
#include "tests/monitor/PacedReplay.h"

using namespace monitor_harness;

namespace {

constexpr std::uint32_t kFrames = 100;
constexpr std::uint64_t kFirstUs = kBoundaryUs + 100'000;
constexpr std::uint64_t kGapUs = 10'000;
// A capture file adapter has no hardware address: all zeros.
constexpr const char* kFileAdapterMac = "00:00:00:00:00:00";

class MonitorCaptureFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_Frames = EvenFrames(kFrames, kFirstUs, kGapUs);
        m_Path = m_Folder.Write("paced.pcap", m_Frames);
        ASSERT_FALSE(m_Path.empty());
        auto paced = std::make_unique<PacedReplay>(m_PacketClock);
        m_Harness = std::make_unique<MonitorHarness>(std::vector<std::string>{"file:" + m_Path},
                                                     FromMicroseconds(kBoundaryUs));
        ASSERT_TRUE(m_Harness->Start());
        ASSERT_NE(m_Harness->WaitForMessage(WM_State_Adapters), nullptr);
        paced.reset(); // the adapter has its clock
        ASSERT_TRUE(m_Harness->SendStart());
        ASSERT_NE(m_Harness->WaitForMessage(WM_Monitor_Start), nullptr);
        // The first frame starts the paced release.
        ASSERT_TRUE(m_Harness->WaitFor([&] { return m_Harness->GetMonitor()->GetFramesAccounted() == 1; }));
    }
    void TearDown() override
    {
        if (m_Harness)
            m_Harness->Stop();
    }

    std::filesystem::path Captures() const { return std::filesystem::path(m_Folder.Path()) / "captures"; }

    std::unique_ptr<CaptureSettings> Settings(std::vector<CaptureSettings::Network> networks) const
    {
        auto settings = std::make_unique<CaptureSettings>();
        settings->m_Folder = Captures();
        settings->m_Limits = {false, 1'000'000, 1514};
        settings->m_Networks = std::move(networks);
        return settings;
    }

    // Sends the message with a reply requested and waits for the reply:
    // the monitor has handled it.
    template <class Message>
    void SendAndWait(std::unique_ptr<Message> message)
    {
        const std::uint32_t number = message->m_Number;
        const int before = m_Harness->Count(number);
        ASSERT_TRUE(m_Harness->Send(std::move(message)));
        ASSERT_TRUE(m_Harness->WaitFor([&] { return m_Harness->Count(number) > before; }));
    }
    void CaptureOn(std::vector<CaptureSettings::Network> networks)
    {
        SendAndWait(std::make_unique<MonitorControlStartCaptureMessage>(Settings(std::move(networks)), true, true));
    }
    void CaptureOff() { SendAndWait(std::make_unique<MonitorControlStopCaptureMessage>(true, true)); }

    // Releases the frames up to index `last` and waits until they are
    // accounted.
    void ReleaseThrough(std::uint32_t last)
    {
        m_PacketClock->m_Now.store(std::uint64_t(last) * kGapUs * 1000);
        ASSERT_TRUE(m_Harness->WaitFor(
            [&] { return m_Harness->GetMonitor()->GetFramesAccounted() == last + 1; }, 60000))
            << m_Harness->GetMonitor()->GetFramesAccounted();
    }

    // The file holds frames first..last of the capture, in order.
    void ExpectFrames(const std::filesystem::path& path, std::uint32_t first, std::uint32_t last)
    {
        const capture_test::SnoopFile file = capture_test::ReadSnoopFile(path);
        ASSERT_EQ(file.m_Error, "");
        EXPECT_EQ(file.m_Version, 2u);
        EXPECT_EQ(file.m_LinkType, 4u);
        ASSERT_EQ(file.m_Records.size(), last - first + 1);
        for (std::uint32_t i = first; i <= last; ++i) {
            SCOPED_TRACE(i);
            const capture_test::SnoopRecord& record = file.m_Records[i - first];
            const std::uint64_t us = m_Frames[i].m_TimeMicroseconds;
            EXPECT_EQ(record.m_Seconds, us / 1'000'000);
            EXPECT_EQ(record.m_Micros, us % 1'000'000);
            EXPECT_EQ(record.m_Data, m_Frames[i].m_Data);
            EXPECT_EQ(record.m_Original, m_Frames[i].m_WireLength + 4);
            EXPECT_EQ(record.m_Drops, 0u);
        }
    }

    ScratchFolder m_Folder;
    std::string m_Path;
    std::vector<pcapgen::Frame> m_Frames;
    std::shared_ptr<SteppedPacketClock> m_PacketClock = std::make_shared<SteppedPacketClock>();
    std::unique_ptr<MonitorHarness> m_Harness;
};

TEST_F(MonitorCaptureFileTest, TheFileHoldsTheFramesBetweenStartAndStopCapture)
{
    CaptureOn({{"02:00:00:00:00:01", "elsewhere"}, {kFileAdapterMac, "replay"}, {kFileAdapterMac, "second"}});
    ReleaseThrough(59);
    CaptureOff();
    ReleaseThrough(kFrames - 1);

    // The first capturing network of the adapter names the file; no other
    // file is made.
    const std::filesystem::path file = Captures() / PacketDump::FileNameFor("replay");
    ExpectFrames(file, 1, 59);
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(Captures()))
        names.push_back(entry.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"replay.snoop"});
}

// Without a capturing network for the adapter nothing is written; a later
// start-capture message with a matching network opens the file.
TEST_F(MonitorCaptureFileTest, OnlyANetworkWithTheAdapterMacTextOpensAFile)
{
    CaptureOn({{"02:00:00:00:00:01", "elsewhere"}});
    ReleaseThrough(20);
    EXPECT_FALSE(std::filesystem::exists(Captures() / "elsewhere.snoop"));

    CaptureOn({{kFileAdapterMac, "replay"}});
    ReleaseThrough(30);
    CaptureOff();
    ExpectFrames(Captures() / "replay.snoop", 21, 30);
}

// The monitor ends while the file is open: what it buffered is written.
TEST_F(MonitorCaptureFileTest, TheEndOfTheMonitorClosesAnOpenFile)
{
    CaptureOn({{kFileAdapterMac, "replay"}});
    ReleaseThrough(kFrames - 1);
    m_Harness->Stop();
    ExpectFrames(Captures() / "replay.snoop", 1, kFrames - 1);
}

} // namespace
