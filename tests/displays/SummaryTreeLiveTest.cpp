// A summary tree on the server srv's device document, on live data: the
// summary scene (tests/displays/SummaryScene.h) starts at a 5-minute
// boundary after srv's window has opened, with host names not looked up.
// A plain view carries the tree and makes the document requests the
// summary tab makes; the document's updates drive the tree. The current
// sample shows the last period's traffic both ways, the top hosts rank the
// partners by their bytes, and their totals are what tshark counts for each
// pair plus the frame check sequence the engine counts.
#include <gtest/gtest.h>

#include <QApplication>

#include <cstdint>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "displays/CDisplayDoc.h"
#include "displays/CSummaryTreeCtrl.h"
#include "displays/DeviceDoc.h"
#include "displays/DeviceTrend.h"
#include "displays/DisplayTemplates.h"
#include "tests/displays/PacedDisplayFixture.h"
#include "tests/displays/SummaryScene.h"
#include "tests/displays/SummaryTreeTestView.h"
#include "tests/support/CommandRunner.h"

namespace {

using namespace paced_display;
using displays_test::SummaryTreeTestView;
using displaytest::SummaryScene;
using monitor_harness::UdpDataLengthFor;

constexpr std::uint64_t kPeriodUs = 10 * kSecondUs;
constexpr std::uint64_t kWindowUs = 300 * kSecondUs;
// The scene starts on a 5-minute boundary; the capture a minute before,
// and srv's window opens two periods into it.
constexpr std::uint64_t kSceneUs = kEpochUs + kWindowUs;
constexpr std::uint64_t kCaptureUs = kSceneUs - 60 * kSecondUs;
constexpr std::uint64_t kOpenUs = kCaptureUs + 2 * kPeriodUs;
constexpr std::uint32_t kSceneSeconds = 60;

const std::vector<std::string> kExpectedTop = {"10.0.0.1", "10.0.0.16", "10.0.0.15", "10.0.0.14", "10.0.0.13"};

// An IPv4 pair, its addresses in order.
std::pair<std::string, std::string> PairKey(const std::string& first, const std::string& second)
{
    return first < second ? std::make_pair(first, second) : std::make_pair(second, first);
}

QString Number(double value)
{
    return QString::asprintf("%9.9g", value);
}

class SummaryTreeLiveTest : public PacedDisplayTest {
protected:
    ~SummaryTreeLiveTest() override { m_View.reset(); }

    // The application on the scene's capture with srv configured, srv's
    // window open in the period the capture is released to, and the tree's
    // view on srv's document with the document's requests made.
    void Start()
    {
        ASSERT_TRUE(Profile().WriteProfileInt("Configuration", "DisableDNS", 1));
        m_SceneUs = kSceneUs;
        m_SceneEndUs = m_SceneUs + kSceneSeconds * kSecondUs;
        SummaryScene scene(m_SceneUs, kSceneSeconds);
        m_Streams = scene.Streams();
        // Two other stations talk from the capture's start to past the
        // scene's end: a paced capture-file adapter waits out a gap between
        // frames in real time, so the capture has none.
        m_Streams.push_back(
            {4, 5, {{kCaptureUs, m_SceneEndUs + 4 * kPeriodUs, 10}}, 1031, 53, UdpDataLengthFor(100)});
        StartOnCapture(m_Streams, kCaptureUs, {{"srv", "10.0.0.2"}});
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(m_App->IsDnsDisabled());
        // The actions run on the monitor's clock: made at kOpenUs, they
        // report on the capture's 10-second boundaries.
        ReleaseForDisplaysAt(kOpenUs);
        ASSERT_TRUE(m_App->GetViewAdministration().OpenDeviceView(*DeviceItem("srv")));
        DeviceDoc* document = nullptr;
        for (QWidget* widget : QApplication::allWidgets())
            if (auto* trend = dynamic_cast<DeviceTrend*>(widget))
                document = dynamic_cast<DeviceDoc*>(trend->GetDocument());
        ASSERT_NE(document, nullptr);

        m_View = std::make_unique<SummaryTreeTestView>();
        m_View->m_OnHosts = [this] { m_HostLists.push_back(HostNames()); };
        document->AddView(m_View.get());
        m_View->Place(800, 600);
        ASSERT_TRUE(Tree().IsBuilt());
        ASSERT_EQ(Tree().GetMode(), CSummaryTreeCtrl::MODE_DEVICE);
        document->RequestTrend(false);
        document->RequestSummary(true, true);
        document->RequestHostConversations(false);
        document->RequestProtocolConversations(false, false);
        ASSERT_TRUE(document->m_HostsPosted);
        ASSERT_TRUE(document->m_SummaryPosted);
    }

    CSummaryTreeCtrl& Tree() const { return m_View->Tree(); }
    std::vector<std::string> HostNames() const
    {
        std::vector<std::string> names;
        for (int rank = 0; rank < CSummaryTreeCtrl::kTopCount; ++rank)
            names.push_back(Tree().GetHostNode(rank)->text(0).toStdString());
        return names;
    }
    // The number of a "Tot Bytes" text ("%9.9g (%.0f%%)").
    static std::string TotalOf(const QTreeWidgetItem* node)
    {
        const QString text = node->text(1);
        return text.left(text.indexOf(QLatin1String(" ("))).trimmed().toStdString();
    }

    std::vector<StationStream> m_Streams;
    std::uint64_t m_SceneUs = 0;
    std::uint64_t m_SceneEndUs = 0;
    std::unique_ptr<SummaryTreeTestView> m_View;
    // The host column of the five rows after each conversation update.
    std::vector<std::vector<std::string>> m_HostLists;
};

TEST_F(SummaryTreeLiveTest, ShowsTheLastPeriodsTrafficAndRanksThePartnersFromTheFirstReplyOn)
{
    Start();
    ASSERT_FALSE(HasFatalFailure());
    RunTo(m_SceneUs + kSceneSeconds * kSecondUs);
    ASSERT_FALSE(HasFatalFailure());

    // From 30 s on srv has 550 frames out and 510 in a period.
    const QTreeWidgetItem* current = Tree().GetCurrentSampleNode();
    EXPECT_EQ(current->text(2), Number(106'000));
    EXPECT_EQ(current->text(3), Number(1060));

    // The first reply when the window opened, then one a period.
    ASSERT_EQ(m_HostLists.size(), (m_LastRunUs - kOpenUs) / kPeriodUs + 1);
    EXPECT_EQ(m_HostLists.front(), std::vector<std::string>(5)) << "the first reply is only counted";
    for (std::size_t reply = 1; reply < m_HostLists.size(); ++reply) {
        // Blank until srv's first frames, then the five busiest partners
        // from the first period they fall in.
        const std::uint64_t atUs = kOpenUs + reply * kPeriodUs;
        EXPECT_EQ(m_HostLists[reply], atUs > m_SceneUs ? kExpectedTop : std::vector<std::string>(5))
            << "reply " << reply;
    }
    EXPECT_EQ(HostNames(), kExpectedTop);
}

// Needs tshark: it reads the capture back.
class SummaryTreeTsharkTest : public SummaryTreeLiveTest {
protected:
    // Frames and frame bytes of each IPv4 pair of the capture, the pair
    // named by its addresses in order. tshark's conversation table (-z
    // conv,ip) shows larger byte counts in whole kB; the frames' own
    // lengths, summed per pair, are exact, and its frame counts agree.
    static std::map<std::pair<std::string, std::string>, std::pair<std::uint64_t, std::uint64_t>>
    TsharkPairs(const std::string& capture)
    {
        std::map<std::pair<std::string, std::string>, std::pair<std::uint64_t, std::uint64_t>> pairs;
        const CommandResult run =
            RunCommand("tshark -n -r " + Quote(capture) + " -T fields -E separator=, -e ip.src -e ip.dst -e frame.len");
        EXPECT_EQ(run.status, 0) << "tshark failed";
        std::istringstream lines(run.output);
        for (std::string line; std::getline(lines, line);) {
            std::istringstream fields(line);
            std::string source, destination, length;
            std::getline(fields, source, ',');
            std::getline(fields, destination, ',');
            std::getline(fields, length, ',');
            if (source.empty() || length.empty())
                continue;
            auto& counts = pairs[PairKey(source, destination)];
            ++counts.first;
            counts.second += std::stoull(length);
        }
        return pairs;
    }
    // Frames of each IPv4 pair by tshark's conversation table.
    static std::map<std::pair<std::string, std::string>, std::uint64_t>
    TsharkConversationFrames(const std::string& capture)
    {
        std::map<std::pair<std::string, std::string>, std::uint64_t> frames;
        const CommandResult run = RunCommand("tshark -n -q -r " + Quote(capture) + " -z conv,ip");
        EXPECT_EQ(run.status, 0) << "tshark failed";
        std::istringstream lines(run.output);
        for (std::string line; std::getline(lines, line);) {
            // "A <-> B  frames bytes unit  frames bytes unit  frames bytes unit ..."
            std::istringstream words(line);
            std::vector<std::string> word;
            for (std::string text; words >> text;)
                word.push_back(text);
            if (word.size() < 10 || word[1] != "<->")
                continue;
            frames[PairKey(word[0], word[2])] = std::stoull(word[9]);
        }
        return frames;
    }
};

TEST_F(SummaryTreeTsharkTest, AtTheEndEachTopHostsTotalBytesAreWhatTsharkCountsForThePairWithTheFrameCheckSequence)
{
    if (!HaveProgram("tshark"))
        GTEST_SKIP() << "tshark is not installed";
    Start();
    ASSERT_FALSE(HasFatalFailure());
    RunTo(m_SceneEndUs + kPeriodUs);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_EQ(HostNames(), kExpectedTop);

    const std::string capture = (m_Root / "paced.pcap").string();
    const auto pairs = TsharkPairs(capture);
    const auto conversations = TsharkConversationFrames(capture);
    for (int rank = 0; rank < CSummaryTreeCtrl::kTopCount; ++rank) {
        const std::string& host = kExpectedTop[static_cast<std::size_t>(rank)];
        const auto found = pairs.find(PairKey("10.0.0.2", host));
        ASSERT_NE(found, pairs.end()) << host;
        const auto [frames, bytes] = found->second;
        const auto listed = conversations.find(found->first);
        ASSERT_NE(listed, conversations.end()) << host;
        EXPECT_EQ(listed->second, frames) << host;
        const double octets = static_cast<double>(bytes + monitor_harness::kFrameCheckOctets * frames);
        EXPECT_EQ(TotalOf(Tree().GetHostNode(rank)), Number(octets).trimmed().toStdString()) << host;
    }
    // 85 frames of 100 octets a second with 10.0.0.1.
    EXPECT_EQ(TotalOf(Tree().GetHostNode(0)), "510000");
}

} // namespace
